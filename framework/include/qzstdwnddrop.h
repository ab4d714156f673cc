// The drop target of a window object and the files dropped on it.
//
// CQzStdWndDropTarget leaves every decision to its window through the six
// decision operations of CQzWndDropDecisions; what the window does not take
// is handed on to a fallback target (its container's).
#pragma once

#include "win32.h"
#include "qzinterfaces.h"
#include "qzstddrop.h"

// The decisions a window class makes about drops; each answers a boolean.
class CQzWndDropDecisions {
 public:
  virtual BOOL DragEnterObject(IQzObject* object, DWORD keys, LONG x, LONG y, DWORD* effect) = 0;
  virtual BOOL DropObject(IQzObject* object, DWORD keys, LONG x, LONG y, DWORD* effect) = 0;
  virtual BOOL DragEnterData(IDataObject* data, DWORD keys, LONG x, LONG y, DWORD effect) = 0;
  virtual BOOL DropData(IDataObject* data, DWORD keys, LONG x, LONG y, DWORD* effect) = 0;
  virtual BOOL DragOverEffect(DWORD keys, LONG x, LONG y, DWORD* effect) = 0;
  virtual BOOL DragLeave() = 0;

 protected:
  ~CQzWndDropDecisions() = default;
};

// The decisions of the window part that every window class starts from: it
// takes action objects (assigning them to the window object) and nothing
// else; the effect offered is remembered for DragOver.
class CQzWndDropBase : public CQzWndDropDecisions {
 public:
  explicit CQzWndDropBase(IQzObject* windowObject) : m_pWindowObject(windowObject) {}
  BOOL DragEnterObject(IQzObject* object, DWORD keys, LONG x, LONG y, DWORD* effect) override;
  BOOL DropObject(IQzObject* object, DWORD keys, LONG x, LONG y, DWORD* effect) override;
  BOOL DragEnterData(IDataObject* data, DWORD keys, LONG x, LONG y, DWORD effect) override;
  BOOL DropData(IDataObject* data, DWORD keys, LONG x, LONG y, DWORD* effect) override;
  BOOL DragOverEffect(DWORD keys, LONG x, LONG y, DWORD* effect) override;
  BOOL DragLeave() override;

  IQzObject* m_pWindowObject;  // not counted
  DWORD m_dwDropEffect = 0;    // the remembered effect
};

class CQzStdWndDropTarget : public CQZSTDDROPTARGET {
 public:
  // owner: the window's decisions (not counted); fallback: held when given.
  CQzStdWndDropTarget(CQzWndDropDecisions* owner, IDropTarget* fallback);

  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

  CQzWndDropDecisions* m_pOwner;
  BOOL m_bForwarding = FALSE;

 private:
  // Starts or stops handing the drag to the fallback, so that it hears a
  // DragEnter before anything else and a DragLeave when the window takes over.
  HRESULT Forward(bool forward, DWORD keys, POINTL pt, DWORD* effect);
  IQzObject* m_pDragged = nullptr;  // of the running drag, borrowed
};

// Files dropped on a window object: the first file becomes its Picture's
// file. A picture the object only inherits is left alone: the object gets a
// new picture of its own. The drop is finished in every case; TRUE when the
// picture took the file.
BOOL16 QzDropFilesOnPicture(IQzObject* object, HDROP drop);

// The window object's Picture and the picture's PictureFileName.
inline constexpr QzMemberId QZWND_PICTURE{0x30000100};
inline constexpr QzMemberId QZWND_PICTUREFILE{0x30000101};
