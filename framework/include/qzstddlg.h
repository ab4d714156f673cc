// Host-modal dialogs and the standard message box.
//
// While one of these dialogs or message boxes is up, the host's own windows
// and its top-most windows are disabled, host input is on, and the
// application's help context names the dialog's help topic; afterwards all
// of it is as it was. The application's switches are counted, so nested
// dialogs restore correctly. Everything goes through the calling task's
// application interface, looked up afresh each time; without one the dialog
// simply runs.
#pragma once

#include <string>

#include "classlib.h"
#include "qzinterfaces.h"

// The help button of the system's dialogs.
inline constexpr WORD QZID_HELPBUTTON = 1038;
// Commands of a data-exchange dialog: controls to object, object to controls.
inline constexpr WORD QZID_SAVECONTROLS = 50;
inline constexpr WORD QZID_LOADCONTROLS = 51;
// The default message-box caption, a string of the object services.
inline constexpr WORD QZSTR_MESSAGECAPTION = 5000;

// The host-modal bookkeeping every dialog class shares: one run of a modal
// loop between switching the host off and on again.
class CQzHostModal {
 public:
  DWORD m_dwHelpId = 0;

  // Runs the loop host-modally; answers its result (negative when the
  // dialog did not come up).
  template <class Loop>
  INT_PTR Run(Loop&& loop) {
    Begin();
    INT_PTR result = loop();
    End();
    return result;
  }
  // The dialog became active or inactive.
  void Activated(bool active);
  // The dialog's window is going: the host's windows come back now rather
  // than after the loop. Only once per run.
  void Destroyed();
  void ShowHelp();

 private:
  void Begin();
  void End();
  bool m_windowsOff = false;  // windows and top-most windows still switched off by this run
  bool m_inputWasOff = false;
  bool m_haveContext = false;
  DWORD m_savedContext = 0;
};

// The host's owner window as a class-library window, or none.
CWnd* QzHostOwnerWindow();
// Gives a dialog without a parent the host's owner window for one run (the
// class-library object of that window is a temporary, so it is not kept).
class QzHostParentScope {
 public:
  explicit QzHostParentScope(CWnd*& parent) : m_parent(parent), m_set(parent == nullptr) {
    if (m_set) m_parent = QzHostOwnerWindow();
  }
  ~QzHostParentScope() {
    if (m_set) m_parent = nullptr;
  }
  QzHostParentScope(const QzHostParentScope&) = delete;
  QzHostParentScope& operator=(const QzHostParentScope&) = delete;

 private:
  CWnd*& m_parent;
  bool m_set;
};

// Moves a window so that it is centred on the screen, keeping its size and
// without activating it.
void QzCenterOnScreen(HWND window);

class CQzStdDialog : public CDialog {
 public:
  CQzStdDialog();
  CQzStdDialog(LPCSTR templateName, CWnd* parent);
  CQzStdDialog(UINT templateId, CWnd* parent);
  ~CQzStdDialog() override;

  // Stores the help id; without a parent the host owner becomes the parent.
  virtual INT_PTR DOMODAL(DWORD helpId);
  // Runs template `templateId` of `module` (-1 when it is not there).
  virtual INT_PTR DOMODALTEMPLATE(HINSTANCE module, WORD templateId, DWORD helpId);
  virtual INT_PTR RUNMODAL();
  virtual BOOL ONINITDIALOG();
  virtual BOOL ONCOMMAND(WORD id, WORD notification);
  virtual void ONACTIVATE(UINT state, HWND other, BOOL minimised);
  virtual void ONDESTROY();
  void CENTERONSCREEN();
  static CWnd* GETHOSTOWNER();

  // The class library's entry points lead to the operations above.
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  DWORD HelpId() const { return m_host.m_dwHelpId; }

 protected:
  void OnDestroy() override;
  CQzHostModal m_host;
};

class CQzFileDialog : public CFileDialog {
 public:
  CQzFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr,
                LPCSTR title = nullptr);

  virtual INT_PTR DOMODAL(DWORD helpId);
  virtual INT_PTR RUNMODAL();
  INT_PTR DoModal() override;

  DWORD HelpId() const { return m_host.m_dwHelpId; }
  std::string m_strTitle;

 protected:
  // Help and initialisation notifications of the platform's dialog.
  virtual BOOL OnHelpNotify();
  virtual void OnInitDone(HWND frame);

 private:
  static UINT_PTR CALLBACK HostHook(HWND, UINT, WPARAM, LPARAM);
  CQzHostModal m_host;
};

class CQzFontDialog : public CFontDialog {
 public:
  explicit CQzFontDialog(const LOGFONT* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                         HDC printer = 0, CWnd* parent = nullptr);
  virtual INT_PTR DOMODAL(DWORD helpId);
  virtual INT_PTR RUNMODAL();
  INT_PTR DoModal() override;
  DWORD HelpId() const { return m_host.m_dwHelpId; }

 private:
  CQzHostModal m_host;
};

class CQzColorDialog : public CColorDialog {
 public:
  explicit CQzColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
  virtual INT_PTR DOMODAL(DWORD helpId);
  virtual INT_PTR RUNMODAL();
  INT_PTR DoModal() override;
  // Patches the platform's colour chooser while the dialog is active. There
  // is no such code to patch on this platform, so only the state is kept.
  void PATCHCOLORDIALOG(BOOL16 activate);
  DWORD HelpId() const { return m_host.m_dwHelpId; }
  WORD m_wPatchState = 0;

 private:
  CQzHostModal m_host;
};

class CQzPrintDialog : public CPrintDialog {
 public:
  explicit CQzPrintDialog(BOOL printSetupOnly,
                          DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                          CWnd* parent = nullptr);
  virtual INT_PTR DOMODAL(DWORD helpId);
  virtual INT_PTR RUNMODAL();
  INT_PTR DoModal() override;
  DWORD HelpId() const { return m_host.m_dwHelpId; }

 private:
  CQzHostModal m_host;
};

// A dialog whose controls are exchanged with an object's properties through
// the general service's exchange table.
class CQzDataExchangeDialog : public CQzStdDialog {
 public:
  CQzDataExchangeDialog();
  CQzDataExchangeDialog(UINT templateId, CWnd* parent, IQzObject* object, tagQZDDX* table, WORD count);

  // save TRUE: controls to object. A failed exchange shows the pending errors.
  virtual BOOL16 DODATAEXCHANGE(BOOL16 save);
  BOOL ONCOMMAND(WORD id, WORD notification) override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

  IQzObject* m_pObject = nullptr;  // borrowed
  tagQZDDX* m_pTable = nullptr;    // borrowed
  WORD m_nCount = 0;
  BOOL16 m_bLastResult = FALSE;
};

// The system's message box, host-modal. text and caption are texts or
// string ids of the object services; no caption gives string 5000, no
// owner the host's owner window. Answers the platform message box's result.
int STDMESSAGEBOX(QzNameOrId text, DWORD helpContext, UINT style,
                  QzNameOrId caption = QzNameOrId(static_cast<const char*>(nullptr)), HWND owner = 0);
