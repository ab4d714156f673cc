// Member records that cross library boundaries: the value and definition
// blocks of every member kind that ITEMGET, ITEMSET, ITEMADD and ITEMGETDEF
// hand over, with their flag words and value kinds.
//
// Blocks are natural C++ structs; only their stream form (the object model's
// business) is exact. Every value block starts with the 16-bit value flags
// and every definition block with the 16-bit definition flags, member id,
// three resource words and the external id, so the common head can be read
// through any of them.
#pragma once

#include <cstring>

#include "win32.h"
#include "qzinterfaces.h"

// Value flags (first word of every value block).
constexpr WORD QZVF_INHERITED = 0x0001;   // refreshed on read: not the object's own member
constexpr WORD QZVF_OWNVALUE = 0x0002;    // refreshed on read: inherited member with a value of its own
constexpr WORD QZVF_REFERENCE = 0x0010;   // the object is referenced (a link), not owned
constexpr WORD QZVF_AUTONAME = 0x0020;    // the value was made automatically
constexpr WORD QZVF_DERIVED = 0x0040;     // copied down when the object was derived
constexpr WORD QZVF_NOTSTORED = 0x0080;   // the empty block of a member whose value is not stored
constexpr WORD QZVF_OWNSTORAGE = 0x4000;  // contents: gets a sub-storage of its own when placed
constexpr WORD QZVF_READMASK = QZVF_INHERITED | QZVF_OWNVALUE;

// Value kinds of a property value (also how it is shown and edited).
constexpr BYTE QZVK_PLAIN = 0;
constexpr BYTE QZVK_OBJECT = 1;
constexpr BYTE QZVK_COLOR = 4;
constexpr BYTE QZVK_HEX = 5;

// Write options of a property value: read by ITEMSET and COPY, never stored.
constexpr BYTE QZWO_COMPARE = 0x10;   // do nothing when equal to the current value
constexpr BYTE QZWO_VALIDATE = 0x20;  // validate first
constexpr BYTE QZWO_TEXT = 0x40;      // the VARIANT holds a plain text pointer to store as a new BSTR
constexpr BYTE QZWO_RAW = 0x80;       // take the block as it is

// Definition flags (first word of every definition block).
constexpr WORD QZDF_INHERITED = 0x0001;
constexpr WORD QZDF_OWNVALUE = 0x0002;
constexpr WORD QZDF_SKIPPOSITION = 0x0010;
constexpr WORD QZDF_READONLY = 0x0020;
constexpr WORD QZDF_PARENTPROP = 0x0040;
constexpr WORD QZDF_NOSTREAM = 0x0080;
constexpr WORD QZDF_READONLY2 = 0x0800;
constexpr WORD QZDF_DEFAULT = 0x1000;
constexpr WORD QZDF_NOTSTORED = 0x4000;
constexpr WORD QZDF_READMASK = QZDF_INHERITED | QZDF_OWNVALUE;

// Member id that contents report as their definition id.
constexpr LONG QZMEMBERID_CONTENT = 0x23000000;

// Value blocks ---------------------------------------------------------------

// The value of a property.
struct tagQZPROPDATA {
  WORD wFlags;       // value flags
  BYTE bKind;        // value kind
  BYTE bOptions;     // write options (never stored)
  DWORD dwReserved;  // keeps the VARIANT at offset 8 as the cross-library record does
  VARIANT var;
};

// Method and event value.
struct tagQZMETHODVALUE {
  WORD wFlags;
  IQzObject* pObject;  // for an event the object that handles it
  char* pszRef;        // reference text, used while the object is not bound
  DWORD dwKey;
  WORD wValue;         // methods: handler options 0x01, 0x02, 0x04
};

// Content value; the child table hands out the same shape (flags, object).
struct tagQZCONTENTVALUE {
  WORD wFlags;
  IQzObject* pObject;
  char* pszRef;
  DWORD dwKey;  // sequence key drawn when a link is made
};

// Link value: an object that wants this object's notifications.
struct tagQZLINKVALUE {
  WORD wFlags;
  IQzObject* pObject;
  DWORD dwReserved;
  DWORD dwKey;
  DWORD dwMask;  // event classes wanted
};

// Any value block, by kind.
struct tagQZMEMBER {
  union {
    WORD wFlags;
    tagQZPROPDATA prop;
    tagQZMETHODVALUE method;
    tagQZCONTENTVALUE content;
    tagQZLINKVALUE link;
  };
};

// Definition blocks ----------------------------------------------------------

struct tagQZPROPDEF {
  WORD wFlags;
  LONG lMemberId;
  WORD wRes[3];  // the three words of the member-definition resource
  LONG lExternalId;
  char* pszName;
  char* pszText2;
  char* pszText3;
  VARTYPE vt;
  BYTE bKind;   // value kind of the value
  BYTE bGroup;  // nesting level of sub-properties
  DWORD dwValidation;
  IQzValidate* pValidate;  // counted by the block
};

struct tagQZMETHODPARAM {
  char* pszName;
  WORD wType;
};

struct tagQZMETHODDEF {
  WORD wFlags;
  LONG lMemberId;
  WORD wRes[3];
  LONG lExternalId;
  char* pszName;
  char* pszText2;
  char* pszText3;
  WORD wFields[4];  // return type first; the last is the parameter count
  WORD wExtra;      // only copied
  tagQZMETHODPARAM* pParams;
  WORD paramCount() const { return wFields[3]; }
};

struct tagQZEVENTDEF {
  WORD wFlags;
  LONG lMemberId;
  WORD wRes[3];
  LONG lExternalId;
};

// Any definition block, by kind.
struct tagQZMEMBERDEF {
  union {
    WORD wFlags;
    tagQZEVENTDEF head;  // the fields every definition starts with
    tagQZPROPDEF prop;
    tagQZMETHODDEF method;
    tagQZEVENTDEF event;
  };
};

inline tagQZMEMBER* QzMember(tagQZPROPDATA* p) { return reinterpret_cast<tagQZMEMBER*>(p); }
inline tagQZMEMBER* QzMember(tagQZMETHODVALUE* p) { return reinterpret_cast<tagQZMEMBER*>(p); }
inline tagQZMEMBER* QzMember(tagQZCONTENTVALUE* p) { return reinterpret_cast<tagQZMEMBER*>(p); }
inline tagQZMEMBER* QzMember(tagQZLINKVALUE* p) { return reinterpret_cast<tagQZMEMBER*>(p); }
inline tagQZMEMBERDEF* QzMemberDef(tagQZPROPDEF* p) { return reinterpret_cast<tagQZMEMBERDEF*>(p); }
inline tagQZMEMBERDEF* QzMemberDef(tagQZMETHODDEF* p) { return reinterpret_cast<tagQZMEMBERDEF*>(p); }
inline tagQZMEMBERDEF* QzMemberDef(tagQZEVENTDEF* p) { return reinterpret_cast<tagQZMEMBERDEF*>(p); }

// Clears a property value and makes its VARIANT empty. Inline, so that every
// library's framework copy has it without linking the object model.
inline void INITQZPROPDATA(tagQZPROPDATA* data) {
  if (!data) return;
  std::memset(data, 0, sizeof(*data));
  VariantInit(&data->var);
}

// The cleared value record of a 16-bit or a float value.
inline tagQZPROPDATA QzPropValue(SHORT value) {
  tagQZPROPDATA data;
  INITQZPROPDATA(&data);
  data.var.vt = VT_I2;
  data.var.iVal = value;
  return data;
}
inline tagQZPROPDATA QzPropValue(FLOAT value) {
  tagQZPROPDATA data;
  INITQZPROPDATA(&data);
  data.var.vt = VT_R4;
  data.var.fltVal = value;
  return data;
}
