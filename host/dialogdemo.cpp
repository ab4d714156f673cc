// Shows how a person's actions are scripted: the driver answers the name
// dialog and the message box that confirms it, and everything shown is
// printed from the driver's record.
#include "dialogdemo.h"

#include <cstdio>
#include <string>

#include "win32.h"
#include "driver.h"

namespace {

constexpr WORD kNameDialog = 6100;  // "Name" dialog of qzobsres
// The control numbers must agree with those in the settext steps of the built-in script.
constexpr int kNameEdit = 6101;
constexpr int kTextEdit = 6102;

// Used when no script file is given.
const char kBuiltInScript[] =
    "dialog 6100 qzobsres\n"
    "  settext 6101 Revenue briefing\n"
    "  settext 6102 Quarterly figures by region\n"
    "  click 1\n"
    "messagebox IDOK\n";

// OK does not close the dialog by itself: it asks for confirmation first, and only a confirmed
// answer ends the dialog. Cancel ends it at once.
INT_PTR CALLBACK NameDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SetDlgItemText(dlg, kNameEdit, "Untitled");
      // TRUE lets the system give the focus to the first control.
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char name[128] = "", text[128] = "";
        // Longer entries are cut to 127 characters plus the closing zero.
        GetDlgItemText(dlg, kNameEdit, name, sizeof name);
        GetDlgItemText(dlg, kTextEdit, text, sizeof text);
        // With the built-in script this reads: Create "Revenue briefing" (Quarterly figures by
        // region)?
        std::string confirm = std::string("Create \"") + name + "\" (" + text + ")?";
        int answer = MessageBox(dlg, confirm.c_str(), "Name", MB_OKCANCEL | MB_ICONQUESTION);
        // After any other answer the dialog stays open with its entries, so another click is
        // needed to end it.
        if (answer == IDOK) EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// Reads the driver's record, so it has to run after the dialog has ended.
void PrintShown() {
  for (const QzShownDialog& d : QzDriverDialogs()) {
    std::printf("dialog %u \"%s\"%s -> %ld\n", static_cast<unsigned>(d.templateId), d.title.c_str(),
                d.scripted ? " (scripted)" : " (unanswered)", static_cast<long>(d.result));
    for (const QzShownControl& c : d.final)
      if (!c.text.empty()) std::printf("  %-8s %5d \"%s\"\n", c.className.c_str(), c.id, c.text.c_str());
  }
  for (const QzShownMessageBox& m : QzDriverMessageBoxes())
    std::printf("message box \"%s\": \"%s\" -> %d%s\n", m.caption.c_str(), m.text.c_str(), m.answer,
                m.scripted ? " (scripted)" : " (unanswered)");
}

}  // namespace

int RunDialogDemo(const char* scriptPath) {
  std::string error;
  // The script must be loaded before the dialog opens, because DialogBoxParam does not return
  // until the dialog has ended.
  bool loaded = scriptPath ? QzDriverLoadScriptFile(scriptPath, &error) : QzDriverLoadScript(kBuiltInScript, &error);
  if (!loaded) {
    std::fprintf(stderr, "qzhost: driver script: %s\n", error.c_str());
    return 1;
  }
  HINSTANCE res = LoadLibrary("qzobsres");
  if (!res) {
    std::fprintf(stderr, "qzhost: cannot load the resource library \"qzobsres\"\n");
    return 1;
  }
  INT_PTR result = DialogBoxParam(res, MAKEINTRESOURCE(kNameDialog), 0, NameDialogProc, 0);
  std::printf("name dialog ended with %ld\n", static_cast<long>(result));
  PrintShown();
  // The dialog template comes from this library, so it stays loaded until the dialog is over.
  FreeLibrary(res);

  size_t failures = QzDriverFailureCount();
  std::vector<std::string> pending = QzDriverPending();
  for (const std::string& p : pending) std::fprintf(stderr, "qzhost: script step not used: %s\n", p.c_str());
  // A result of -1 means that the dialog could not be created. Ending through Cancel is no failure
  // in itself.
  if (failures > 0 || !pending.empty() || result == -1) return 1;
  return 0;
}
