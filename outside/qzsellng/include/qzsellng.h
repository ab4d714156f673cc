// QZSELLNG: readable descriptions of selection steps.
//
// The exports are found by their decorated names through the loader's
// mapping ("_MakeLngScript@16" finds MakeLngScript).
#pragma once

#include "qzdm.h"

#ifdef __cplusplus
#include <string>
#include <vector>
#endif

#define QZSELLNG_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Describes the values of an index list with the label variable's labels
// (value names when the variable is 0), under the dimension's long label:
// "Product: Chain, Saddle"; actions 1-3 (ADD, KEEP, REMOVE) put "add",
// "keep" or "remove" before the values. Lists longer than
// QZSELLNG_MAX_LISTED values end with "and N more". A BSTR the caller frees;
// null on failure.
QZSELLNG_API BSTR MakeLngScript(DMHANDLE labelVariable, DMHANDLE list, SHORT action, LPCSTR longLabel);

#define QZSELLNG_MAX_LISTED 100

// What the ALL step hands to AllDescFillBuf; the texts are read during the
// call only.
typedef struct tagQZ_ALLDESC_BLOCK {
  LONG verb;                // 0 SELECT, 1 ADD, 2 KEEP, 3 REMOVE
  LPCSTR longLabel;         // the dimension's long label
  LPCSTR hierarchyLabel;    // the chosen hierarchy's label; null for none
} QZ_ALLDESC_BLOCK;

// Describes the ALL step in one line ("Select all Product values in
// Standard") into the buffer of `size` bytes, cut to fit at a character
// boundary; line breaks inside the labels become blanks. Nonzero on
// success; 0 for a null block, label or buffer, a size below 1 or a verb
// outside 0-3.
QZSELLNG_API BOOL AllDescFillBuf(const QZ_ALLDESC_BLOCK* block, LPSTR buffer, INT size);

// What the TOP/BOTTOM step hands to TopBotDescFillBuf; the texts and arrays
// are read during the call only. The arrays are class-library pointer
// arrays (CPtrArray) of CString objects.
typedef struct tagQZ_TOPBOTDESC_BLOCK {
  LONG verb;                  // 0 SELECT, 1 ADD, 2 KEEP, 3 REMOVE
  LPCSTR topLabel;            // the dimension's label for the top count
  LPCSTR bottomLabel;         // the same for the bottom count
  LPCSTR hierarchyLabel;      // null for none
  LPCSTR topCount;            // as typed; a count of 0 is left out
  LONG topUnit;               // 0 values, 1 percent
  LPCSTR bottomCount;
  LONG bottomUnit;
  LONG optionA;               // ties at the edge kept
  LONG optionB;               // values without data left out
  LPCSTR measureLabel;
  const void* valueLabels;      // the fixed values of the other dimensions
  const void* dimensionLabels;  // those dimensions, in the same order
  LONG allLevels;             // 1: every level
  const void* selectedLevels; // the chosen levels' labels; null for none
} QZ_TOPBOTDESC_BLOCK;

// Describes the TOP/BOTTOM step in one line ("Select the top 5 Product
// values by Sales with Time = 2023, Region = North") into the buffer, cut to
// fit. Nonzero on success; 0 for a null block, buffer or label, a size below
// 1, a verb outside 0-3, a unit outside 0-1, or no count above 0.
QZSELLNG_API BOOL TopBotDescFillBuf(const QZ_TOPBOTDESC_BLOCK* block, LPSTR buffer, INT size);
// ---- ATTRIBUTE, FAMILY and LEVEL -------------------------------------------
// The lists in these blocks are class-library pointer arrays (CPtrArray)
// whose elements point to CString texts; null stands for no list. Texts
// and lists are read during the call only. Each function describes its step
// in one line into the buffer of `size` bytes, cut to fit at a character
// boundary, and answers nonzero on success; 0 for a null block, buffer or
// dimension label, a size below 1 or a verb outside 0-3.

typedef struct tagQZ_ATTRDESC_BLOCK {
  LONG verb;
  LPCSTR longLabel;          // the dimension's long label
  LPCSTR attributeLabel;
  LPCSTR hierarchyLabel;     // null for none
  const void* chosenValues;  // labels or names of the chosen attribute values
  LONG allLevels;            // 1: the all-levels row is chosen
  const void* selectedLevels;
} QZ_ATTRDESC_BLOCK;
// "Select Product values whose Colour is Red or Black on level Item in
// Standard".
QZSELLNG_API BOOL AttributeDescFillBuf(const QZ_ATTRDESC_BLOCK* block, LPSTR buffer, INT size);

typedef struct tagQZ_FAMILYDESC_BLOCK {
  LONG hasLevels;            // first: the rows are levels, not relations
  LONG verb;
  LPCSTR shortLabel;         // the dimension's short label
  LPCSTR hierarchyLabel;     // null for none
  LPCSTR valueLabel;
  LONG allRow;               // 1: the all row is chosen
  const void* chosenRows;    // texts of the chosen rows
} QZ_FAMILYDESC_BLOCK;
// "Select Prod values: Parent, Children of Bicycles in Standard".
QZSELLNG_API BOOL FamilyDescFillBuf(const QZ_FAMILYDESC_BLOCK* block, LPSTR buffer, INT size);

typedef struct tagQZ_LEVELDESC_BLOCK {
  LONG verb;
  LPCSTR longLabel;
  LPCSTR hierarchyLabel;     // null for none
  LONG allLevels;
  const void* selectedLevels;
} QZ_LEVELDESC_BLOCK;
// "Select Product values on levels Category, Item in Standard".
QZSELLNG_API BOOL LevelDescFillBuf(const QZ_LEVELDESC_BLOCK* block, LPSTR buffer, INT size);
// ---- MATCH, RANGE and SAVED steps ----------------------------------------
// Each fills the buffer of `size` bytes with one line, cut to fit at a
// character boundary, and answers nonzero; 0 for a null block or buffer, a
// size below 1, a verb outside 0-3, a kind outside its range or a missing
// text the description needs. Texts are read during the call only.

// What the MATCH step hands to MatchDescFillBuf.
typedef struct tagQZ_MATCHDESC_BLOCK {
  LONG verb;              // 0 SELECT, 1 ADD, 2 KEEP, 3 REMOVE
  LONG kind;              // 0 contains, 1 starts with, 2 ends with, 3 equals
  LPCSTR longLabel;       // the dimension's long label
  LPCSTR hierarchyLabel;  // null for none
  LPCSTR text;            // the text matched
  LONG option;            // 1: ASCII case is ignored
  LONG labelKind;         // 1 short labels, 2 value names, else long labels
  LONG allLevels;         // the all-levels row is chosen
  const void* levels;     // CPtrArray of CString pointers: the chosen level rows; null for none
} QZ_MATCHDESC_BLOCK;
QZSELLNG_API BOOL MatchDescFillBuf(const QZ_MATCHDESC_BLOCK* block, LPSTR buffer, INT size);

// What the RANGE step hands to RangeDescFillBuf.
typedef struct tagQZ_RANGEDESC_BLOCK {
  LONG verb;
  LPCSTR dimensionLabel;  // short for the latest single value, else long
  LPCSTR hierarchyLabel;  // null for none
  LONG kind;              // 0 latest N, 1 from a start to the last, 2 from a start to an end
  LONG count;             // N
  LPCSTR startLabel;      // null for kind 0
  LPCSTR endLabel;
  LPCSTR levelLabel;
} QZ_RANGEDESC_BLOCK;
QZSELLNG_API BOOL RangeDescFillBuf(const QZ_RANGEDESC_BLOCK* block, LPSTR buffer, INT size);

// What the SAVED step hands to SavedDescFillBuf.
typedef struct tagQZ_SAVEDDESC_BLOCK {
  LONG verb;
  LPCSTR longLabel;
  LPCSTR selectionText;  // the saved selection's description, else its name
} QZ_SAVEDDESC_BLOCK;
QZSELLNG_API BOOL SavedDescFillBuf(const QZ_SAVEDDESC_BLOCK* block, LPSTR buffer, INT size);

#ifdef __cplusplus
}  // extern "C"

namespace qzsellng {

// What a describing function read from its arguments, field by field, as
// texts: the inspection tests use to see what a caller handed over.
struct BlockField {
  std::string name;
  std::string value;
};
struct DecodedBlock {
  std::string function;  // e.g. "MakeLngScript"
  std::vector<BlockField> fields;
  // The value of a field, "" when there is none of that name.
  std::string Field(const std::string& name) const {
    for (const auto& f : fields)
      if (f.name == name) return f.value;
    return "";
  }
};

// The block of the last call of a describing function; false before any.
QZSELLNG_API bool LastBlock(DecodedBlock* out);
QZSELLNG_API void ResetForTests();

}  // namespace qzsellng
#endif
