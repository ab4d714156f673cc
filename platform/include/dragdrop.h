// OLE drag and drop: the drop source and drop target interfaces, the
// registration of drop targets per window and the modal drag loop.
//
// Headless: DoDragDrop plays the next drag script that the driver queued
// (QzDriverDrag). Each step moves the cursor and sets the held buttons and
// keys; the loop asks the source and the targets as a person's mouse would.
#pragma once

#include <cstddef>
#include <vector>

#include "com.h"
#include "oleclip.h"
#include "userinput.h"
#include "wintypes.h"

#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000u

#ifndef MK_ALT
#define MK_ALT 0x0020
#endif

#ifndef OLE_S_USEREG
#define OLE_S_USEREG ((HRESULT)0x00040000L)
#endif

typedef struct tagPOINTL {
  LONG x;
  LONG y;
} POINTL, *LPPOINTL;

struct IDropSource : IUnknown {
  // escape: Escape was pressed since the last call; keys: MK_* state.
  // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL cancels.
  virtual HRESULT QueryContinueDrag(BOOL escape, DWORD keys) = 0;
  // S_OK when the source set a cursor, DRAGDROP_S_USEDEFAULTCURSORS for the loop's.
  virtual HRESULT GiveFeedback(DWORD effect) = 0;

 protected:
  ~IDropSource() = default;
};
typedef IDropSource* LPDROPSOURCE;
DEFINE_OLEGUID(IID_IDropSource, 0x00000121, 0, 0);

struct IDropTarget : IUnknown {
  // effect: in the effects the source allows, out what the target would do.
  virtual HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) = 0;

 protected:
  ~IDropTarget() = default;
};
typedef IDropTarget* LPDROPTARGET;
DEFINE_OLEGUID(IID_IDropTarget, 0x00000122, 0, 0);

// One target per window; the registration holds a reference.
// DRAGDROP_E_INVALIDHWND for a bad window, E_INVALIDARG for no target,
// DRAGDROP_E_ALREADYREGISTERED for a second one.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
// DRAGDROP_E_INVALIDHWND for a bad window, DRAGDROP_E_NOTREGISTERED when it has none.
HRESULT RevokeDragDrop(HWND hwnd);
// The modal loop. DRAGDROP_S_DROP or DRAGDROP_S_CANCEL with the effect of
// the drop (0 on cancel); E_INVALIDARG for a missing argument.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect);

// Headless part ----------------------------------------------------------------------------
// One step of a drag: where the cursor is and what is held (MK_LBUTTON,
// MK_RBUTTON, MK_SHIFT, MK_CONTROL, MK_ALT). A step without a button is the
// release; escape presses Escape at that point.
struct QzDragStep {
  POINT pt{};
  DWORD keys = MK_LBUTTON;
  bool escape = false;
};

// What the loop did, in order.
enum class QzDragCallKind { QueryContinueDrag, GiveFeedback, DragEnter, DragOver, DragLeave, Drop, DefaultCursor };
struct QzDragCall {
  QzDragCallKind kind = QzDragCallKind::QueryContinueDrag;
  HWND window = 0;          // the target's registered window (target calls)
  POINT pt{};
  DWORD keys = 0;
  DWORD effectIn = 0;       // effect handed in (feedback: the effect shown)
  DWORD effectOut = 0;      // effect answered
  HRESULT result = S_OK;
  HCURSOR cursor = 0;       // DefaultCursor: the cursor set
};
const std::vector<QzDragCall>& QzDragCalls();
// The default cursor the loop sets for an effect (DRAGDROP_S_USEDEFAULTCURSORS).
HCURSOR QzDragDefaultCursor(DWORD effect);
// The target registered for the window (borrowed), or nullptr.
IDropTarget* QzDragTargetOf(HWND hwnd);
size_t QzDragTargetCount();
bool QzDragLoopRunning();
// Forgets registrations (without releasing them) and the record.
void QzDragDropResetForTests();
