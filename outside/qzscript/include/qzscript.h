// The scripting-language stand-in (libqzscript.so): a component library with
// the code-module class 1040 and the action class 1068. A code module runs
// the handler table held in its text property 0x20000001; an action runs
// the steps held in its text property 0x20000001 when its method 0x21000001
// is called (qzscripttable.h gives the text form).
//
// Every call the object services make into the stand-in is recorded as one
// line of text, for tests and the demo host:
//   procedure OBJECT.MEMBER(ARG, ...) = RESULT   (IQzCodeModule RUNPROCEDURE)
//   action OBJECT.&h21000001(ARG, ...) = RESULT  (the action's run method)
//   arguments ACTION(ARG, ...)                   (IQzAction SETARGUMENTS)
//   prepare MODULE                               (IQzCodeModule PREPARESAVE)
//   edit MODULE OBJECT.MEMBER                    (IQzCodeModule EDITCODE)
//   inspect ACTION                               (the steps' editor)
//   build OBJECT FLAGS                           (IQzCodeModuleEditor BUILDCODE)
//   loaded PROJECT                               (IQzCodeModuleEditor PROJECTLOADED)
// MEMBER is the member's name, or &hHEX when it has none; an argument is
// TYPE:VALUE in source order (I2:5, I4:5, BOOL:-1, BSTR:"x", UNKNOWN:Name,
// DISPATCH:Name, BYREF I4:0, ...); RESULT is the result in the same form,
// or FAILED.
#pragma once

#include "win32.h"
#include "qzinterfaces.h"

#ifdef __cplusplus
extern "C" {
#endif

// Property of both classes that holds the text; the action's run method.
#define QZSCRIPT_TEXT 0x20000001
#define QZSCRIPT_RUN 0x21000001

// What a test runs in place of the table for one (object name, member id):
// params as the stand-in received them (source order: the object, for
// events the raising object, then the caller's arguments).
typedef HRESULT (*QzScriptCallback)(void* context, IQzObject* object, LONG member, DISPPARAMS* params,
                                    VARIANT* result);

int QzScriptCallCount(void);
// The i-th record (from 0), or NULL.
const char* QzScriptCall(int i);
void QzScriptClearCalls(void);
// A NULL callback removes the one registered.
void QzScriptSetCallback(const char* objectName, LONG member, QzScriptCallback callback, void* context);
// Forgets records and callbacks.
void QzScriptResetForTests(void);

#ifdef __cplusplus
}
#endif
