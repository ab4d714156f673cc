// Member access helpers: typed reads and writes of an object's properties
// (member kind 1) through the object interface, by name, member id or index,
// and a few questions about objects and the application.
//
// Reads borrow what the member holds (objects are not counted); writes hand
// a fresh value record to ITEMSET, which copies it. Every helper answers
// FALSE (or none) for a missing object instead of failing hard.
#pragma once

#include <string>

#include "win32.h"
#include "qzinterfaces.h"

struct tagQZPROPDATA;

// A rectangle in device units (pixels).
struct tagQZDEVRECT {
  SHORT x;
  SHORT y;
  SHORT width;
  SHORT height;
};
typedef tagQZDEVRECT QZDEVRECT;

// A rectangle in the object's scale units.
struct tagQZRECT {
  FLOAT x;
  FLOAT y;
  FLOAT width;
  FLOAT height;
};
typedef tagQZRECT QZRECT;

// Member ids the helpers read.
inline constexpr QzMemberId QZID_USERLEVEL{0x2000000D};      // application: user level (I2)
inline constexpr QzMemberId QZID_PICTURETYPE{0x30000104};    // picture: 1 for a bitmap (I2)
inline constexpr QzMemberId QZID_PICTUREHANDLE{0x30000102};  // picture: bitmap handle (32-bit)

// Text ------------------------------------------------------------------------
// out := empty, then the member's text when its value is a BSTR. TRUE when
// the member was read, also when it holds no text.
BOOL16 GETPROPSTRVAL(IQzObject* object, QzNameOrId name, std::string& out);
BOOL16 GETPROPSTRVAL(IQzObject* object, QzMemberId id, std::string& out);
BOOL16 GETPROPSTRVAL(IQzObject* object, WORD index, std::string& out);
// The same, borrowing the member's own BSTR (nullptr when no text).
BOOL16 GETPROPSTRVAL(IQzObject* object, QzNameOrId name, BSTR* out);
BOOL16 GETPROPSTRVAL(IQzObject* object, QzMemberId id, BSTR* out);
BOOL16 GETPROPSTRVAL(IQzObject* object, WORD index, BSTR* out);

// Writes a new BSTR copy of the text; no text writes an empty BSTR.
BOOL16 SETPROPSTRVAL(IQzObject* object, QzNameOrId name, const char* text);
BOOL16 SETPROPSTRVAL(IQzObject* object, QzMemberId id, const char* text);
BOOL16 SETPROPSTRVAL(IQzObject* object, WORD index, const char* text);
BOOL16 SETPROPSTRVAL(IQzObject* object, QzNameOrId name, const std::string& text);
BOOL16 SETPROPSTRVAL(IQzObject* object, QzMemberId id, const std::string& text);
BOOL16 SETPROPSTRVAL(IQzObject* object, WORD index, const std::string& text);

// The object's name (property index 0).
BOOL16 SETOBJECTNAME(IQzObject* object, const char* name);

// Objects ---------------------------------------------------------------------
// The object an object member holds (no reference taken); TRUE only when one
// was found.
BOOL16 GETPROPOBJVAL(IQzObject* object, QzNameOrId name, IQzObject** out);
BOOL16 GETPROPOBJVAL(IQzObject* object, QzMemberId id, IQzObject** out);
BOOL16 GETPROPOBJVAL(IQzObject* object, WORD index, IQzObject** out);

// Value flags of an object write when none are given: a reference.
inline constexpr WORD QZPROPOBJ_DEFAULTFLAGS = 0x0010;
BOOL16 SETPROPOBJVAL(IQzObject* object, QzNameOrId name, IQzObject* value);
BOOL16 SETPROPOBJVAL(IQzObject* object, QzMemberId id, IQzObject* value, WORD flags = QZPROPOBJ_DEFAULTFLAGS);
BOOL16 SETPROPOBJVAL(IQzObject* object, WORD index, IQzObject* value, WORD flags = QZPROPOBJ_DEFAULTFLAGS);

// Rectangles: a rectangle property followed by its parts x, y, width, height.
// Reads fill the output only when all four parts were read. Writes try every
// part and answer TRUE only when all four succeeded.
BOOL16 GETPROPDEVRECTVAL(IQzObject* object, QzMemberId id, RECT* out);
BOOL16 GETPROPDEVRECTVAL(IQzObject* object, WORD index, RECT* out);
BOOL16 SETPROPDEVRECTVAL(IQzObject* object, QzMemberId id, const RECT* rect);
BOOL16 SETPROPDEVRECTVAL(IQzObject* object, WORD index, const RECT* rect);
BOOL16 GETPROPQZDEVRECTVAL(IQzObject* object, QzMemberId id, tagQZDEVRECT* out);
BOOL16 GETPROPQZDEVRECTVAL(IQzObject* object, WORD index, tagQZDEVRECT* out);
BOOL16 SETPROPQZDEVRECTVAL(IQzObject* object, QzMemberId id, const tagQZDEVRECT* rect);
BOOL16 SETPROPQZDEVRECTVAL(IQzObject* object, WORD index, const tagQZDEVRECT* rect);
BOOL16 GETPROPQZRECTVAL(IQzObject* object, QzMemberId id, tagQZRECT* out);
BOOL16 GETPROPQZRECTVAL(IQzObject* object, WORD index, tagQZRECT* out);
BOOL16 SETPROPQZRECTVAL(IQzObject* object, QzMemberId id, const tagQZRECT* rect);
BOOL16 SETPROPQZRECTVAL(IQzObject* object, WORD index, const tagQZRECT* rect);

// Scalars ---------------------------------------------------------------------
// Booleans: the out value is left as it is when the read fails.
BOOL16 GETPROPBOOLVAL(IQzObject* object, QzMemberId id, BOOL16* out);
BOOL16 GETPROPBOOLVAL(IQzObject* object, WORD index, BOOL16* out);
// Stored as -1 for any nonzero value, else 0.
BOOL16 SETPROPBOOLVAL(IQzObject* object, QzMemberId id, BOOL16 value);
BOOL16 SETPROPBOOLVAL(IQzObject* object, WORD index, BOOL16 value);

// Integers and floats, by id only; out is 0 when the read fails.
BOOL16 GETPROPI2VAL(IQzObject* object, QzMemberId id, SHORT* out);
BOOL16 SETPROPI2VAL(IQzObject* object, QzMemberId id, SHORT value);
BOOL16 GETPROPI4VAL(IQzObject* object, QzMemberId id, LONG* out);
BOOL16 SETPROPI4VAL(IQzObject* object, QzMemberId id, LONG value);
BOOL16 GETPROPR4VAL(IQzObject* object, QzMemberId id, FLOAT* out);
BOOL16 SETPROPR4VAL(IQzObject* object, QzMemberId id, FLOAT value);

// Unsigned 32-bit values (colours, bitmap and window handles) by id. The
// forms with a 16-bit number take that number as the member id, not as an
// index. out is 0 when the read fails.
BOOL16 GETPROPU4VAL(IQzObject* object, QzMemberId id, ULONG_PTR* out);
BOOL16 GETPROPU4VAL(IQzObject* object, WORD idNumber, ULONG_PTR* out);
BOOL16 SETPROPU4VAL(IQzObject* object, QzMemberId id, DWORD value);
BOOL16 SETPROPU4VAL(IQzObject* object, WORD idNumber, DWORD value);

// Colours: a value with bit 31 set names a system colour by its low byte and
// is answered as that colour. A failed read answers FALSE, out unchanged.
BOOL16 GETPROPCOLORVAL(IQzObject* object, QzMemberId id, COLORREF* out);
BOOL16 GETPROPCOLORVAL(IQzObject* object, WORD index, COLORREF* out);
BOOL16 SETPROPCOLORVAL(IQzObject* object, QzMemberId id, COLORREF value);
BOOL16 SETPROPCOLORVAL(IQzObject* object, WORD index, COLORREF value);

// Questions about objects and the application -------------------------------
// TRUE while the member still has its inherited default value.
BOOL16 ISDEFAULTVALUE(IQzObject* object, WORD kind, WORD index);
BOOL16 ISDEFAULTVALUE(IQzObject* object, WORD kind, QzMemberId id);
// TRUE when the object's top-most ancestor is abandoned.
BOOL16 ISABANDONED(IQzObject* object);
// The name (index 0) the object's own handler holds.
BOOL16 GETIMMEDIATENAME(IQzObject* object, std::string& out);
BOOL16 GETIMMEDIATENAME(IQzObject* object, BSTR* out);
// The bitmap handle of a picture object that holds a bitmap, else 0.
HBITMAP BITMAPFROMPICTURE(IQzObject* picture);
HBITMAP BITMAPFROMPICTUREPROP(IQzObject* object, QzMemberId id);
// A boolean property of the task's application object; FALSE without one.
BOOL16 GETBOOLOPTION(QzMemberId id);
// The application's user level (above 100: a developer); 0 without one.
SHORT GETUSERLEVEL();
// TRUE on the NT family and on version 3.95 or later, from the platform's
// GetVersion.
BOOL16 WINDOWS95();
// The same test on a given version word (low byte major, next byte minor,
// bit 31 set outside the NT family).
BOOL16 QzIsWindows95Version(DWORD version);
