// Exchange of property values with dialog controls.
#include "qzproptext.h"

namespace {

// Reads the text of a window into a new BSTR (NULL when memory runs out).
BSTR WindowText(HWND control) {
  LRESULT length = SendMessage(control, WM_GETTEXTLENGTH, 0, 0);
  if (length < 0) length = 0;
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
  if (!text) return nullptr;
  text[0] = '\0';
  LRESULT copied = SendMessage(control, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(text));
  if (copied < 0) copied = 0;
  if (copied < length && !SysReAllocStringLen(&text, text, static_cast<UINT>(copied))) {
    SysFreeString(text);
    return nullptr;
  }
  return text;
}

// The text of one row of a list or combo box into a new BSTR; NULL for a
// row that is not there or when memory runs out.
BSTR RowText(HWND control, bool combo, LRESULT row) {
  if (row < 0) return nullptr;
  LRESULT length = SendMessage(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
  if (length < 0) return nullptr;
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
  if (!text) return nullptr;
  text[0] = '\0';
  LRESULT copied = SendMessage(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(row),
                               reinterpret_cast<LPARAM>(text));
  if (copied < 0 || copied > length) {
    SysFreeString(text);
    return nullptr;
  }
  if (copied < length && !SysReAllocStringLen(&text, text, static_cast<UINT>(copied))) {
    SysFreeString(text);
    return nullptr;
  }
  return text;
}

bool IsSwitchType(VARTYPE vt) { return vt == VT_BOOL || vt == VT_I2 || vt == VT_I4; }

}  // namespace

bool QzFindProperty(IQzObject* object, QzMemberId id, QzPropertyRef& out) {
  out = QzPropertyRef{};
  if (!object) return false;
  WORD index = 0xFFFF;
  if (!object->ITEMINDEX(QZKIND_PROPERTY, id, &index)) return false;
  tagQZMEMBERDEF* def = nullptr;
  if (!object->ITEMGETDEF(QZKIND_PROPERTY, index, &def) || !def) return false;
  tagQZMEMBER* value = nullptr;
  if (!object->ITEMGET(QZKIND_PROPERTY, index, &value)) value = nullptr;
  out.index = index;
  out.def = def;
  out.value = value ? &value->prop : nullptr;
  return true;
}

BOOL16 CQzPropText::CONTROLFROMPROP(IQzObject* object, QzMemberId id, WORD controlType, HWND control) {
  QzPropertyRef prop;
  if (!QzFindProperty(object, id, prop) || !prop.value) return FALSE;
  IQzValidate* validate = prop.def->prop.pValidate;
  const VARIANT& v = prop.value->var;

  switch (controlType & QZDDX_TYPEMASK) {
    case QZDDX_STATIC:
    case QZDDX_EDIT: {
      LPSTR text = nullptr;
      if (!STRINGFROMPROPDATA(prop.value, validate, &text)) return FALSE;
      SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
      return TRUE;
    }
    case QZDDX_CHECKBOX:
      if (!IsSwitchType(v.vt)) return FALSE;
      SendMessage(control, BM_SETCHECK, (v.vt == VT_I4 ? v.lVal != 0 : v.iVal != 0) ? BST_CHECKED : BST_UNCHECKED, 0);
      return TRUE;
    case QZDDX_LISTBOX:
    case QZDDX_COMBOBOX: {
      const bool combo = (controlType & QZDDX_TYPEMASK) == QZDDX_COMBOBOX;
      if (!validate) return FALSE;
      DWORD flags = validate->GETFLAGS();
      if (!(flags & (QZVALF_TEXTLIST | QZVALF_STRINGLIST | QZVALF_VALUELIST))) return FALSE;
      LPSTR* texts = nullptr;
      WORD count = 0;
      if (!validate->GETSTRINGLIST(&texts, &count)) return FALSE;
      SendMessage(control, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
      for (WORD i = 0; i < count && texts; ++i)
        SendMessage(control, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                    reinterpret_cast<LPARAM>(texts[i] ? texts[i] : ""));
      LRESULT selection = -1;
      if (flags & QZVALF_STRINGLIST) {
        selection = v.iVal;
      } else if ((flags & QZVALF_TEXTLIST) && v.vt == VT_BSTR && v.bstrVal) {
        selection = SendMessage(control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(v.bstrVal));
        if (selection < 0) selection = -1;
      }
      SendMessage(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
      return TRUE;
    }
    default:
      return TRUE;
  }
}

BOOL16 CQzPropText::PROPFROMCONTROL(IQzObject* object, QzMemberId id, WORD controlType, HWND control) {
  QzPropertyRef prop;
  if (!QzFindProperty(object, id, prop)) return FALSE;
  const WORD type = controlType & QZDDX_TYPEMASK;
  // A static text cannot be changed by the user: saving it would only
  // overwrite the property it shows with an empty value.
  if (type != QZDDX_EDIT && type != QZDDX_CHECKBOX && type != QZDDX_LISTBOX && type != QZDDX_COMBOBOX)
    return TRUE;

  tagQZPROPDATA block;
  INITQZPROPDATA(&block);
  VARTYPE target = prop.def->prop.vt;
  bool hasTarget = target != VT_EMPTY;
  block.bKind = prop.def->prop.bKind;
  if (!hasTarget && prop.value) {
    block.bKind = prop.value->bKind;
    // Options that would hand the block's own VARIANT over are never taken:
    // the handler copies the block, and this one is always cleared here.
    block.bOptions = prop.value->bOptions & static_cast<BYTE>(~(QZWO_RAW | QZWO_TEXT));
    target = prop.value->var.vt;
    hasTarget = target != VT_EMPTY;
  }
  block.bOptions |= QZWO_COMPARE | QZWO_VALIDATE;

  switch (type) {
    case QZDDX_EDIT: {
      BSTR text = WindowText(control);
      if (!text) return FALSE;
      block.var.vt = VT_BSTR;
      block.var.bstrVal = text;
      break;
    }
    case QZDDX_CHECKBOX: {
      if (!hasTarget) {
        target = VT_BOOL;
        hasTarget = true;
      }
      if (!IsSwitchType(target)) return FALSE;
      bool checked = SendMessage(control, BM_GETCHECK, 0, 0) != BST_UNCHECKED;
      block.var.vt = target;
      if (target == VT_BOOL)
        block.var.boolVal = checked ? VARIANT_TRUE : VARIANT_FALSE;
      else if (target == VT_I2)
        block.var.iVal = checked ? 1 : 0;
      else
        block.var.lVal = checked ? 1 : 0;
      break;
    }
    default: {
      const bool combo = type == QZDDX_COMBOBOX;
      LRESULT selection = SendMessage(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
      if (prop.def->prop.dwValidation & QZVALF_STRINGLIST) {
        block.var.vt = VT_I2;
        block.var.iVal = static_cast<SHORT>(selection);
      } else {
        BSTR text = RowText(control, combo, selection);
        if (!text) return FALSE;
        block.var.vt = VT_BSTR;
        block.var.bstrVal = text;
      }
      break;
    }
  }

  if (hasTarget && block.var.vt != target) {
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &block.var, 0, target);
    VariantClear(&block.var);
    if (FAILED(hr)) {
      VariantClear(&converted);
      return FALSE;
    }
    block.var = converted;
  }

  WORD kind = QZKIND_PROPERTY;
  if (controlType & QZDDX_LOGUNDO) kind |= QZKIND_LOGUNDO;
  BOOL16 ok = object->ITEMSET(kind, prop.index, QzMember(&block));
  VariantClear(&block.var);
  return ok ? TRUE : FALSE;
}

BOOL16 CQzPropText::RADIOGROUPFROMPROP(IQzObject* object, QzMemberId id, HWND dialog, WORD first, WORD count) {
  QzPropertyRef prop;
  if (!QzFindProperty(object, id, prop) || !prop.value) return FALSE;
  const VARIANT& v = prop.value->var;
  LONG offset;
  if (v.vt == VT_I2)
    offset = v.iVal;
  else if (v.vt == VT_BOOL)
    offset = v.boolVal ? 1 : 0;
  else
    return FALSE;
  if (count == 0) return FALSE;
  const int last = first + count - 1;
  if (offset < 0 || offset >= count) {
    // A value the group cannot show checks none of its buttons, and never a
    // control beyond the group.
    for (int button = first; button <= last; ++button) CheckDlgButton(dialog, button, BST_UNCHECKED);
    return FALSE;
  }
  CheckRadioButton(dialog, first, last, first + static_cast<int>(offset));
  return TRUE;
}

BOOL16 CQzPropText::PROPFROMRADIOGROUP(IQzObject* object, QzMemberId id, HWND dialog, WORD first, WORD count) {
  QzPropertyRef prop;
  if (!QzFindProperty(object, id, prop) || !prop.value) return FALSE;
  int checked = -1;
  for (WORD i = 0; i < count; ++i)
    if (IsDlgButtonChecked(dialog, first + i) == BST_CHECKED) {
      checked = i;
      break;
    }
  if (checked < 0) return FALSE;

  tagQZPROPDATA block;
  INITQZPROPDATA(&block);
  block.bKind = QZVK_PLAIN;
  block.bOptions = QZWO_COMPARE;
  switch (prop.value->var.vt) {
    case VT_BOOL:
      block.var.vt = VT_BOOL;
      block.var.boolVal = checked ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_I2:
      block.var.vt = VT_I2;
      block.var.iVal = static_cast<SHORT>(checked);
      break;
    default:
      return FALSE;
  }
  return object->ITEMSET(QZKIND_PROPERTY, prop.index, QzMember(&block)) ? TRUE : FALSE;
}

BOOL16 CQzPropText::DODATAEXCHANGE(IQzObject* object, HWND dialog, tagQZDDX* records, WORD count, BOOL16 save) {
  if (count && !records) return FALSE;
  WORD failed = 0;
  for (WORD i = 0; i < count; ++i) {
    tagQZDDX& r = records[i];
    r.flags &= static_cast<WORD>(~QZDDXF_FAILED);
    HWND control = GetDlgItem(dialog, r.controlId);
    if (!control) continue;
    const bool radio = (r.controlType & QZDDX_TYPEMASK) == QZDDX_RADIOGROUP;
    const WORD buttons = r.flags & QZDDXF_BUTTONMASK;
    const QzMemberId id(r.memberId);
    BOOL16 ok;
    if (save) {
      if (r.flags & QZDDXF_SKIPSAVE)
        ok = TRUE;
      else if (radio)
        ok = PROPFROMRADIOGROUP(object, id, dialog, r.controlId, buttons);
      else
        ok = PROPFROMCONTROL(object, id, r.controlType, control);
    } else {
      if (r.flags & QZDDXF_SKIPLOAD)
        ok = TRUE;
      else if (radio)
        ok = RADIOGROUPFROMPROP(object, id, dialog, r.controlId, buttons);
      else
        ok = CONTROLFROMPROP(object, id, r.controlType, control);
    }
    if (!ok) {
      r.flags |= QZDDXF_FAILED;
      ++failed;
    }
  }
  return failed == 0 ? TRUE : FALSE;
}
