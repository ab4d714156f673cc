// The project file dialog (it refuses names holding '!') and the splash
// window that shows a project's splash picture while its file loads.
#include <cstring>
#include <new>
#include <string>

#include "projectint.h"
#include "qzpicture.h"
#include "qzpropacc.h"
#include "qzstddlg.h"

namespace {

// Asks the user for a project file and shows a picture in a borderless topmost window.
// QzRunProjectFileDialog runs a dialog whose OnFileNameOK tests the chosen name before it can
// close. QzMakeProjectSplash returns a window that owns itself: QzDestroyProjectSplash starts its
// end and PostNcDestroy deletes it. A splash pointer is therefore dead once the window is
// destroyed, by whatever way.
constexpr QzMemberId kPictureWidth{0x30000105};   // pixels
constexpr QzMemberId kPictureHeight{0x30000106};  // pixels

class CQzProjectFileDialog : public CQzFileDialog {
 public:
  using CQzFileDialog::CQzFileDialog;

  // TRUE keeps the dialog open for another choice.
  BOOL OnFileNameOK() override {
    if (QzProjectFileNameAcceptable(static_cast<const char*>(GetFileName()))) return FALSE;
    STDMESSAGEBOX(QzNameOrId(WORD(QZPRJMSG_NOBANG)), 0, MB_OK);
    return TRUE;
  }
};

}  // namespace

// A null name passes, as it holds no '!'.
bool QzProjectFileNameAcceptable(const char* name) { return !name || !std::strchr(name, '!'); }

INT_PTR QzRunProjectFileDialog(BOOL open, const char* extension, const std::string& file, DWORD ofnFlags,
                               const std::string& filter, const std::string& title, DWORD helpId,
                               std::string* chosen) {
  // An empty title is passed as null, not as an empty caption.
  CQzProjectFileDialog dialog(open, extension, file.c_str(), ofnFlags, filter.c_str(), nullptr,
                              title.empty() ? nullptr : title.c_str());
  INT_PTR result = dialog.DOMODAL(helpId);
  // The path is written only after OK; on any other answer chosen keeps its old text.
  if (result == IDOK && chosen) *chosen = static_cast<const char*>(dialog.GetPathName());
  return result;
}

// The splash window ---------------------------------------------------------------------------

class CQzProjectSplashWnd : public CWnd {
 public:
  // This reference is paired with the release in PostNcDestroy.
  explicit CQzProjectSplashWnd(IQzPicture* picture) : m_pPicture(picture) {
    if (m_pPicture) m_pPicture->ADDREF();
  }

  // Sized by the picture's pixels, centred on the screen, shown at once.
  bool Show() {
    // Sizes stay 0 when the picture offers no IQzObject.
    LONG width = 0, height = 0;
    if (QzRef<IQzObject> object = QzPrjQuery<IQzObject>(m_pPicture, IID_IQzObject)) {
      GETPROPI4VAL(object.Get(), kPictureWidth, &width);
      GETPROPI4VAL(object.Get(), kPictureHeight, &height);
    }
    // Half of the space left over goes to each side: a picture of 400 by 300 on a screen of 1024
    // by 768 lands at 312, 234. A larger picture gets a negative start and overhangs both sides
    // equally.
    int x = (GetSystemMetrics(SM_CXSCREEN) - int(width)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - int(height)) / 2;
    // No class: the class library's own, "AfxWnd".
    if (!CreateEx(WS_EX_TOPMOST, nullptr, "ProjectSplash", WS_POPUP | WS_VISIBLE, x, y, int(width), int(height), 0,
                  0))
      return false;
    ::UpdateWindow(m_hWnd);
    return true;
  }

  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_PAINT) {
      ONPAINT();
      return 0;
    }
    return CWnd::WindowProc(msg, wp, lp);
  }

  void ONPAINT() {
    // The paint DC must be made even without a picture, since it validates the window; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    if (m_pPicture) m_pPicture->DRAW(dc.GetSafeHdc(), &client, nullptr);
  }

  // This is the last call the window gets, so nothing may touch the object after the delete.
  void PostNcDestroy() override {
    if (m_pPicture) m_pPicture->RELEASE();
    m_pPicture = nullptr;
    delete this;
  }

 private:
  // Being private, it keeps the window off the stack and leaves deletion to PostNcDestroy.
  ~CQzProjectSplashWnd() override = default;
  IQzPicture* m_pPicture;
};

CQzProjectSplashWnd* QzMakeProjectSplash(IQzPicture* picture) {
  if (!picture) return nullptr;
  CQzProjectSplashWnd* splash = new (std::nothrow) CQzProjectSplashWnd(picture);
  if (!splash) return nullptr;
  if (!splash->Show()) {
    splash->PostNcDestroy();  // never made: nothing destroys it else
    return nullptr;
  }
  return splash;
}

// The object is gone when DestroyWindow returns; callers must drop their pointer.
void QzDestroyProjectSplash(CQzProjectSplashWnd* splash) {
  if (splash) splash->DestroyWindow();
}

HWND QzProjectSplashHandle(CQzProjectSplashWnd* splash) { return splash ? splash->GetSafeHwnd() : HWND(0); }
