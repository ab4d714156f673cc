// The method sets behind the standard type library: the standard methods of
// every object, the application's methods and the project's methods. The table (resource "typelib"
// 1 of qzobsres) gives their signatures; these bindings give its callables.
#pragma once

#include "qzinterfaces.h"
#include "win32.h"

// The bindings of each set, in table order.
const QZMEMBERBINDING* QzStdMethodBindings(UINT* count);
const QZMEMBERBINDING* QzAppMethodBindings(UINT* count);
const QZMEMBERBINDING* QzProjectMethodBindings(UINT* count);

// Registers the table of the loaded qzobsres with both sets' callables,
// unless a type library is already registered for it (a later load of the
// resource library registers again). FALSE when it cannot be registered.
BOOL16 QzRegisterMethodTypeLib();

// GETTYPEINFO of a class whose methods the standard type library describes
// under `guid`: the type information, fetched once into *cache (which
// keeps the reference); the caller borrows it. FALSE and null without it.
BOOL16 QzStdTypeInfo(REFGUID guid, ITypeInfo** cache, ITypeInfo** info);

// The arguments of one call as the table gives them: Self first, then the
// method's own; an omitted optional VARIANT is VT_ERROR.
struct QzMethodCall {
  IQzObject* self;  // borrowed; null when Self is no object
  VARIANT* args;    // the method's own arguments (after Self)
  UINT count;
  VARIANT* result;
};
// Unpacks a call of the table's callable signature; FALSE for a call
// without Self.
bool QzUnpackMethodCall(VARIANT* args, UINT count, VARIANT* result, QzMethodCall* call);

// Argument i of the method's own (a missing VARIANT past the end); the
// IDispatch argument i or null; a VARIANT's value behind VT_BYREF|VT_VARIANT.
VARIANT* QzMethodArg(const QzMethodCall& call, UINT i);
IDispatch* QzMethodDispatchArg(const QzMethodCall& call, UINT i);
const VARIANT* QzVariantValue(const VARIANT* v);
// The object interface behind an IDispatch, borrowed; null for none.
IQzObject* QzObjectOfDispatch(IDispatch* dispatch);

// Results of the methods.
void QzSetShortResult(VARIANT* result, BOOL16 value);
// The object's IDispatch with a reference for the caller; a null IDispatch
// for none.
void QzSetObjectResult(VARIANT* result, IQzObject* object);
