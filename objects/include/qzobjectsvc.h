// How the object model reaches the services of its library and the
// application of the calling task. Every lookup may answer NULL: the object
// model keeps working (without notifications, errors or undo) when a service
// is missing.
#pragma once

#include "qzinterfaces.h"
#include "qzobjectapp.h"

IQzService* QzObjService();
IQzNameService* QzObjNameService();
IQzLangService* QzObjLangService();
// The calling task's application interface (borrowed), or NULL.
IQzApplication* QzObjApplication();

// Pushes a message for an object through the general service (when there is one).
void QzObjPushObjectError(WORD messageId, IQzObject* object);
void QzObjPushError(WORD messageId, LPCSTR argument);

// Services used while no module object holds any (tests without a started
// library). The module object's fields win when they are set.
void QzObjSetFallbackServices(IQzService* service, IQzNameService* names, IQzLangService* lang);
