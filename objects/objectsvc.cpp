// The object model's way to its library's services: the module object's
// fields, else the services a test has put in place.
#include "qzobjectsvc.h"

#include "qzobjdll.h"

namespace {
IQzService* g_service = nullptr;
IQzNameService* g_names = nullptr;
IQzLangService* g_lang = nullptr;
}  // namespace

void QzObjSetFallbackServices(IQzService* service, IQzNameService* names, IQzLangService* lang) {
  g_service = service;
  g_names = names;
  g_lang = lang;
}

IQzService* QzObjService() {
  CQZOBJECTDLL* module = QzGetModule();
  if (module && module->m_pService) return module->m_pService;
  return g_service;
}

IQzNameService* QzObjNameService() {
  CQZOBJECTDLL* module = QzGetModule();
  if (module && module->m_pNameService) return module->m_pNameService;
  return g_names;
}

IQzLangService* QzObjLangService() {
  CQZOBJECTDLL* module = QzGetModule();
  if (module && module->m_pLangService) return module->m_pLangService;
  return g_lang;
}

IQzApplication* QzObjApplication() {
  IQzNameService* names = QzObjNameService();
  IQzApplication* app = nullptr;
  if (!names || !names->GETAPPINTERFACE(&app)) return nullptr;
  return app;
}

void QzObjPushObjectError(WORD messageId, IQzObject* object) {
  if (IQzService* service = QzObjService()) service->PUSHOBJECTERROR(QzNameOrId(messageId), object);
}

void QzObjPushError(WORD messageId, LPCSTR argument) {
  if (IQzService* service = QzObjService()) service->PUSHERROR(messageId, argument);
}
