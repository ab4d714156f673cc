// Member access helpers.
#include "qzpropacc.h"

#include <cstring>
#include <new>

#include "qzmemberdata.h"
#include "qzobjhelp.h"

namespace {

// A cleared value record with an empty VARIANT. Kept local so that every
// copy of the framework has it, whichever library it is built into.
void ClearRecord(tagQZPROPDATA* data) {
  // VariantInit only promises an empty type tag, so the memset comes first to zero the flags,
  // kind, options and value bits that a setter leaves untouched.
  std::memset(data, 0, sizeof(*data));
  VariantInit(&data->var);
}

// The result points into the member itself, not at a copy, so it is usable only as long as that
// member is.
tagQZPROPDATA* AsProp(tagQZMEMBER* member) { return member ? &member->prop : nullptr; }

// Reads -----------------------------------------------------------------------

// `key` is a WORD index or a QzMemberId.
template <class Key>
tagQZPROPDATA* ReadProp(IQzObject* object, Key key) {
  // Null comes back for a null object, a refused ITEMGET, or a success that leaves `member` null,
  // so callers need just one null test. The type of `key` selects the ITEMGET overload.
  if (!object) return nullptr;
  tagQZMEMBER* member = nullptr;
  if (!object->ITEMGET(QZKIND_PROPERTY, key, &member)) return nullptr;
  return AsProp(member);
}

tagQZPROPDATA* ReadByIndex(IQzObject* object, WORD index) { return ReadProp(object, index); }
tagQZPROPDATA* ReadById(IQzObject* object, QzMemberId id) { return ReadProp(object, id); }

// `index` is meaningful only when this returns true; with a null object it is never written.
bool IndexOf(IQzObject* object, QzMemberId id, WORD* index) {
  return object && object->ITEMINDEX(QZKIND_PROPERTY, id, index);
}

bool IndexOf(IQzObject* object, QzNameOrId name, WORD* index) {
  return object && object->ITEMINDEX(QZKIND_PROPERTY, name, index);
}

// The by-id forms: find the member's index, then do what the by-index form
// does; FALSE when the object has no such member.
template <class Fn, class Arg>
BOOL16 ByIdThroughIndex(IQzObject* object, QzMemberId id, Fn byIndex, Arg arg) {
  // Left unset on purpose: it is read only after IndexOf has succeeded. FALSE can therefore mean
  // either an unknown id or a failure reported by `byIndex` itself.
  WORD index;
  return IndexOf(object, id, &index) ? byIndex(object, index, arg) : FALSE;
}

// Writes ----------------------------------------------------------------------

template <class Key>
BOOL16 WriteProp(IQzObject* object, Key key, tagQZPROPDATA* data) {
  // The object's answer is reduced to exactly TRUE or FALSE, and a null object counts as a failed
  // write.
  if (!object) return FALSE;
  return object->ITEMSET(QZKIND_PROPERTY, key, QzMember(data)) ? TRUE : FALSE;
}

BOOL16 WriteByIndex(IQzObject* object, WORD index, tagQZPROPDATA* data) { return WriteProp(object, index, data); }
BOOL16 WriteById(IQzObject* object, QzMemberId id, tagQZPROPDATA* data) { return WriteProp(object, id, data); }

// The values of 16-bit and float properties.
void ValueOf(const tagQZPROPDATA& data, SHORT* out) { *out = data.var.iVal; }
// The type of the destination picks the VARIANT field, which is how ReadParts serves both kinds of
// rectangle. The type tag is not checked, so the caller must know what the property holds.
void ValueOf(const tagQZPROPDATA& data, FLOAT* out) { *out = data.var.fltVal; }

// Text ------------------------------------------------------------------------

BSTR TextOf(const tagQZPROPDATA* data) {
  // The tag is tested because the VARIANT is a union: for any other type, the bits in bstrVal
  // would not be a string pointer.
  return data && data->var.vt == VT_BSTR ? data->var.bstrVal : nullptr;
}

// Hands out the BSTR held in the member's record without copying it, so the caller must not free
// it. A property that exists but holds no text gives TRUE with a null result; FALSE means the
// property could not be read. `out` must not be null here, and the callers check that.
BOOL16 StrByIndex(IQzObject* object, WORD index, BSTR* out) {
  *out = nullptr;
  tagQZPROPDATA* data = ReadByIndex(object, index);
  if (!data) return FALSE;
  *out = TextOf(data);
  return TRUE;
}

// The std::string form of a BSTR getter: the getter's answer, the text copied.
template <class Getter>
BOOL16 AsString(std::string& out, Getter&& get) {
  // Clearing first means a failed getter leaves an empty string, not the caller's old text.
  out.clear();
  BSTR text = nullptr;
  BOOL16 ok = get(&text);
  try {
    // SysStringLen gives the stored length, so text with embedded null characters is copied whole.
    // A null BSTR leaves `out` empty while the getter's own answer is still returned.
    if (text) out.assign(text, SysStringLen(text));
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported as FALSE and does not leave as an exception, even if the
    // getter itself succeeded.
    out.clear();
    return FALSE;
  }
  return ok;
}

// The text and object getters by member id or name: `byIndex` on the
// property `key` names; the result is null when there is none.
template <class Key, class T>
BOOL16 GetByKey(IQzObject* object, Key key, T* out, BOOL16 (*byIndex)(IQzObject*, WORD, T*)) {
  // The result is cleared before the lookup because `byIndex`, which would otherwise clear it, is
  // not reached when the key is unknown.
  if (!out) return FALSE;
  *out = nullptr;
  WORD index;
  if (!IndexOf(object, key, &index)) return FALSE;
  return byIndex(object, index, out);
}

// Declared ahead because SetStrByKey calls it with arguments that do not depend on the template
// parameter, so the name must be known where the template is defined.
BOOL16 SetStrByIndex(IQzObject* object, WORD index, const char* text);

template <class Key>
BOOL16 SetStrByKey(IQzObject* object, Key key, const char* text) {
  WORD index;
  if (!IndexOf(object, key, &index)) return FALSE;
  return SetStrByIndex(object, index, text);
}

BOOL16 SetStrByIndex(IQzObject* object, WORD index, const char* text) {
  if (!object) return FALSE;
  // SysAllocString returns null for a null pointer, so a literal stands in for null text. A null
  // `copy` can then only mean that the allocation failed.
  BSTR copy = SysAllocString(text ? text : "");
  if (!copy) return FALSE;
  tagQZPROPDATA data;
  ClearRecord(&data);
  data.bOptions = QZWO_RAW;  // the member takes the BSTR as it is
  data.var.vt = VT_BSTR;
  data.var.bstrVal = copy;
  // Ownership depends on this answer: after a successful write the BSTR belongs to the member and
  // must not be freed here; after a failed one it is still ours, and is released below.
  if (WriteByIndex(object, index, &data)) return TRUE;
  SysFreeString(copy);
  return FALSE;
}

// Objects ---------------------------------------------------------------------

BOOL16 ObjByIndex(IQzObject* object, WORD index, IQzObject** out) {
  // TRUE promises a non-null object. A missing property, one of another kind, and an object
  // property that is currently null all give FALSE with a null result. No reference is added here,
  // so a caller that keeps the pointer must add its own.
  if (!out) return FALSE;
  *out = nullptr;
  tagQZPROPDATA* data = ReadByIndex(object, index);
  // Both the kind and the VARIANT tag must match before punkVal is reinterpreted; SetObjByIndex
  // writes the same pair.
  if (!data || data->bKind != QZVK_OBJECT || data->var.vt != VT_UNKNOWN) return FALSE;
  *out = reinterpret_cast<IQzObject*>(data->var.punkVal);
  return *out ? TRUE : FALSE;
}

BOOL16 SetObjByIndex(IQzObject* object, WORD index, IQzObject* value, WORD flags) {
  tagQZPROPDATA data;
  ClearRecord(&data);
  data.wFlags = flags;
  data.bKind = QZVK_OBJECT;
  data.var.vt = VT_UNKNOWN;
  // A null `value` is still written as an object-typed record with a null pointer, which is how a
  // reference is cleared.
  data.var.punkVal = value ? AsUnknown(value) : nullptr;
  return WriteByIndex(object, index, &data);
}

// Rectangles --------------------------------------------------------------------

// The four parts after the rectangle property, as 16-bit values.
// T is SHORT (device rectangles) or FLOAT (scale rectangles).
template <class T>
bool ReadParts(IQzObject* object, WORD index, T parts[4]) {
  // The property at `index` is never read; its parts are the next four. For index 10 they are 11
  // to 14, in the order x, y, width, height. A failure part way leaves `parts` incomplete, which
  // is why the callers read into a local array and touch their output only on success.
  for (WORD i = 0; i < 4; ++i) {
    tagQZPROPDATA* data = ReadByIndex(object, static_cast<WORD>(index + 1 + i));
    if (!data) return false;
    ValueOf(*data, &parts[i]);
  }
  return true;
}

// Every part is written, also after a failed one.
template <class T>
BOOL16 WriteParts(IQzObject* object, WORD index, const T parts[4]) {
  // A null object gives FALSE without entering the loop. If only the third write is refused, the
  // other three parts are still stored and the answer is FALSE, so FALSE does not mean the
  // rectangle is unchanged.
  BOOL16 all = object ? TRUE : FALSE;
  for (WORD i = 0; i < 4 && object; ++i) {
    tagQZPROPDATA data = QzPropValue(parts[i]);
    if (!WriteByIndex(object, static_cast<WORD>(index + 1 + i), &data)) all = FALSE;
  }
  return all;
}

// The stored parts are a position and a size, while RECT holds edges, so the far edges are sums.
// Parts 10, 20, 100, 50 become left 10, top 20, right 110, bottom 70.
BOOL16 DevRectByIndex(IQzObject* object, WORD index, RECT* out) {
  SHORT p[4];
  if (!out || !ReadParts(object, index, p)) return FALSE;
  out->left = p[0];
  out->top = p[1];
  out->right = p[0] + p[2];
  out->bottom = p[1] + p[3];
  return TRUE;
}

BOOL16 SetDevRectByIndex(IQzObject* object, WORD index, const RECT* rect) {
  if (!rect) return FALSE;
  // The reverse of DevRectByIndex: edges 10, 20, 110, 70 are stored as 10, 20, 100, 50. The parts
  // are 16-bit, so coordinates and sizes must fit a SHORT.
  const SHORT p[4] = {static_cast<SHORT>(rect->left), static_cast<SHORT>(rect->top),
                      static_cast<SHORT>(rect->right - rect->left), static_cast<SHORT>(rect->bottom - rect->top)};
  return WriteParts(object, index, p);
}

// tagQZDEVRECT already holds a position and a size, so the parts go across unchanged, with no edge
// arithmetic.
BOOL16 QzDevRectByIndex(IQzObject* object, WORD index, tagQZDEVRECT* out) {
  SHORT p[4];
  if (!out || !ReadParts(object, index, p)) return FALSE;
  *out = tagQZDEVRECT{p[0], p[1], p[2], p[3]};
  return TRUE;
}

BOOL16 SetQzDevRectByIndex(IQzObject* object, WORD index, const tagQZDEVRECT* rect) {
  if (!rect) return FALSE;
  const SHORT p[4] = {rect->x, rect->y, rect->width, rect->height};
  return WriteParts(object, index, p);
}

// The FLOAT array makes ReadParts take fltVal from each part instead of iVal.
BOOL16 QzRectByIndex(IQzObject* object, WORD index, tagQZRECT* out) {
  FLOAT p[4];
  if (!out || !ReadParts(object, index, p)) return FALSE;
  *out = tagQZRECT{p[0], p[1], p[2], p[3]};
  return TRUE;
}

BOOL16 SetQzRectByIndex(IQzObject* object, WORD index, const tagQZRECT* rect) {
  if (!rect) return FALSE;
  const FLOAT p[4] = {rect->x, rect->y, rect->width, rect->height};
  return WriteParts(object, index, p);
}

// Booleans and colours ------------------------------------------------------------

BOOL16 BoolByIndex(IQzObject* object, WORD index, BOOL16* out) {
  // `out` may be null when only the property's existence matters. On failure it is not written, so
  // a caller that ignores the answer must set its own default first.
  tagQZPROPDATA* data = ReadByIndex(object, index);
  if (!data) return FALSE;
  if (out) *out = data->var.boolVal;
  return TRUE;
}

BOOL16 SetBoolByIndex(IQzObject* object, WORD index, BOOL16 value) {
  tagQZPROPDATA data;
  ClearRecord(&data);
  data.var.vt = VT_BOOL;
  // Any nonzero input is stored as VARIANT_TRUE, which is -1 and not 1. The getter passes the
  // stored value on as it is, so test it for nonzero and do not compare it with TRUE.
  data.var.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return WriteByIndex(object, index, &data);
}

BOOL16 ColorByIndex(IQzObject* object, WORD index, COLORREF* out) {
  tagQZPROPDATA* data = ReadByIndex(object, index);
  if (!data) return FALSE;
  DWORD value = static_cast<DWORD>(data->var.lVal);
  // A set high bit marks a system colour, whose number is in the low byte: 0x8000000F becomes
  // GetSysColor(15). Callers therefore receive an actual RGB value that follows the user's current
  // colour scheme.
  if (value & 0x80000000u) value = GetSysColor(static_cast<int>(value & 0xFF));
  if (out) *out = value;
  return TRUE;
}

BOOL16 SetColorByIndex(IQzObject* object, WORD index, COLORREF value) {
  tagQZPROPDATA data;
  ClearRecord(&data);
  data.bKind = QZVK_COLOR;
  data.var.vt = VT_I4;
  // The value is stored unresolved, so a system colour remains a reference and is looked up again
  // on each read.
  data.var.lVal = static_cast<LONG>(value);
  return WriteByIndex(object, index, &data);
}

}  // namespace

// Text ------------------------------------------------------------------------

BOOL16 GETPROPSTRVAL(IQzObject* object, WORD index, BSTR* out) {
  // StrByIndex writes through `out` at once, so null has to be stopped here; the by-key forms get
  // the same check from GetByKey.
  if (!out) return FALSE;
  return StrByIndex(object, index, out);
}

// The returned text is borrowed from the member, as in the by-index form; use the std::string
// forms when it must outlive later changes to the property.
BOOL16 GETPROPSTRVAL(IQzObject* object, QzMemberId id, BSTR* out) { return GetByKey(object, id, out, StrByIndex); }

BOOL16 GETPROPSTRVAL(IQzObject* object, QzNameOrId name, BSTR* out) { return GetByKey(object, name, out, StrByIndex); }

BOOL16 GETPROPSTRVAL(IQzObject* object, WORD index, std::string& out) {
  return AsString(out, [&](BSTR* text) { return GETPROPSTRVAL(object, index, text); });
}

BOOL16 GETPROPSTRVAL(IQzObject* object, QzMemberId id, std::string& out) {
  return AsString(out, [&](BSTR* text) { return GETPROPSTRVAL(object, id, text); });
}

BOOL16 GETPROPSTRVAL(IQzObject* object, QzNameOrId name, std::string& out) {
  return AsString(out, [&](BSTR* text) { return GETPROPSTRVAL(object, name, text); });
}

BOOL16 SETPROPSTRVAL(IQzObject* object, WORD index, const char* text) {
  return SetStrByIndex(object, index, text);
}

BOOL16 SETPROPSTRVAL(IQzObject* object, QzMemberId id, const char* text) { return SetStrByKey(object, id, text); }

BOOL16 SETPROPSTRVAL(IQzObject* object, QzNameOrId name, const char* text) {
  return SetStrByKey(object, name, text);
}

BOOL16 SETPROPSTRVAL(IQzObject* object, WORD index, const std::string& text) {
  // Passing a C string means the text ends at its first null character, even if the std::string is
  // longer.
  return SETPROPSTRVAL(object, index, text.c_str());
}

BOOL16 SETPROPSTRVAL(IQzObject* object, QzMemberId id, const std::string& text) {
  return SETPROPSTRVAL(object, id, text.c_str());
}

BOOL16 SETPROPSTRVAL(IQzObject* object, QzNameOrId name, const std::string& text) {
  return SETPROPSTRVAL(object, name, text.c_str());
}

// The name is the property at index 0, the same slot GETIMMEDIATENAME reads from a handler.
BOOL16 SETOBJECTNAME(IQzObject* object, const char* name) { return SetStrByIndex(object, WORD(0), name); }

// Objects ---------------------------------------------------------------------

BOOL16 GETPROPOBJVAL(IQzObject* object, WORD index, IQzObject** out) { return ObjByIndex(object, index, out); }

BOOL16 GETPROPOBJVAL(IQzObject* object, QzMemberId id, IQzObject** out) {
  return GetByKey(object, id, out, ObjByIndex);
}

BOOL16 GETPROPOBJVAL(IQzObject* object, QzNameOrId name, IQzObject** out) {
  return GetByKey(object, name, out, ObjByIndex);
}

BOOL16 SETPROPOBJVAL(IQzObject* object, WORD index, IQzObject* value, WORD flags) {
  return SetObjByIndex(object, index, value, flags);
}

BOOL16 SETPROPOBJVAL(IQzObject* object, QzMemberId id, IQzObject* value, WORD flags) {
  WORD index;
  if (!IndexOf(object, id, &index)) return FALSE;
  return SetObjByIndex(object, index, value, flags);
}

BOOL16 SETPROPOBJVAL(IQzObject* object, QzNameOrId name, IQzObject* value) {
  WORD index;
  if (!IndexOf(object, name, &index)) return FALSE;
  // This form takes no flags argument and uses the default ones; use the index or id form to
  // choose them.
  return SetObjByIndex(object, index, value, QZPROPOBJ_DEFAULTFLAGS);
}

// Rectangles --------------------------------------------------------------------

BOOL16 GETPROPDEVRECTVAL(IQzObject* object, WORD index, RECT* out) { return DevRectByIndex(object, index, out); }

BOOL16 GETPROPDEVRECTVAL(IQzObject* object, QzMemberId id, RECT* out) { return ByIdThroughIndex(object, id, DevRectByIndex, out); }

BOOL16 SETPROPDEVRECTVAL(IQzObject* object, WORD index, const RECT* rect) {
  return SetDevRectByIndex(object, index, rect);
}

BOOL16 SETPROPDEVRECTVAL(IQzObject* object, QzMemberId id, const RECT* rect) { return ByIdThroughIndex(object, id, SetDevRectByIndex, rect); }

BOOL16 GETPROPQZDEVRECTVAL(IQzObject* object, WORD index, tagQZDEVRECT* out) {
  return QzDevRectByIndex(object, index, out);
}

BOOL16 GETPROPQZDEVRECTVAL(IQzObject* object, QzMemberId id, tagQZDEVRECT* out) { return ByIdThroughIndex(object, id, QzDevRectByIndex, out); }

BOOL16 SETPROPQZDEVRECTVAL(IQzObject* object, WORD index, const tagQZDEVRECT* rect) {
  return SetQzDevRectByIndex(object, index, rect);
}

BOOL16 SETPROPQZDEVRECTVAL(IQzObject* object, QzMemberId id, const tagQZDEVRECT* rect) { return ByIdThroughIndex(object, id, SetQzDevRectByIndex, rect); }

BOOL16 GETPROPQZRECTVAL(IQzObject* object, WORD index, tagQZRECT* out) { return QzRectByIndex(object, index, out); }

BOOL16 GETPROPQZRECTVAL(IQzObject* object, QzMemberId id, tagQZRECT* out) { return ByIdThroughIndex(object, id, QzRectByIndex, out); }

BOOL16 SETPROPQZRECTVAL(IQzObject* object, WORD index, const tagQZRECT* rect) {
  return SetQzRectByIndex(object, index, rect);
}

BOOL16 SETPROPQZRECTVAL(IQzObject* object, QzMemberId id, const tagQZRECT* rect) { return ByIdThroughIndex(object, id, SetQzRectByIndex, rect); }

// Scalars ---------------------------------------------------------------------

BOOL16 GETPROPBOOLVAL(IQzObject* object, WORD index, BOOL16* out) { return BoolByIndex(object, index, out); }

BOOL16 GETPROPBOOLVAL(IQzObject* object, QzMemberId id, BOOL16* out) { return ByIdThroughIndex(object, id, BoolByIndex, out); }

BOOL16 SETPROPBOOLVAL(IQzObject* object, WORD index, BOOL16 value) { return SetBoolByIndex(object, index, value); }

BOOL16 SETPROPBOOLVAL(IQzObject* object, QzMemberId id, BOOL16 value) { return ByIdThroughIndex(object, id, SetBoolByIndex, value); }

BOOL16 GETPROPI2VAL(IQzObject* object, QzMemberId id, SHORT* out) {
  tagQZPROPDATA* data = ReadById(object, id);
  // Unlike the boolean getter, this one writes zero on failure, so `out` is always defined when it
  // is given. GETUSERLEVEL relies on that.
  if (out) *out = data ? data->var.iVal : 0;
  return data ? TRUE : FALSE;
}

BOOL16 SETPROPI2VAL(IQzObject* object, QzMemberId id, SHORT value) {
  // QzPropValue builds the record from the argument's type, so `value` has to stay a SHORT here to
  // be written as a 16-bit property.
  tagQZPROPDATA data = QzPropValue(value);
  return WriteById(object, id, &data);
}

BOOL16 GETPROPI4VAL(IQzObject* object, QzMemberId id, LONG* out) {
  tagQZPROPDATA* data = ReadById(object, id);
  if (out) *out = data ? data->var.lVal : 0;
  return data ? TRUE : FALSE;
}

BOOL16 SETPROPI4VAL(IQzObject* object, QzMemberId id, LONG value) {
  tagQZPROPDATA data;
  ClearRecord(&data);
  data.var.vt = VT_I4;
  data.var.lVal = value;
  return WriteById(object, id, &data);
}

BOOL16 GETPROPR4VAL(IQzObject* object, QzMemberId id, FLOAT* out) {
  if (out) *out = 0.0f;
  tagQZPROPDATA* data = ReadById(object, id);
  if (!data) return FALSE;
  if (out) *out = data->var.fltVal;
  return TRUE;
}

BOOL16 SETPROPR4VAL(IQzObject* object, QzMemberId id, FLOAT value) {
  tagQZPROPDATA data = QzPropValue(value);
  return WriteById(object, id, &data);
}

BOOL16 GETPROPU4VAL(IQzObject* object, QzMemberId id, ULONG_PTR* out) {
  LONG value = 0;
  BOOL16 ok = GETPROPI4VAL(object, id, &value);
  // Going through DWORD stops sign extension where ULONG_PTR is 64 bits wide: a stored -1 is
  // returned as 0xFFFFFFFF, not as sixty-four set bits.
  if (out) *out = static_cast<DWORD>(value);
  return ok;
}

// The WORD here is a member id number, not an index as in the other WORD overloads, so it is
// wrapped in a QzMemberId before the lookup.
BOOL16 GETPROPU4VAL(IQzObject* object, WORD idNumber, ULONG_PTR* out) {
  return GETPROPU4VAL(object, QzMemberId(static_cast<LONG>(idNumber)), out);
}

BOOL16 SETPROPU4VAL(IQzObject* object, QzMemberId id, DWORD value) {
  // Unsigned values share the signed 32-bit storage; the cast keeps the bit pattern, and
  // GETPROPU4VAL turns it back.
  return SETPROPI4VAL(object, id, static_cast<LONG>(value));
}

BOOL16 SETPROPU4VAL(IQzObject* object, WORD idNumber, DWORD value) {
  return SETPROPU4VAL(object, QzMemberId(static_cast<LONG>(idNumber)), value);
}

BOOL16 GETPROPCOLORVAL(IQzObject* object, WORD index, COLORREF* out) { return ColorByIndex(object, index, out); }

BOOL16 GETPROPCOLORVAL(IQzObject* object, QzMemberId id, COLORREF* out) { return ByIdThroughIndex(object, id, ColorByIndex, out); }

BOOL16 SETPROPCOLORVAL(IQzObject* object, WORD index, COLORREF value) { return SetColorByIndex(object, index, value); }

BOOL16 SETPROPCOLORVAL(IQzObject* object, QzMemberId id, COLORREF value) { return ByIdThroughIndex(object, id, SetColorByIndex, value); }

// Questions -------------------------------------------------------------------

BOOL16 ISDEFAULTVALUE(IQzObject* object, WORD kind, WORD index) {
  // Whatever cannot be found counts as default: a null object, a refused lookup or a null member.
  if (!object) return TRUE;
  tagQZMEMBER* member = nullptr;
  if (!object->ITEMGET(kind, index, &member) || !member) return TRUE;
  WORD flags = member->wFlags;
  // A member with its own value is non-default unless QZVF_AUTONAME is also set. Without
  // QZVF_OWNVALUE the answer is TRUE whatever the other flags are.
  if (flags & QZVF_OWNVALUE) return (flags & QZVF_AUTONAME) ? TRUE : FALSE;
  return TRUE;
}

BOOL16 ISDEFAULTVALUE(IQzObject* object, WORD kind, QzMemberId id) {
  WORD index;
  if (!object || !object->ITEMINDEX(kind, id, &index)) return TRUE;
  return ISDEFAULTVALUE(object, kind, index);
}

BOOL16 ISABANDONED(IQzObject* object) {
  if (!object) return FALSE;
  IQzObject* top = object;
  // A parent chain is finite in a sound model; the bound keeps a broken one
  // from looping forever.
  for (int steps = 0; steps < 100000; ++steps) {
    IQzObject* parent = nullptr;
    // The climb ends at an object that reports no parent or names itself as its parent. Only that
    // topmost object's flag decides the answer, so a flag set on `object` or on one in between has
    // no effect.
    if (!top->GETPARENT(&parent) || !parent || parent == top) break;
    top = parent;
  }
  return (top->GETFLAGS() & 0x08000000u) ? TRUE : FALSE;
}

BOOL16 GETIMMEDIATENAME(IQzObject* object, BSTR* out) {
  if (!out) return FALSE;
  *out = nullptr;
  IQzObject* handler = nullptr;
  if (!object || !object->GETHANDLER(&handler) || !handler) return FALSE;
  // The cast to WORD selects the by-index overload. The text belongs to the handler's property and
  // is not copied.
  return GETPROPSTRVAL(handler, WORD(0), out);
}

BOOL16 GETIMMEDIATENAME(IQzObject* object, std::string& out) {
  return AsString(out, [&](BSTR* text) { return GETIMMEDIATENAME(object, text); });
}

HBITMAP BITMAPFROMPICTURE(IQzObject* picture) {
  if (!picture) return 0;
  SHORT type = 0;
  // A failed read and any type other than 1 both end here, before the handle is looked at, since
  // the handle is used as a bitmap only for that type.
  if (!GETPROPI2VAL(picture, QZID_PICTURETYPE, &type) || type != 1) return 0;
  LONG handle = 0;
  if (!GETPROPI4VAL(picture, QZID_PICTUREHANDLE, &handle)) return 0;
  return static_cast<HBITMAP>(handle);
}

HBITMAP BITMAPFROMPICTUREPROP(IQzObject* object, QzMemberId id) {
  IQzObject* picture = nullptr;
  // An unset picture property also stops here, because the object getter returns FALSE for a null
  // object.
  if (!GETPROPOBJVAL(object, id, &picture)) return 0;
  return BITMAPFROMPICTURE(picture);
}

BOOL16 GETBOOLOPTION(QzMemberId id) {
  IQzObject* app = QzHelperAppObject();
  BOOL16 value = FALSE;
  if (!app || !GETPROPBOOLVAL(app, id, &value)) return FALSE;
  // This is the stored boolean, so a set option may come back as -1; test it for nonzero.
  return value;
}

SHORT GETUSERLEVEL() {
  IQzObject* app = QzHelperAppObject();
  SHORT level = 0;
  if (!app) return 0;
  // The answer can be ignored because a failed read sets `level` to 0, the same result as having
  // no application object.
  GETPROPI2VAL(app, QZID_USERLEVEL, &level);
  return level;
}

BOOL16 QzIsWindows95Version(DWORD version) {
  // GetVersion clears the high bit on NT, so every NT version passes without a look at its number,
  // 3.51 included.
  if (!(version & 0x80000000u)) return TRUE;  // the NT family
  BYTE major = LOBYTE(version);
  // The major number is in the lowest byte and the minor in the next. 0x80005F03 reads as 3.95 and
  // passes, 0x80000A03 as 3.10 and fails, and 0xC0000004 as 4.0 and passes.
  BYTE minor = HIBYTE(LOWORD(version));
  if (major < 3) return FALSE;
  if (major == 3 && minor < 95) return FALSE;
  return TRUE;
}

BOOL16 WINDOWS95() { return QzIsWindows95Version(GetVersion()); }
