// The error stack shared by every library of the process.
//
// Each pushed record names its message (a text, or a string id of a resource
// library), the module it came from, a location code, a value and two class
// words. The stack is shown through a display hook; until one is set, a
// display is only recorded, so tests can see what would have been shown.
#pragma once

#include "win32.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EH_MAX_TEXT 256

typedef struct tagEH_RECORD {
  HINSTANCE instance;            // library holding the message string; 0 for a text
  WORD messageId;                // string id when the message was given as an id
  char message[EH_MAX_TEXT];     // the text when the message was given as a text
  char module[EH_MAX_TEXT];      // module text ("" when none was given)
  WORD code;                     // location code of the call site (or message number)
  WORD value;
  WORD class1;
  WORD class2;                   // the level of the record
} EH_RECORD;

// Starts (or nests) the error stack; answers 0, or -1 on failure.
int EH_Initialize(void);
// Ends one EH_Initialize; the last one empties the stack.
int EH_Terminate(void);

// Pushes one record. `message` is a text, or MAKEINTRESOURCE(id) when it is a
// string id of `instance`. Texts are copied (and cut to EH_MAX_TEXT - 1
// characters). Answers 0, or -1 when the record could not be kept.
int EH_StackPush(HINSTANCE instance, LPCSTR message, LPCSTR module, WORD code, WORD value, WORD class1,
                 WORD class2);
// Number of pending records.
int EH_GetNumErrors(void);
// Empties the stack.
int EH_StackReset(void);
// The level of the stack: the highest second class word of the pending
// records, 0 when empty. Answers 0, or -1 when `level` is null.
int EH_GetStatus(WORD* level);

// Shows the pending records, oldest first, over the owner window. The stack
// is not emptied (the caller resets it). Answers the display hook's result,
// -1 when it cannot show.
int EH_StackDisplay(HWND owner, UINT reserved1, UINT reserved2, UINT reserved3, UINT mode);

// The display hook: shows `count` records and answers 0, or -1 when it cannot.
typedef int (*EH_DISPLAYHOOK)(HWND owner, const EH_RECORD* records, UINT count, UINT mode, void* context);
// Installs a hook (nullptr restores the recording default); answers the old one.
EH_DISPLAYHOOK EH_SetDisplayHook(EH_DISPLAYHOOK hook, void* context);

// Inspection for tests ------------------------------------------------------
// Copies the pending record at `index` (0 is the oldest); FALSE past the end.
BOOL QzEhGetRecord(UINT index, EH_RECORD* out);
// Displays made through the default hook since the last reset, and the
// records each one showed.
UINT QzEhDisplayCount(void);
UINT QzEhDisplayedRecordCount(UINT display);
BOOL QzEhGetDisplayedRecord(UINT display, UINT index, EH_RECORD* out);
// Current nesting of EH_Initialize.
int QzEhInitCount(void);
// Empties the stack and the display log, restores the default hook and the
// nesting count.
void QzEhResetForTests(void);

#ifdef __cplusplus
}
#endif
