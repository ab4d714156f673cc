// The general service of the object services: the factories of the
// handlers every object aggregates, resource strings and images, the
// object-name and text-property dialogs, font properties, error pushes and
// their display, the resource check, the deletion guard and the web export.
#pragma once

#include <string>

#include "qzinterfaces.h"
#include "qzproptext.h"

class CQZSERVICE : public IQzService {
 public:
  CQZSERVICE();
  virtual ~CQZSERVICE();

  QZ_OVERRIDE_OPS(IQzService)

  ULONG refCount() const { return m_cRef; }

  CQZSERVICE(const CQZSERVICE&) = delete;
  CQZSERVICE& operator=(const CQZSERVICE&) = delete;

 private:
  ULONG m_cRef;
  IUnknown* m_outer;
  char m_stringBuffer[256];
  char m_argBuffer[256];
  std::string m_popupChoice;  // POPUPLIST's chosen text, until its next call
  // Property text and data exchange; its preloaded strings are read on
  // first use, once the resource library is there.
  CQzPropText& PropText();
  CQzPropText m_propText;
  bool m_propTextLoaded = false;
  // A text as it is, or a string id's text; a copy ("" for none).
  std::string TextOrString(QzNameOrId text);
  // Empties the stock member tables (at the last release).
  // Web export: 0 not yet checked, 1 checked and off, 3 checked and on.
  WORD m_webState = 0;
};

// Web states of WEBENABLE.
enum : WORD { QZWEB_UNCHECKED = 0, QZWEB_CHECKED = 1, QZWEB_ON = 2 };

// Strings and resources the service uses.
enum : WORD {
  QZSTR_WEBSECTION = 2100,     // INI section of the web export
  QZSTR_WEBKEY = 2101,         // its key: the file that must open as a compound file
  QZSTR_NEWOBJECTTITLE = 4007, // object-name dialog title: "%V1" the built-in parent's name
  QZSTR_TEXTPROPTITLE = 4008,  // text-property dialog caption: member name, object name
  QZSTR_NODISPLAY = 5108,      // the error stack cannot be shown
  QZSTR_TYPENAMES = 6800,      // 6800 + VARIANT type: the type's name
  QZSTR_LASTTYPENAME = 6823,
  QZDLG_OBJECTNAME = 6100,
  QZDLG_TEXTPROPERTY = 6200,
  QZHELP_OBJECTNAME = 3009,
  QZHELP_TEXTPROPERTY = 3018,
};

// The stock method the web export adds.
inline constexpr LONG QZID_EXPORTTOWEB = 0x31000018;

// The creator: makes the one service on its first call and adds a reference
// for the caller on every call.
BOOL16 QzGetGeneralService(IQzService** out);

// The library-wide deletion-disable count (raised and lowered by the
// application's ENABLEDELETIONS); deletions are allowed while it is 0.
void QzEnableDeletions(BOOL16 enable);
WORD QzDeletionDisableCount();

// The free memory and free system resources the resource check compares
// with the application's limits. Nothing measures them here: by default
// they are unlimited, so the check passes; tests lower them. The call also
// forgets the cached limits, so they are read again.
void QzSetFreeResources(DWORD freeKilobytes, WORD freePercent);

// Tests: the resource library the service reads its strings, images and
// dialogs from in place of qzobsres (set false: qzobsres again).
void QzSetServiceResourcesForTests(HINSTANCE library, bool set = true);
