// What the project files share inside the application folder: the
// services, queries, resource ids and the status and error helpers.
#pragma once

#include <string>

#include "qzextifaces.h"
#include "qzobjhelp.h"
#include "qzobjdll.h"
#include "qzproject.h"
#include "qzref.h"

// Resources of the projects.
enum : WORD {
  QZPRJSTR_PROJECTTITLE = 1700,   // replaces string 1014 at the start of a default file title
  QZPRJSTR_BRIEFINGTITLE = 1701,  // replaces string 1020
  QZPRJSTR_NEWNAME = 4007,        // object-name dialog title
  QZPRJSTR_OPENFILTER = 4500,
  QZPRJSTR_OPENFILE = 4501,
  QZPRJSTR_SAVEFILTER = 4502,
  QZPRJSTR_SAVEBRIEFINGFILTER = 4503,
  QZPRJMSG_READONLYRETRY = 5100,  // the file is held by others: open it read-only?
  QZPRJMSG_SAVECHANGES = 5101,
  QZPRJMSG_PAGETOBRIEFING = 5102,
  QZPRJMSG_ALREADYOPEN = 5103,
  QZPRJMSG_SAVEREADONLY = 5105,
  QZPRJSTR_OPENTITLE = 5106,
  QZPRJMSG_SAVEASTITLE = 5107,
  QZPRJSTR_OPENING = 5110,
  QZPRJSTR_OPENED = 5111,
  QZPRJSTR_SAVING = 5112,
  QZPRJSTR_SAVED = 5113,
  QZPRJMSG_PATHOPEN = 5115,
  QZPRJMSG_NOBANG = 5121,
  QZPRJMSG_RUNONLY = 5122,
  QZPRJMSG_OLDLAYOUT = 5123,
  QZPRJMSG_MAKEDIRECTORY = 5126,
  QZPRJMSG_CANTMAKEDIRECTORY = 5127,
  QZPRJSTR_OLDFORMAT = 5131,
  QZPRJSTR_OLDFORMAT2 = 5132,
  QZPRJDLG_DEVELOPERNEW = 6300,
  QZPRJCTL_NAME = 6101,
  QZPRJCTL_TEXT = 6102,
  QZPRJCTL_TYPE = 6301,
  QZPRJRES_BITMAP = 6700,
  QZPRJRES_BITMAPOTHER = 6701,
  QZPRJMSG_NEWFAILED = 7001,
  QZPRJMSG_OPENFAILED = 7002,
  QZPRJMSG_SAVEFAILED = 7003,
  QZPRJMSG_CANTRETURN = 7018,
  QZPRJMSG_LOADERRORS = 7022,
  QZPRJMSG_NOTHINGTORUN = 7027,
  QZPRJMSG_ONEBRIEFING = 7029,
  QZPRJMSG_ALREADYOPENED = 7034,
  QZPRJHELP_OPEN = 3001,
  QZPRJHELP_SAVEAS = 3002,
  QZPRJHELP_DEVELOPERNEW = 3060,
};

inline IQzService* QzPrjService() { return CQZOBJECTDLL::SERVICES().service; }

template <class I>
QzRef<I> QzPrjQuery(IUnknown* object, REFIID iid) {
  QzRef<I> out;
  if (object && (object->QueryInterface(iid, out.PutVoid()) != S_OK || !out)) out.Reset();
  return out;
}
template <class I>
QzRef<I> QzPrjQuery(IQzObject* object, REFIID iid) {
  return QzPrjQuery<I>(static_cast<IUnknown*>(object), iid);
}

// A resource string of the services as text ("" when it is missing).
std::string QzPrjString(WORD id);
// A resource string formatted with one argument.
std::string QzPrjStringArg(WORD id, const char* argument);
// The module-editing interface of the code-module class, or none.
QzRef<IQzCodeModuleEditor> QzPrjCodeModuleEditor();

// The application's input and global advise, switched off for the length
// of a file operation: each is switched on again only when this switched it
// off, so the application's counts stay balanced on every path; whatever is
// still off goes on at the end.
class QzPrjSwitches {
 public:
  QzPrjSwitches() : app_(QzHelperApplication()) {}
  ~QzPrjSwitches() {
    InputOn();
    AdviseOn();
  }
  void InputOff() {
    if (!input_ && app_ && app_->ENABLEINPUT(FALSE)) input_ = true;
  }
  void InputOn() {
    if (input_ && app_) app_->ENABLEINPUT(TRUE);
    input_ = false;
  }
  void AdviseOff() {
    if (!advise_ && app_ && app_->ENABLEGLOBALADVISE(FALSE)) advise_ = true;
  }
  void AdviseOn() {
    if (advise_ && app_) app_->ENABLEGLOBALADVISE(TRUE);
    advise_ = false;
  }
  IQzApplication* app() const { return app_; }

  QzPrjSwitches(const QzPrjSwitches&) = delete;
  QzPrjSwitches& operator=(const QzPrjSwitches&) = delete;

 private:
  IQzApplication* app_;
  bool input_ = false;
  bool advise_ = false;
};

// The main window's status line: a string with the path, or cleared.
void QzPrjStatus(WORD id, const std::string& path);
void QzPrjClearStatus();
// A message box of a string with one argument.
int QzPrjAsk(WORD id, const std::string& argument, UINT style);

// Runs the project file dialog host-modally: 1 with the chosen path, 2 when
// cancelled, another answer when it could not run.
INT_PTR QzRunProjectFileDialog(BOOL open, const char* extension, const std::string& file, DWORD ofnFlags,
                               const std::string& filter, const std::string& title, DWORD helpId,
                               std::string* chosen);
