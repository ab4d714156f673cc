// The data-manager libraries: the selector's handle-based view of the
// database engine (qzdb).
//
//   qzbdm    objects, heaps, texts, handle lists, input capture, the handle table
//   qzedm    dimensions, variables, index lists
//   qzddm    selections
//   qzxdm    transmissions and data files
//   qzdmwrap script selections, value names and labels, limit commands
//
// Every object is a 32-bit handle from one table: never 0, never below
// 0x01000000, the kind in its high byte, and a handle is not given out again
// until some 16 million others of its kind have been made. Destroy and insert
// functions answer 0 for success; creating functions answer the new handle or
// 0; counts and positions are 32-bit signed and negative on failure. Value
// numbers passed in count from 1, positions in index lists from 0. Texts that
// come back from qzdmwrap are BSTRs the caller frees with SysFreeString.
//
// Ownership: a database handle owns its task handles and every registered
// object (dimensions, variables, data files and their name lines); a task
// owns the heaps, texts, transmissions, selections and index lists made for
// it; a heap owns what is made in it. Destroying an owner destroys what it
// owns. Registered objects are shared (the same name gives the same handle)
// and live as long as their database handle; DM_ObjDestroy refuses them, as
// it refuses database and task handles, which only their maker releases.
#pragma once

#include "win32.h"

#ifdef __cplusplus
#include <memory>
#include <string>
#include <utility>
#include <vector>
#endif

#define QZDM_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef DWORD DMHANDLE;

// Input-capture states of DM_TaskCaptureInput; no state is 0, so a previous
// state can always be told from a failure.
#define DM_CAPTURE_ON 1
#define DM_CAPTURE_OFF 2

// DM_IndexListCreate: the list holds each position once (an insertion of a
// position already listed is refused).
#define DM_IL_DISTINCT 0x8000

// DMMakeSLLimit: the longest command it makes, in bytes.
#define DM_MAX_LIMIT_TEXT 65534

// qzbdm ----------------------------------------------------------------------
QZDM_API BOOL DM_IsObj(DMHANDLE handle);
// Destroys an index list, selection, text, text line, transmission, heap or
// handle list (and what it owns).
QZDM_API SHORT DM_ObjDestroy(DMHANDLE handle);
// A copy of an index list, selection, text or text line, owned by `owner` (a
// task or heap of the same database).
QZDM_API DMHANDLE DM_ObjCopy(DMHANDLE object, DMHANDLE owner);
// The handle that owns the object (a task or heap for what was made, the
// database handle for a task or a registered object); 0 for a database
// handle and for no live object.
QZDM_API DMHANDLE DM_ObjGetOwner(DMHANDLE object);
QZDM_API DMHANDLE DM_HeapCreate(DMHANDLE task, DWORD flags);
QZDM_API SHORT DM_HeapDestroy(DMHANDLE heap, DWORD flags);
// Sets the task's capture state (DM_CAPTURE_ON, DM_CAPTURE_OFF; 0 is taken
// as off) and answers the previous one; 0 only on failure.
QZDM_API INT DM_TaskCaptureInput(DMHANDLE task, INT state);
QZDM_API DMHANDLE DM_TextCreate(LPCSTR text, DWORD reserved1, DWORD reserved2, DMHANDLE task);
QZDM_API DMHANDLE DM_TextLineCreate(LPCSTR text, DWORD reserved1, DWORD reserved2, DMHANDLE task);
QZDM_API SHORT DM_TextDestroy(DMHANDLE text);
// Bytes of the buffer that holds the text line, terminator included; 0 on
// failure and for a text that needs more than 65,535 bytes.
QZDM_API WORD DM_TextLineGetLength(DMHANDLE line);
// Copies the text line into the buffer, at most `length` bytes with the
// terminator; answers 0 when all of it fitted, nonzero when it was cut or
// refused.
QZDM_API INT DM_TextLineExtractStr(DMHANDLE line, LPSTR buffer, WORD length);
QZDM_API LONG DM_HandleListGetCount(DMHANDLE list);
QZDM_API DMHANDLE DM_HandleListGetNth(DMHANDLE list, LONG index);
QZDM_API SHORT DM_HandleListDestroy(DMHANDLE list);

// qzedm ----------------------------------------------------------------------
QZDM_API DMHANDLE DM_DimRegister(DMHANDLE database, LPCSTR name, DWORD flags);
// Element type of the dimension's values: 3 for text; 0 on failure.
QZDM_API INT DM_DimGetElType(DMHANDLE dimension);
// Number of values of the dimension (all of them, whatever the status);
// negative on failure.
QZDM_API LONG DM_DimGetCount(DMHANDLE dimension);
// Position of the value named by the text; with flags 0 the text is in the
// command language's literal form (\\ and \' escaped), otherwise plain.
QZDM_API LONG DM_DimElLookup(DMHANDLE dimension, DMHANDLE text, DWORD flags);
// A variable (a measure, a label variable or a relation) for one name; a
// handle list of variables for a text of several names, one per line.
QZDM_API DMHANDLE DM_VarRegister(DMHANDLE database, LPCSTR names, DWORD flags);
QZDM_API BOOL DM_IsVar(DMHANDLE handle);
QZDM_API DMHANDLE DM_VarGetDF(DMHANDLE variable);
QZDM_API BOOL DM_IsIndexList(DMHANDLE handle);
QZDM_API LONG DM_IndexListGetCount(DMHANDLE list);
QZDM_API LONG DM_IndexListGetNth(DMHANDLE list, LONG index);
QZDM_API DMHANDLE DM_IndexListGetDim(DMHANDLE list);
QZDM_API DMHANDLE DM_IndexListCreate(DMHANDLE dimension, DWORD flags, DMHANDLE owner);
// Inserts a position before element `place` (0 the front, -1 or the count
// the end).
QZDM_API LONG DM_IndexListInsert(DMHANDLE list, LONG place, LONG position);
// `count` elements from `first` (-1: to the end) into a new list.
QZDM_API DMHANDLE DM_IndexListExtract(DMHANDLE list, LONG first, LONG count, DMHANDLE owner);
// Element number of `position` among `count` elements from `first` (-1: to
// the end); negative when it is not there.
QZDM_API LONG DM_IndexListLookup(DMHANDLE list, LONG first, LONG count, LONG position, DWORD flags);
QZDM_API LONG DM_IndexListDelete(DMHANDLE list, LONG first, LONG count);

// qzddm ----------------------------------------------------------------------
// A selection of exactly the listed values (copied from the list).
QZDM_API DMHANDLE DM_SelCreate(DMHANDLE dimension, DWORD reserved1, DWORD reserved2, DMHANDLE list,
                               DWORD reserved3, DWORD reserved4, DMHANDLE task);
QZDM_API BOOL DM_IsSel(DMHANDLE handle);
QZDM_API SHORT DM_SelDestroy(DMHANDLE selection, DWORD flags);

// qzxdm ----------------------------------------------------------------------
// Runs the text on the task's statuses (the XMIT channel of the engine); the
// transmission exists only when the text succeeded.
QZDM_API DMHANDLE DM_XmitCreate(DMHANDLE database, DMHANDLE text, DWORD reserved, DMHANDLE task);
QZDM_API SHORT DM_XmitDestroy(DMHANDLE transmission);
// The data file's path name as a text line owned by the data file.
QZDM_API DMHANDLE DM_DFGetName(DMHANDLE dataFile);

// qzdmwrap (exported as _Name@bytes through the loader's name mapping) -------
QZDM_API DMHANDLE DMCreateScriptSel(LPCSTR script, LPCSTR dimension, DMHANDLE task);
// Runs `first` (a command text, may be 0 or empty) and then the selection's
// script on a scratch copy of the task's statuses, then `second` when given,
// and answers the final status of the selection's dimension as a new index
// list of the task. A list selection answers a copy of its list.
QZDM_API DMHANDLE DMRunSelection(DMHANDLE selection, LPCSTR first, LPCSTR second);
QZDM_API DMHANDLE DMGethDim(LPCSTR name, DMHANDLE task);
QZDM_API BSTR DMGetSVN(DMHANDLE dimension, LONG valueNumber);
QZDM_API BOOL DMGetSVNList(DMHANDLE dimension, DMHANDLE list, BSTR* names);
// The variable's value for one value of a dimension: a label (the value's
// name when it has none) or, for a relation, the related value's name. The
// places hold the dimension (0: the variable's own) and the value number
// from 1 (0: the first); with flag 0 the ones used are written back.
QZDM_API BSTR DMVectorGetVal(DMHANDLE variable, DMHANDLE* dimension, LONG* valueNumber, INT flag);
// The same for every value of the list; `count` receives the number of
// texts, `missing` the number of values that had no label.
QZDM_API BOOL DMVectorGetList(DMHANDLE variable, DMHANDLE list, LONG* count, LONG* missing, BSTR* texts,
                              DWORD flags);
// "LIMIT <dim> TO|ADD|KEEP|REMOVE '<v1>' '<v2>' ..." for action 0-3. Past
// DM_MAX_LIMIT_TEXT bytes the flag is set and no text is answered. An empty
// list gives the command with the same effect on ALL.
QZDM_API BSTR DMMakeSLLimit(DMHANDLE list, INT action, BOOL* overLong);

#ifdef __cplusplus
}  // extern "C"

namespace qzdb {
class Database;
class Task;
}  // namespace qzdb

namespace qzdm {

// The database handle of a database for the current platform task: made on
// the first call, the same handle again while it lives. 0 on failure.
QZDM_API DMHANDLE DatabaseHandle(const std::shared_ptr<qzdb::Database>& database);
// The task handle of a task of that database, owned by the database handle:
// made on the first call, the same handle again while it lives.
QZDM_API DMHANDLE TaskHandle(DMHANDLE database, const std::shared_ptr<qzdb::Task>& task);
// Ends a database or task handle and every object it owns.
QZDM_API bool ReleaseHandle(DMHANDLE handle);
QZDM_API std::shared_ptr<qzdb::Database> DatabaseOf(DMHANDLE database);
QZDM_API std::shared_ptr<qzdb::Task> TaskOf(DMHANDLE task);

// Test support ------------------------------------------------------------------
// Kind names: Database, Task, Heap, Text, TextLine, Dimension, Variable,
// IndexList, Selection, Transmission, DataFile, HandleList.
QZDM_API const char* KindName(DMHANDLE handle);  // "" for no live object
// Live handles of a kind (nullptr: of every kind).
QZDM_API int LiveCount(const char* kind);
QZDM_API std::vector<std::pair<DMHANDLE, std::string>> LiveHandles();
// Live handles other than database and task handles and the registered
// objects they own: what a caller must have destroyed.
QZDM_API int LiveTransientCount();
QZDM_API INT CaptureState(DMHANDLE task);  // 0 for no task
// Destroys every handle.
QZDM_API void ResetForTests();

}  // namespace qzdm
#endif
