// Printing: known printers, print jobs and their pages, escapes.
#include <algorithm>
#include <cstring>

#include "gdiint.h"
#include "qzref.h"

using namespace qz;
using namespace qz::gdi;

void QzAddPrinter(LPCSTR device, int dpi, int pageCx, int pageCy) {
  QzGuardedVoid([&] {
    if (!device || dpi <= 0) return;
    for (auto& p : GdiTables().printers)
      if (EqualNoCase(p.device, device)) {
        p.dpi = dpi, p.cx = pageCx, p.cy = pageCy;
        return;
      }
    GdiTables().printers.push_back(Printer{device, dpi, pageCx, pageCy});
  });
}

void QzSetPrinterBorder(LPCSTR device, int borderX, int borderY) {
  QzGuardedVoid([&] {
    for (auto& p : GdiTables().printers)
      if (device && EqualNoCase(p.device, device)) p.borderX = std::max(0, borderX), p.borderY = std::max(0, borderY);
  });
}

// Printing ----------------------------------------------------------------------------------------
int StartDoc(HDC dc, const DOCINFO* di) {
  return QzGuarded<int>(SP_ERROR, [&]() -> int {
    Dc* d = LookupDc(dc);
    if (!d || d->kind != DcKind::Printer) return SP_ERROR;
    if (d->job >= 0 && !GdiTables().jobs[size_t(d->job)].ended && !GdiTables().jobs[size_t(d->job)].aborted) return SP_ERROR;
    QzPrintJob j;
    j.device = d->device;
    j.docName = (di && di->lpszDocName) ? di->lpszDocName : "";
    GdiTables().jobs.push_back(j);
    d->job = int(GdiTables().jobs.size()) - 1;
    return d->job + 1;
  });
}
static QzPrintJob* Job(Dc* d) {
  if (!d || d->job < 0) return nullptr;
  QzPrintJob& j = GdiTables().jobs[size_t(d->job)];
  return (j.ended || j.aborted) ? nullptr : &j;
}
// Runs body(d, j) on the DC's open print job, guarded; SP_ERROR without one.
template <class F>
static int OnJob(HDC dc, F&& body) {
  return QzGuarded<int>(SP_ERROR, [&]() -> int {
    Dc* d = LookupDc(dc);
    QzPrintJob* j = Job(d);
    if (!j) return SP_ERROR;
    return body(d, j);
  });
}
int StartPage(HDC dc) {
  return OnJob(dc, [&](Dc* d, QzPrintJob* j) -> int {
    if (d->inPage) return SP_ERROR;
    j->pages.emplace_back();
    d->inPage = true;
    return 1;
  });
}
int EndPage(HDC dc) {
  return OnJob(dc, [&](Dc* d, QzPrintJob* j) -> int {
    if (!d->inPage) return SP_ERROR;
    d->inPage = false;
    // the spooler gives the application's abort procedure its chance here
    if (d->abort) {
      ABORTPROC p = d->abort;
      if (!p(dc, 0)) {
        if ((d = LookupDc(dc)) != nullptr && (j = Job(d)) != nullptr) j->aborted = true;
        return SP_APPABORT;
      }
    }
    return 1;
  });
}
int EndDoc(HDC dc) {
  return OnJob(dc, [&](Dc* d, QzPrintJob* j) -> int {
    if (d->inPage) EndPage(dc);
    if ((j = Job(LookupDc(dc))) == nullptr) return SP_ERROR;
    j->ended = true;
    return 1;
  });
}
int AbortDoc(HDC dc) {
  return OnJob(dc, [&](Dc* d, QzPrintJob* j) -> int {
    j->aborted = true;
    d->inPage = false;
    return 1;
  });
}
int SetAbortProc(HDC dc, ABORTPROC proc) {
  Dc* d = LookupDc(dc);
  if (!d || d->kind != DcKind::Printer) return SP_ERROR;
  d->abort = proc;
  return 1;
}
int Escape(HDC dc, int escape, int inSize, LPCSTR in, LPVOID out) {
  return OnDc<int>(dc, 0, [&](Dc* d) -> int {
    switch (escape) {
      case QUERYESCSUPPORT: {
        if (!in || inSize < int(sizeof(int))) return 0;
        int code;
        std::memcpy(&code, in, sizeof code);
        switch (code) {
          case QUERYESCSUPPORT: case NEWFRAME: case ABORTDOC: case SETABORTPROC: case STARTDOC: case ENDDOC:
          case GETPHYSPAGESIZE: case GETPRINTINGOFFSET: case GETSETPRINTORIENT: return 1;
        }
        return 0;
      }
      case NEWFRAME: {
        int r = EndPage(dc);
        if (r <= 0) return r;
        return StartPage(dc);
      }
      case STARTDOC: {
        std::string name = in ? std::string(in, size_t(std::max(0, inSize))) : "";
        name = name.c_str();
        DOCINFO di{sizeof(DOCINFO), name.c_str(), nullptr, nullptr, 0};
        int r = StartDoc(dc, &di);
        return r > 0 ? StartPage(dc) : r;
      }
      case ENDDOC: return EndDoc(dc);
      case ABORTDOC: return AbortDoc(dc);
      case SETABORTPROC: return SetAbortProc(dc, (ABORTPROC)in);
      case GETPHYSPAGESIZE:
        if (out) *(POINT*)out = POINT{d->pageCx + 2 * d->borderX, d->pageCy + 2 * d->borderY};
        return 1;
      case GETPRINTINGOFFSET:
        if (out) *(POINT*)out = POINT{d->borderX, d->borderY};
        return 1;
      case GETSETPRINTORIENT:
        // asking only (no ORIENT record given): the DC's orientation, 1 portrait
        return d->kind == DcKind::Printer || d->kind == DcKind::Info ? d->orientation : 0;
    }
    return 0;
  });
}


const std::vector<QzPrintJob>& QzGetPrintJobs() { return GdiTables().jobs; }
