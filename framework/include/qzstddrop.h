// Standard drag-and-drop roles for windows and the desktop, as the drop
// service expects them: the drop source of a drag of an object, the drop
// target that announces itself to the drop service's data object, and the
// draw target of drag-draw creation.
//
// The private format "ZT Object" carries 32-bit ids in place of pointers: a
// target hands its own id to the data object (SetData), and reads the
// dragged object's id from it (GetData). Ids come from the platform's
// interface registry; one that was never issued reads as no object.
//
// Each class can be part of an outer object: given an outer unknown, it
// forwards identity and counting to it. None deletes itself at count 0.
#pragma once

#include "win32.h"
#include "qzextifaces.h"
#include "qzinterfaces.h"

// Drop effects of the object services (32-bit masks).
enum : DWORD {
  QZEFFECT_COPY = 0x00000001,
  QZEFFECT_MOVE = 0x00000002,
  QZEFFECT_LINK = 0x00000004,
  QZEFFECT_DERIVE = 0x00000008,
  QZEFFECT_CREATE = 0x00000010,
  QZEFFECT_INSPECT = 0x00000020,
  QZEFFECT_VIEW = 0x00000200,
  QZEFFECT_VIEW2 = 0x00000400,
  QZEFFECT_ASSIGNACTION = 0x00040000,
  QZEFFECT_EDITCODE = 0x00080000,
  QZEFFECT_SCROLL = 0x80000000u,
};

// Cursor resources of the effect cursors (in the services' resources).
enum : WORD {
  QZCURSOR_NONE = 8100,
  QZCURSOR_MOVE = 8101,
  QZCURSOR_COPY = 8102,
  QZCURSOR_LINK = 8103,
  QZCURSOR_DRAW = 8105,
  QZCURSOR_OBJECT = 8106,
  QZCURSOR_OTHER = 8107,
};

// TRUE when two or more of the bits 0 to 30 are set (the scroll bit is no effect).
BOOL16 ISMULTIPLEEFFECT(DWORD effects);

// The object behind a "ZT Object" id (borrowed), or nullptr for 0 or an id
// that is not one of an object.
IQzObject* QzObjectFromDropId(DWORD id);

class CQZSTDDROPSOURCE : public IDropSource {
 public:
  explicit CQZSTDDROPSOURCE(IUnknown* outer);
  CQZSTDDROPSOURCE(IUnknown* outer, IQzObject* object);
  virtual ~CQZSTDDROPSOURCE();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override;
  HRESULT GiveFeedback(DWORD effect) override;

  // The cursor of the effect's slot, made on first use through the drop
  // service's CREATEOBJECTCURSOR; 0 when it cannot be made.
  HCURSOR GETEFFECTCURSOR(DWORD effect);

  CQZSTDDROPSOURCE(const CQZSTDDROPSOURCE&) = delete;
  CQZSTDDROPSOURCE& operator=(const CQZSTDDROPSOURCE&) = delete;

  // Fields, in their documented order.
  IUnknown* m_pOuter;
  IQzObject* m_pObject;     // not counted
  HCURSOR m_hCursor[5];     // none, other, move, copy, link
  WORD m_cRef;
};

class CQZSTDDROPTARGET : public IDropTarget {
 public:
  explicit CQZSTDDROPTARGET(IUnknown* outer);
  CQZSTDDROPTARGET(IUnknown* outer, WORD extra);
  // A target that passes what it does not take to another (one reference held).
  CQZSTDDROPTARGET(IUnknown* outer, IDropTarget* fallback);
  virtual ~CQZSTDDROPTARGET();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

  // Tells the data object which target the drag is over (none: no target).
  BOOL16 ANNOUNCETARGET(IDataObject* data, IDropTarget* target);
  // m_hDropped := the data object's "ZT Object" id, 0 when it has none.
  void GETDROPPEDDATA(IDataObject* data);
  // The dragged object of the data object (borrowed), or nullptr.
  IQzObject* GETDRAGGEDOBJECT(IDataObject* data);

  CQZSTDDROPTARGET(const CQZSTDDROPTARGET&) = delete;
  CQZSTDDROPTARGET& operator=(const CQZSTDDROPTARGET&) = delete;

  // Fields, in their documented order.
  DWORD m_hDropped;          // id of the dropped object
  IDataObject* m_pData;      // not counted; valid during the drag
  IUnknown* m_pOuter;
  WORD m_cRef;
  WORD m_cfObject;           // "ZT Object"
  WORD m_wExtra;
  IDropTarget* m_pFallback;  // one reference, or none
};

class CQZSTDDRAWTARGET : public IQzDrawTarget {
 public:
  explicit CQZSTDDRAWTARGET(IUnknown* outer);
  virtual ~CQZSTDDRAWTARGET();

  QZ_OVERRIDE_OPS(IQzDrawTarget)

  CQZSTDDRAWTARGET(const CQZSTDDRAWTARGET&) = delete;
  CQZSTDDRAWTARGET& operator=(const CQZSTDDRAWTARGET&) = delete;

  // Fields, in their documented order.
  IQzObject* m_pObject;  // not counted
  IUnknown* m_pOuter;
  SHORT m_start[2];      // x, y
  SHORT m_current[2];
  WORD m_cRef;
};
