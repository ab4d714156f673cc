// qzbdm: objects, heaps, texts, text lines, handle lists and input capture.
#include <algorithm>
#include <cstring>
#include <new>

#include "internal.h"

using namespace qzdm::detail;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Objects a caller may destroy: what was made for it, never a database, a
// task or a registered object that others share.
bool Destroyable(const Object* o) {
  return o && !o->registered && o->kind != Kind::Database && o->kind != Kind::Task;
}

SHORT DestroyOf(DMHANDLE handle, std::initializer_list<Kind> kinds) {
  Guard g(Lock());
  Object* o = Find(handle);
  if (!Destroyable(o)) return -1;
  if (kinds.size() && std::find(kinds.begin(), kinds.end(), o->kind) == kinds.end()) return -1;
  Destroy(handle);
  return 0;
}

}  // namespace

extern "C" {

BOOL DM_IsObj(DMHANDLE handle) { return Find(handle) != nullptr; }

SHORT DM_ObjDestroy(DMHANDLE handle) { return DestroyOf(handle, {}); }

DMHANDLE DM_ObjGetOwner(DMHANDLE object) {
  Guard g(Lock());
  Object* o = Find(object);
  return o ? o->owner : 0;
}

DMHANDLE DM_ObjCopy(DMHANDLE object, DMHANDLE owner) {
  Guard g(Lock());
  Object* o = Find(object);
  Object* target = GetOwner(owner);
  if (!o || !target) return 0;
  try {
    switch (o->kind) {
      case Kind::IndexList: {
        auto* l = static_cast<IndexListObj*>(o);
        return MakeList(l->database, owner, l->dim, l->positions, l->distinct);
      }
      case Kind::Text:
      case Kind::TextLine:
        return MakeText(o->kind, static_cast<TextObj*>(o)->text.c_str(), owner);
      case Kind::Selection: {
        if (o->database != target->database) return 0;
        auto copy = std::make_unique<SelectionObj>(*static_cast<SelectionObj*>(o));
        copy->owned.clear();
        return Add(std::move(copy), owner);
      }
      default:
        return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

DMHANDLE DM_HeapCreate(DMHANDLE task, DWORD) {
  Guard g(Lock());
  if (!GetTask(task)) return 0;
  try {
    return Add(std::make_unique<HeapObj>(), task);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

SHORT DM_HeapDestroy(DMHANDLE heap, DWORD) { return DestroyOf(heap, {Kind::Heap}); }

INT DM_TaskCaptureInput(DMHANDLE task, INT state) {
  Guard g(Lock());
  TaskObj* t = GetTask(task);
  if (!t) return 0;
  if (state == 0) state = DM_CAPTURE_OFF;  // a plain FALSE
  if (state != DM_CAPTURE_ON && state != DM_CAPTURE_OFF) return 0;
  INT previous = t->capture;
  t->capture = state;
  return previous;
}

DMHANDLE DM_TextCreate(LPCSTR text, DWORD, DWORD, DMHANDLE task) { return MakeText(Kind::Text, text, task); }

DMHANDLE DM_TextLineCreate(LPCSTR text, DWORD, DWORD, DMHANDLE task) {
  return MakeText(Kind::TextLine, text, task);
}

SHORT DM_TextDestroy(DMHANDLE text) { return DestroyOf(text, {Kind::Text, Kind::TextLine}); }

WORD DM_TextLineGetLength(DMHANDLE line) {
  Guard g(Lock());
  TextObj* t = GetText(line);
  if (!t || t->text.size() >= 0xFFFF) return 0;  // with its terminator it must fit in 16 bits
  return WORD(t->text.size() + 1);
}

INT DM_TextLineExtractStr(DMHANDLE line, LPSTR buffer, WORD length) {
  Guard g(Lock());
  TextObj* t = GetText(line);
  if (!t || !buffer || length == 0) return -1;
  size_t n = t->text.size() < length ? t->text.size() : size_t(length - 1);
  std::memcpy(buffer, t->text.data(), n);
  buffer[n] = 0;
  return n == t->text.size() ? 0 : 1;
}

LONG DM_HandleListGetCount(DMHANDLE list) {
  Guard g(Lock());
  auto* l = Get<HandleListObj>(list, Kind::HandleList);
  return l ? LONG(l->handles.size()) : -1;
}

DMHANDLE DM_HandleListGetNth(DMHANDLE list, LONG index) {
  Guard g(Lock());
  auto* l = Get<HandleListObj>(list, Kind::HandleList);
  if (!l || index < 0 || size_t(index) >= l->handles.size()) return 0;
  DMHANDLE h = l->handles[size_t(index)];
  return Find(h) ? h : 0;
}

SHORT DM_HandleListDestroy(DMHANDLE list) { return DestroyOf(list, {Kind::HandleList}); }

}  // extern "C"
