// The printing engine: PRINT walks a briefing, a project, a page or one
// object over printer pages; PREPAREPRINTING maps an object onto the
// printable part of the sheet; the abort procedure keeps the job's
// messages flowing and stops it once printing is cancelled.
#include <algorithm>
#include <cstring>
#include <string>

#include "printdlg.h"
#include "qzcollectioniface.h"
#include "qzmemberdata.h"
#include "qzextifaces.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "qzref.h"
#include "qzstddlg.h"
#include "qzunits.h"

namespace qzprint {

// The text is copied into a string, and any failure gives an empty one, so callers can use the
// result without testing for null.
std::string NameOf(IQzObject* object, QZNAMETYPE kind) {
  LPSTR name = nullptr;
  if (!object || !object->GETNAME(kind, &name) || !name) return std::string();
  return name;
}

bool IsA(IQzObject* object, WORD classId) { return object && ISDERIVEDFROM(object, QzNameOrId(classId)); }

// The pointer comes straight from the container's member record and no reference is taken here, so
// callers must not release it. Null means a bad index, a missing container or an empty slot.
IQzObject* Content(IQzObject* container, WORD index) {
  tagQZMEMBER* m = nullptr;
  if (!container || !container->ITEMGET(QZKIND_CONTENT, index, &m) || !m) return nullptr;
  return m->content.pObject;
}

WORD ContentCount(IQzObject* container) { return container ? container->ITEMGETCOUNT(QZKIND_CONTENT) : 0; }

void SetCancelled(CQZAPPLICATION& app, BOOL16 value) { SETPROPBOOLVAL(&app, QZAPPID_PRINTCANCELLED, value); }
// The cancelled state lives in a property of the application. That is how the progress window, the
// abort procedure and the loops of a job share it without knowing each other. A missing
// application or property counts as not cancelled.
bool Cancelled(IQzObject* app) {
  BOOL16 value = FALSE;
  return app && GETPROPBOOLVAL(app, QZAPPID_PRINTCANCELLED, &value) && value;
}

// The active project of the application (collection 1015), borrowed.
IQzObject* ActiveProject(CQZAPPLICATION& app) {
  IQzObject* project = nullptr;
  IQzApplication* iface = app.AppInterface();
  if (!iface || !iface->GETACTIVEITEM(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), &project)) return nullptr;
  return project;
}

}  // namespace qzprint

using namespace qzprint;

namespace {

constexpr WORD kClassViewSite = 1024;
constexpr DWORD kPrintDialogHelp = 3008;
constexpr QzMemberId kRunRect{0x30000130};
constexpr QzMemberId kDesignRect{0x30000110};
constexpr QzMemberId kScaleMode{0x28000070};

WORD ScopeOf(IQzObject* object) {
  if (IsA(object, kClassProject)) return QZPRINT_SCOPE_PROJECT;
  if (IsA(object, kClassBriefing)) return QZPRINT_SCOPE_BRIEFING;
  if (IsA(object, kClassPage)) return QZPRINT_SCOPE_PAGE;
  return QZPRINT_SCOPE_OBJECT;
}

// One print job: its dialog, request, progress and copies.
struct Job {
  CQZAPPLICATION& app;
  CQzAppPrintDialog& dialog;
  tagQZPRINTCONTEXT request{};
  CQzPrintProgress* progress = nullptr;
  WORD copies = 1;
  bool collate = true;
  HDC dc = 0;
  bool failed = false;  // a PRINT, StartPage or EndPage failed

  // Each loop below tests this before it starts another sheet, so after a failure or a cancel the
  // current sheet is closed and no new one begins.
  bool Stopped() const { return failed || Cancelled(&app); }

  // One sheet: StartPage, the object's PRINT, EndPage. A failed StartPage
  // cancels the job and fails it.
  void Sheet(IQzObject* object) {
    if (StartPage(dc) <= 0) {
      SetCancelled(app, TRUE);
      failed = true;
      return;
    }
    BOOL16 printed = object->PRINT(&request);
    // The page is ended even when the object failed to print, because a page that was started must
    // be closed before the document can end. Unlike a failed StartPage, a failure here does not
    // mark the job as cancelled.
    int ended = EndPage(dc);
    if (!printed || ended <= 0) failed = true;
  }

  // The sheets of a briefing's contents from index `from` up to `to`.
  void BriefingPages(IQzObject* briefing, WORD from, WORD to) {
    request.flags |= QZPRINT_ONEPAGE;
    // Collated copies repeat the whole run and others repeat each sheet. Three copies of two pages
    // come out as 1 2 1 2 1 2 with passes = 3 and each = 1, or as 1 1 1 2 2 2 with passes = 1 and
    // each = 3. Project and Object use the same split.
    WORD passes = collate ? copies : WORD(1), each = collate ? WORD(1) : copies;
    bool centred = false;
    for (WORD pass = 0; pass < passes && !Stopped(); ++pass)
      for (WORD i = from; i < to && !Stopped(); ++i) {
        IQzObject* page = Content(briefing, i);
        if (!page) continue;
        if (progress) {
          progress->ShowPage(WORD(i + 1), to, briefing);
          if (!centred) progress->Centre(), centred = true;
        }
        for (WORD c = 0; c < each && !Stopped(); ++c) Sheet(page);
      }
  }

  void Briefing(IQzObject* briefing) {
    WORD count = ContentCount(briefing);
    WORD from = 0, to = count;
    if (dialog.m_pd.Flags & PD_PAGENUMS) {
      // The dialog counts pages from 1 and the contents from 0, with `to` exclusive. Pages 3 to 5
      // become from = 2 and to = 5, which prints indexes 2, 3 and 4. A zero leaves that end open,
      // and a last page beyond the contents is cut to their count.
      from = dialog.m_pd.nFromPage ? WORD(dialog.m_pd.nFromPage - 1) : 0;
      if (dialog.m_pd.nToPage) to = std::min<WORD>(dialog.m_pd.nToPage, count);
    }
    BriefingPages(briefing, from, to);
  }

  void Project(IQzObject* project) {
    WORD n = ContentCount(project);
    WORD passes = collate ? copies : WORD(1), each = collate ? WORD(1) : copies;
    for (WORD pass = 0; pass < passes && !Stopped(); ++pass)
      for (WORD k = 0; k < n && !Stopped(); ++k) {
        IQzObject* content = Content(project, k);
        if (!content) continue;
        if (IsA(content, kClassBriefing)) {
          // its pages once per pass; within it copies follow the same rule
          WORD saved = copies;
          // When collated, the outer passes already repeat the project, so a briefing inside must
          // print once per pass or two copies would become four. Otherwise it keeps the count and
          // repeats each of its pages. The loop's own passes and each were fixed earlier, so this
          // change does not touch them.
          if (collate) copies = 1;
          BriefingPages(content, 0, ContentCount(content));
          copies = saved;
          continue;
        }
        request.flags |= QZPRINT_ONEPAGE;
        if (progress) progress->ShowPage(WORD(k + 1), n, project);
        for (WORD c = 0; c < each && !Stopped(); ++c) Sheet(content);
      }
  }

  void Page(IQzObject* page) {
    IQzObject* container = nullptr;
    if (progress) {
      if (page->GETCONTAINER(&container) && container)
        progress->ShowPageOf(page, container);
      else
        progress->ShowPage(1, 1, page);
    }
    // With a single sheet, collated and uncollated copies come out the same, so the setting is not
    // consulted.
    for (WORD c = 0; c < copies && !Stopped(); ++c) {
      request.flags |= QZPRINT_ONEPAGE;
      Sheet(page);
    }
  }

  void Object(IQzObject* object) {
    QzRef<IQzControl> control;
    // The control interface is needed for the page count, so an object without one fails the job
    // before any sheet is started.
    if (object->QUERYINTERFACE(IID_IQzControl, control.PutVoid()) != S_OK || !control) {
      failed = true;
      return;
    }
    LONG n = 1;
    if (dialog.m_pages == QZPRINT_ONE)
      request.flags |= QZPRINT_ONEPAGE;
    else
      n = std::max<LONG>(1, control->GETPRINTPAGECOUNT(0, 0));
    IQzObject* container = nullptr;
    bool contained = object->GETCONTAINER(&container) && container;
    if (progress) {
      if (n > 1 || !contained)
        progress->ShowPage(1, WORD(std::min<LONG>(n, 0xFFFF)), object);
      else
        progress->ShowPageOf(object, container);
      progress->Centre();
    }
    // The object serves as its own sheet here, so its corner lands at the corner of the printable
    // area. This runs once before the first page, and all the sheets share the rectangle it stores
    // in the request.
    QzAppPreparePrinting(*app.Interface(), object, object, &request);
    WORD passes = collate ? copies : WORD(1), each = collate ? WORD(1) : copies;
    // The three flags that vary from sheet to sheet are removed from the base set, so that a value
    // from one sheet cannot linger on the next.
    const DWORD kept = request.flags & ~(QZPRINT_FIRSTPAGE | QZPRINT_LASTPAGE | QZPRINT_MORECOPIES);
    for (WORD pass = 0; pass < passes && !Stopped(); ++pass)
      for (LONG p = 1; p <= n && !Stopped(); ++p) {
        request.page = DWORD(p);
        // An object that needs more paper for the same page number sets the reply flag, and the
        // page then runs again with the number unchanged. The flag is cleared before each round,
        // since otherwise one request would repeat the page for ever.
        do {
          request.reply &= ~QZPRINT_REPLY_AGAIN;
          for (WORD c = 0; c < each && !Stopped(); ++c) {
            // With three pages the first flag goes with page 1 and the last flag with page 3; a
            // single page carries both. For three uncollated copies the next line adds
            // QZPRINT_MORECOPIES to the first two and not to the third.
            request.flags = kept | (p == 1 ? DWORD(QZPRINT_FIRSTPAGE) : 0u) | (p == n ? DWORD(QZPRINT_LASTPAGE) : 0u);
            if (!collate && c + 1 < each) request.flags |= QZPRINT_MORECOPIES;
            Sheet(object);
          }
        } while ((request.reply & QZPRINT_REPLY_AGAIN) && !Stopped());
      }
    // the object lets go of what it kept for the job
    if (Cancelled(&app)) object->PRINT(&request);
  }
};

// Loads a choices record into the dialog.
bool LoadChoices(CQZAPPLICATION& app, CQzAppPrintDialog& dialog, const tagQZPRINTCHOICES* choices) {
  // Without a record the dialog keeps its defaults and the call succeeds. The only failure is a
  // name that does not lead to an object; an empty name leaves the choice of object open.
  if (!choices) return true;
  if (choices->name && *choices->name) {
    IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
    IQzObject* found = nullptr;
    if (!names || !names->GETOBJECTABS(choices->name, nullptr, &found) || !found) return false;
    if (IQzApplication* iface = app.AppInterface()) iface->SETSELECTEDOBJECT(found);
    dialog.m_object = found;
    dialog.m_scope = ScopeOf(found);
  }
  dialog.m_pd.nFromPage = choices->firstPage;
  dialog.m_pd.nToPage = choices->lastPage;
  // A first page of 0xFFFF stands for no range, and StoreChoices writes the same value back when
  // the range is off. The page numbers themselves are copied either way, but Briefing looks at
  // them only when PD_PAGENUMS is set.
  if (choices->firstPage != 0xFFFF) dialog.m_pd.Flags |= PD_PAGENUMS;
  dialog.m_pd.nCopies = std::max<WORD>(1, choices->copies);
  dialog.m_pages = choices->allPages ? QZPRINT_ALL : QZPRINT_ONE;
  if (choices->collate)
    dialog.m_pd.Flags |= PD_COLLATE;
  else
    dialog.m_pd.Flags &= ~DWORD(PD_COLLATE);
  dialog.m_fit = choices->fit != 0;
  QzPrintRemembered().kind = QZPRINT_KIND_OBJECTS;
  if (dialog.m_pd.hDevMode)
    if (auto* dm = static_cast<DEVMODE*>(GlobalLock(dialog.m_pd.hDevMode))) {
      // The driver honours the orientation only if its bit is set in dmFields, so the bit and the
      // value are written together.
      dm->dmFields |= DM_ORIENTATION;
      dm->dmOrientation = choices->portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
      GlobalUnlock(dialog.m_pd.hDevMode);
    }
  return true;
}

void StoreChoices(CQzAppPrintDialog& dialog, tagQZPRINTCHOICES* choices) {
  if (!choices) return;
  std::string name = NameOf(dialog.m_object, QZNAME_CONTAINERPATH);
  // the caller owns the record's text; the name goes into global memory it frees
  if (HGLOBAL h = GlobalAlloc(GMEM_FIXED, name.size() + 1)) {
    choices->name = static_cast<LPSTR>(GlobalLock(h));
    std::memcpy(choices->name, name.c_str(), name.size() + 1);
  }
  bool range = dialog.m_pd.Flags & PD_PAGENUMS;
  choices->firstPage = range ? dialog.m_pd.nFromPage : 0xFFFF;
  choices->lastPage = range ? dialog.m_pd.nToPage : 0xFFFF;
  choices->allPages = dialog.m_pages == QZPRINT_ONE ? 0 : 1;
  choices->copies = dialog.m_pd.nCopies;
  choices->collate = (dialog.m_pd.Flags & PD_COLLATE) ? 1 : 0;
  choices->fit = dialog.m_fit ? 1 : 0;
  // Portrait is assumed unless the printer settings state an orientation and it is landscape.
  choices->portrait = 1;
  if (dialog.m_pd.hDevMode)
    if (auto* dm = static_cast<DEVMODE*>(GlobalLock(dialog.m_pd.hDevMode))) {
      if (dm->dmFields & DM_ORIENTATION) choices->portrait = dm->dmOrientation == DMORIENT_LANDSCAPE ? 0 : 1;
      GlobalUnlock(dialog.m_pd.hDevMode);
    }
}

// The object the dialog prints when nothing chose one: the selected object,
// else the active project.
void DefaultObject(CQZAPPLICATION& app, CQzAppPrintDialog& dialog) {
  // An object already set by LoadChoices wins over the selection. The scope is set together with
  // the object, since PrintJob picks its routine by it.
  if (dialog.m_object) return;
  IQzObject* selected = nullptr;
  if (IQzApplication* iface = app.AppInterface()) iface->GETSELECTEDOBJECT(&selected);
  dialog.m_object = selected ? selected : ActiveProject(app);
  if (dialog.m_object) dialog.m_scope = ScopeOf(dialog.m_object);
}

BOOL16 PrintJob(CQZAPPLICATION& app, CQzAppPrintDialog& dialog) {
  IQzObject* object = dialog.m_object;
  if (!object) return FALSE;
  HDC dc = dialog.GetPrinterDC();
  if (!dc) return FALSE;
  // The abort procedure must be in place before StartDoc, so that messages are handled and a
  // cancel is seen from the start of the job.
  SetAbortProc(dc, __QZABORTPROC);
  std::string docName = NameOf(object, QZNAME_CONTAINERPATH);
  DOCINFO di{sizeof(DOCINFO), docName.c_str(), nullptr, nullptr, 0};
  if (StartDoc(dc, &di) <= 0) return FALSE;

  Job job{app, dialog};
  job.dc = dc;
  job.copies = std::max<WORD>(1, dialog.m_pd.nCopies);
  job.collate = (dialog.m_pd.Flags & PD_COLLATE) != 0;
  if (dialog.m_fit) job.request.flags |= QZPRINT_FIT;
  if (dialog.m_pd.hDevMode)
    if (auto* dm = static_cast<DEVMODE*>(GlobalLock(dialog.m_pd.hDevMode))) {
      // The dialog's settings, such as the orientation, take effect on the DC here, before any
      // page is started and before PREPAREPRINTING measures it.
      ResetDC(dc, dm);
      GlobalUnlock(dialog.m_pd.hDevMode);
    }
  job.request.dc = dc;
  job.request.attribDc = dc;
  job.request.data = &dialog.m_pd;

  IQzApplication* iface = app.AppInterface();
  // All the early returns lie above this point. The two calls are undone in reverse order after
  // printing, so a return added in between would leave the application's windows disabled.
  iface->ENABLETOPMOST(FALSE);
  iface->ENABLEWINDOWS(FALSE);
  HWND owner = 0;
  iface->GETOWNERHWND(&owner);
  CString device = dialog.GetDeviceName();
  std::string printer = static_cast<const char*>(device);
  CQzPrintProgress progress(app, printer, owner);
  job.progress = &progress;

  // The code listing covers a whole project, briefing or page. A single object is printed as an
  // object even when the remembered kind is code.
  bool code = QzPrintRemembered().kind == QZPRINT_KIND_CODE && dialog.m_scope != QZPRINT_SCOPE_OBJECT;
  BOOL16 result = TRUE;
  if (code) {
    result = QzAppPrintCodeText(app, object, dc, &progress);
  } else {
    switch (dialog.m_scope) {
      case QZPRINT_SCOPE_BRIEFING: job.Briefing(object); break;
      case QZPRINT_SCOPE_PROJECT: job.Project(object); break;
      case QZPRINT_SCOPE_PAGE: job.Page(object); break;
      default: job.Object(object); break;
    }
    result = job.failed ? FALSE : TRUE;
  }

  // The windows are enabled before the progress window goes, as its destructor runs only when the
  // function returns. That way an enabled window is there to take the activation.
  iface->ENABLEWINDOWS(TRUE);
  iface->ENABLETOPMOST(TRUE);
  job.progress = nullptr;
  EndDoc(dc);
  return result;
}

}  // namespace

void QzSetPrintOutputKind(WORD kind) {
  if (kind == QZPRINT_KIND_OBJECTS || kind == QZPRINT_KIND_CODE) QzPrintRemembered().kind = kind;
}

BOOL16 QzAppPrint(CQZAPPLICATION& app, tagQZPRINTCONTEXT* request) {
  return QzGuarded<BOOL16>(FALSE, [&]() -> BOOL16 {
    // The flags select the way through: QZPRINT_ASKONLY only tells whether the active project has
    // contents, QZPRINT_CHOOSE shows the dialog and stores the choices without printing,
    // QZPRINT_FROMCHOICES prints without showing it, and with none of them the dialog is shown and
    // the job printed.
    DWORD flags = request ? request->flags : 0;
    if (flags & QZPRINT_ASKONLY) {
      IQzObject* project = ActiveProject(app);
      return project && ContentCount(project) > 0 ? TRUE : FALSE;
    }
    // A cancel left over from an earlier job would stop this one before its first sheet.
    SetCancelled(app, FALSE);
    if (!app.AppInterface()) return FALSE;
    CQzAppPrintDialog dialog(app.AppInterface(), nullptr);
    auto* choices = request ? static_cast<tagQZPRINTCHOICES*>(request->data) : nullptr;
    if (flags & (QZPRINT_CHOOSE | QZPRINT_FROMCHOICES)) {
      // With PD_RETURNDEFAULT the call shows nothing and only fills in the default printer's
      // settings. It has to come before LoadChoices, which can set the orientation only once those
      // settings exist.
      dialog.m_pd.Flags |= PD_RETURNDEFAULT;
      if (!PrintDlg(&dialog.m_pd)) return FALSE;
      // The flag must be gone before the dialog is shown below, or it would again return the
      // defaults without asking.
      if (flags & QZPRINT_CHOOSE) dialog.m_pd.Flags &= ~DWORD(PD_RETURNDEFAULT);
      if (!LoadChoices(app, dialog, choices)) return FALSE;
    }
    if (flags & QZPRINT_FROMCHOICES) DefaultObject(app, dialog);
    if (!(flags & QZPRINT_FROMCHOICES)) {
      // the DC made for the default printer gives way to the chosen one
      if (dialog.m_pd.hDC) DeleteDC(dialog.m_pd.hDC), dialog.m_pd.hDC = 0;
      if (dialog.DOMODAL(kPrintDialogHelp) != IDOK) return FALSE;
    }
    if (flags & QZPRINT_CHOOSE) {
      StoreChoices(dialog, choices);
      return TRUE;
    }
    return PrintJob(app, dialog);
  });
}

BOOL16 QzAppCancelPrinting(CIQZAPPLICATION& app) { return Cancelled(app.Owner()) ? TRUE : FALSE; }

extern "C" BOOL CALLBACK __QZABORTPROC(HDC, int) {
  // The task's application afresh each time: a job of another task must
  // never read an application that has gone.
  IQzObject* app = nullptr;
  IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
  // TRUE lets the job go on, so a missing application does not stop printing.
  if (!names || !names->GETAPPOBJECT(&app) || !app) return TRUE;
  bool cancelled = Cancelled(app);
  MSG msg;
  // The cancelled state is read once, before the messages. A press of Cancel handled in this loop
  // sets the property, and the job's next test or the next call of this procedure sees it. The
  // loop ends as soon as the queue is empty, so printing is not held up.
  while (!cancelled && PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
    if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) break;
    if (msg.message == WM_QUIT) return FALSE;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return cancelled ? FALSE : TRUE;
}

// PREPAREPRINTING ---------------------------------------------------------------------

namespace {

float Margin(IQzObject* app, QzMemberId id) {
  FLOAT value = 0;
  GETPROPR4VAL(app, id, &value);
  return value;
}

// The rectangle of an object in its scale unit: the run rectangle when it
// counts (running and not empty), else the design rectangle.
bool ObjectRect(IQzObject* object, bool running, tagQZRECT* rect) {
  // A run rectangle with no width or height is passed over, and the design rectangle then
  // overwrites what it left in rect.
  if (running && GETPROPQZRECTVAL(object, kRunRect, rect) && rect->width != 0 && rect->height != 0) return true;
  return GETPROPQZRECTVAL(object, kDesignRect, rect) != FALSE;
}

int ScaleUnit(IQzObject* object) {
  SHORT unit = 0;
  GETPROPI2VAL(object, kScaleMode, &unit);
  return unit;
}

bool Running(IQzObject* object) { return object && (object->GETRUNMODE() & 3) != 0; }

}  // namespace

BOOL16 QzAppPreparePrinting(CIQZAPPLICATION& iface, IQzObject* sheet, IQzObject* object,
                            tagQZPRINTCONTEXT* request) {
  if (!request || !sheet) return FALSE;
  return QzGuarded<BOOL16>(FALSE, [&]() -> BOOL16 {
    CQZAPPLICATION* app = iface.Owner();
    HDC dc = request->dc;
    // Measurements come from the attribute DC when there is one, while the mapping and the clip
    // are set on the output DC.
    HDC attrib = request->attribDc ? request->attribDc : dc;
    CQzUnitConverter units(2);
    units.SETDC(attrib);
    LONG left = units.TOPIXELS(Margin(app, QZAPPID_LEFTMARGIN), FALSE);
    LONG top = units.TOPIXELS(Margin(app, QZAPPID_TOPMARGIN), TRUE);
    LONG right = units.TOPIXELS(Margin(app, QZAPPID_RIGHTMARGIN), FALSE);
    LONG bottom = units.TOPIXELS(Margin(app, QZAPPID_BOTTOMMARGIN), TRUE);
    int horz = GetDeviceCaps(attrib, HORZRES), vert = GetDeviceCaps(attrib, VERTRES);
    // The printable size is the starting value, so if the driver does not answer the escape the
    // border works out as zero and the margins count from the printable edge.
    POINT physical{horz, vert};
    Escape(attrib, GETPHYSPAGESIZE, 0, nullptr, &physical);
    // the printer cannot print its border: a margin counts from the paper's edge
    LONG borderX = (horz - physical.x) / 2, borderY = (vert - physical.y) / 2;
    // The border is negative, as the paper is larger than the printable part. With 4800 printable
    // pixels of 5100 it is -150, so a margin of 300 becomes 150 and one of 100 becomes 0 instead
    // of falling outside.
    left = std::max<LONG>(0, left + borderX), right = std::max<LONG>(0, right + borderX);
    top = std::max<LONG>(0, top + borderY), bottom = std::max<LONG>(0, bottom + borderY);
    RECT area{left, top, horz - right, vert - bottom};
    LONG pw = area.right - area.left, ph = area.bottom - area.top;
    if (pw <= 0 || ph <= 0) return FALSE;  // margins that eat the page

    // The margins are converted by now. From here on the converter works in the sheet's scale
    // unit, and below it is switched again to the object's, since the two may differ.
    units.SETUNITS(ScaleUnit(sheet));
    bool appRunning = Running(app);
    tagQZRECT sheetRect{};
    POINT origin{0, 0};
    if (sheet == object) {
      if (!ObjectRect(sheet, appRunning && Running(sheet), &sheetRect)) return FALSE;
      // When the object is its own sheet, its position becomes the window origin and cancels out,
      // so it starts at the corner of the printable area. An object on another sheet keeps its
      // place relative to that sheet.
      origin = POINT{units.TOPIXELS(sheetRect.x, FALSE), units.TOPIXELS(sheetRect.y, TRUE)};
    } else if (!ObjectRect(sheet, true, &sheetRect)) {
      return FALSE;
    }
    LONG cx = units.TOPIXELS(sheetRect.width, FALSE), cy = units.TOPIXELS(sheetRect.height, TRUE);
    if (cx <= 0 || cy <= 0) return FALSE;  // an empty sheet maps onto nothing

    // the rectangle of the object on the sheet, in its own unit
    tagQZRECT rect{};
    if (object) {
      units.SETUNITS(ScaleUnit(object));
      if (!ObjectRect(object, appRunning && Running(sheet), &rect)) return FALSE;
    } else {
      rect = sheetRect;
      rect.x = rect.y = 0;
    }
    POINT corners[2] = {{units.TOPIXELS(rect.x, FALSE), units.TOPIXELS(rect.y, TRUE)}, {0, 0}};
    corners[1] = POINT{corners[0].x + units.TOPIXELS(rect.width, FALSE),
                       corners[0].y + units.TOPIXELS(rect.height, TRUE)};

    // The extents set below take effect only in a mode that allows free scaling, so the mode is
    // changed first. The old origins and extents are saved for the end.
    int oldMode = SetMapMode(dc, MM_ANISOTROPIC);
    POINT oldWindowOrg, oldViewportOrg;
    SIZE oldWindowExt, oldViewportExt;
    SetWindowOrgEx(dc, origin.x, origin.y, &oldWindowOrg);
    GetWindowExtEx(dc, &oldWindowExt);
    GetViewportExtEx(dc, &oldViewportExt);
    SetViewportOrgEx(dc, area.left, area.top, &oldViewportOrg);
    if (request->flags & QZPRINT_FIT) {
      SetWindowExtEx(dc, cx, cy, nullptr);
      // An object of this class printed as its own sheet fills the area in both directions,
      // without keeping its proportions. The two cases below keep them.
      if (IsA(object ? object : sheet, kClassViewSite) && sheet == object)
        SetViewportExtEx(dc, pw, ph, nullptr);
      else if (double(ph) / pw >= double(cy) / cx)
        SetViewportExtEx(dc, pw, MulDiv(pw, cy, cx), nullptr);
      else
        SetViewportExtEx(dc, MulDiv(ph, cx, cy), ph, nullptr);
    } else {
      // Equal extents give a scale of one, so without QZPRINT_FIT the object keeps its real size
      // and what exceeds the area is clipped.
      SetWindowExtEx(dc, pw, ph, nullptr);
      SetViewportExtEx(dc, pw, ph, nullptr);
    }
    // The corners must be converted while the mapping is still set. The request then holds device
    // pixels, which stay valid after the old mapping is restored.
    LPtoDP(dc, corners, 2);
    request->left = corners[0].x, request->top = corners[0].y;
    request->right = corners[1].x, request->bottom = corners[1].y;

    RECT target{request->left, request->top, request->right, request->bottom}, clip{};
    IntersectRect(&clip, &area, &target);
    HRGN region = CreateRectRgnIndirect(&clip);
    // The DC keeps its own copy of the region, so the handle is deleted at once. A clip region is
    // in device coordinates and is not affected by the restoring below; it stays on the DC when
    // this function returns.
    SelectClipRgn(dc, region);
    DeleteObject(region);

    SetMapMode(dc, oldMode);
    SetViewportOrgEx(dc, oldViewportOrg.x, oldViewportOrg.y, nullptr);
    SetWindowOrgEx(dc, oldWindowOrg.x, oldWindowOrg.y, nullptr);
    SetWindowExtEx(dc, oldWindowExt.cx, oldWindowExt.cy, nullptr);
    SetViewportExtEx(dc, oldViewportExt.cx, oldViewportExt.cy, nullptr);
    return TRUE;
  });
}

// The progress window ------------------------------------------------------------------

namespace {

constexpr WORD kProgressTemplate = 6010;
constexpr WORD kProgressLine = 1088;

INT_PTR CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // The application pointer travels through the creation parameter and is kept with the window,
    // so the application must outlive it.
    SetWindowLongPtr(hwnd, DWLP_USER, lp);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
    auto* app = reinterpret_cast<CQZAPPLICATION*>(GetWindowLongPtr(hwnd, DWLP_USER));
    // Cancel only sets the shared property; the window stays up until the job has noticed and its
    // progress object is destroyed. The press arrives here through the message loop of the abort
    // procedure.
    if (app) SetCancelled(*app, TRUE);
    return TRUE;
  }
  return FALSE;
}

std::string Message(WORD id) {
  const char* text = STRINGFROMNAMEORID(QzNameOrId(id));
  return text ? text : "";
}

}  // namespace

CQzPrintProgress::CQzPrintProgress(CQZAPPLICATION& app, const std::string& printer, HWND owner)
    : m_app(app), m_printer(printer) {
  SetCancelled(app, FALSE);
  m_withCount = Message(6011), m_ofContainer = Message(6012), m_withoutCount = Message(6013);
  // The module is looked up but not loaded. Without it there is no window, and printing goes on:
  // the members below test the handle before they use it.
  if (HINSTANCE resources = GetModuleHandle("qzobsres"))
    m_hwnd = CreateDialogParam(resources, MAKEINTRESOURCE(kProgressTemplate), owner, ProgressProc,
                               reinterpret_cast<LPARAM>(&app));
}

CQzPrintProgress::~CQzPrintProgress() {
  // The window may already have been destroyed together with its owner, so the handle is tested
  // before it is used.
  if (m_hwnd && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
}

void CQzPrintProgress::Put(const char* text) {
  m_text = text;
  if (m_hwnd) {
    SetDlgItemText(m_hwnd, kProgressLine, text);
    UpdateWindow(m_hwnd);
    // The window is shown without being activated, so the focus does not move each time the text
    // changes.
    ShowWindow(m_hwnd, SW_SHOWNA);
  }
}

void CQzPrintProgress::ShowPage(WORD page, WORD count, IQzObject* object) {
  char buffer[300];
  std::string name = NameOf(object, QZNAME_NAME);
  // A count of zero selects the text without a total. The two texts take different arguments, so
  // each format must match the order and types passed on its line.
  if (count)
    QzFormatN(buffer, sizeof buffer, m_withCount.c_str(), int(page), int(count), name.c_str(), m_printer.c_str());
  else
    QzFormatN(buffer, sizeof buffer, m_withoutCount.c_str(), int(page), name.c_str(), m_printer.c_str());
  Put(buffer);
}

void CQzPrintProgress::ShowPageOf(IQzObject* page, IQzObject* container) {
  char buffer[300];
  QzFormatN(buffer, sizeof buffer, m_ofContainer.c_str(), NameOf(page, QZNAME_NAME).c_str(),
            NameOf(container, QZNAME_NAME).c_str(), m_printer.c_str());
  Put(buffer);
}

void CQzPrintProgress::Centre() {
  if (!m_hwnd) return;
  QzCenterOnScreen(m_hwnd);
  ShowWindow(m_hwnd, SW_SHOWNA);
}
