// What the windowing layer asks of the headless user.
#pragma once

#include <string>

#include "driver.h"
#include "win32.h"

namespace qz {

// Nothing is queued: may the user act now? TRUE when something was queued.
bool DriverIdle();
// A modal dialog is up (after WM_INITDIALOG and shown): record it and run
// the script that matches it, if any.
void DriverDialogShown(HWND dlg, int depth);
// The modal loop found the dialog still open with nothing left to do.
void DriverDialogLeftOpen(HWND dlg);
// The dialog is about to be destroyed with this result.
void DriverDialogClosing(HWND dlg, INT_PTR result);
// The answer to a message box (always recorded).
int DriverMessageBox(HWND owner, const char* text, const char* caption, UINT style);
// The item chosen in a popup menu (0 for none).
UINT DriverPopupMenu(QzShownMenu shown);
// Common dialogs: FALSE for cancel. The filled answers are written by the caller.
struct FileAnswer {
  bool ok = false;
  std::string path;
  DWORD filterIndex = 0;
};
FileAnswer DriverFileDialog(QzCommonDialogKind kind, const std::string& title, const std::string& initial,
                            DWORD flags);
bool DriverFontDialog(LOGFONT& lf, int& pointSize10, COLORREF& color, DWORD flags);
bool DriverColorDialog(COLORREF& color, DWORD flags);
bool DriverPrintDialog(QzPrintAnswer& answer, bool setup, DWORD flags);
// TRUE (once) when the user is to press the Help button of the common dialog now up.
bool DriverTakeHelpPress();
void DriverFail(const std::string& what);
// Text of a control snapshot for failure messages.
std::string DescribeDialog(const QzShownDialog& d);

}  // namespace qz
