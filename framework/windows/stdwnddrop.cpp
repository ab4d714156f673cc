// A window object's OLE drop target: registration over the container's
// drop target as the fallback, and revoking.
#include "qzextifaces.h"
#include "qzstdwnd.h"

BOOL16 CQzStdWnd::RegisterDropTarget(BOOL16 reg, HWND window) {
  if (!reg) {
    if (!m_pDropTarget) return TRUE;
    if (m_hDropWindow && ::IsWindow(m_hDropWindow)) RevokeDragDrop(m_hDropWindow);
    IDropTarget* target = m_pDropTarget;
    m_pDropTarget = nullptr;
    m_hDropWindow = 0;
    CoLockObjectExternal(target, FALSE, TRUE);
    delete static_cast<CQzStdWndDropTarget*>(target);
    return TRUE;
  }
  if (!window) window = m_hWnd;
  if (!window) return FALSE;
  if (!m_pDropTarget) {
    IDropTarget* fallback = nullptr;
    IQzObject* container = nullptr;
    IQzSite* site = nullptr;
    if (Object()->GETCONTAINER(&container) && container &&
        container->QUERYINTERFACE(IID_IQzSite, reinterpret_cast<void**>(&site)) == S_OK && site) {
      if (!site->GETDROPTARGET(Object(), &fallback)) fallback = nullptr;
      site->RELEASE();
    }
    auto* target = new (std::nothrow) CQzStdWndDropTarget(this, fallback);
    if (!target) return FALSE;
    CoLockObjectExternal(target, TRUE, TRUE);
    m_pDropTarget = target;
  }
  // a failed registration keeps the target for a later attempt
  if (RegisterDragDrop(window, m_pDropTarget) != S_OK) return FALSE;
  m_hDropWindow = window;
  return TRUE;
}
