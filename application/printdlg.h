// The print dialog of PRINT and the printer setup dialog it opens.
#pragma once

#include <string>

#include "printint.h"
#include "qzstddlg.h"

// The common print dialog over template 6000 (developers) or 6001 (users):
// what to print (briefing, project, page or object, each from a list),
// objects or code text, one or all pages of an object, collate and fit.
class CQzAppPrintDialog : public CQzPrintDialog {
 public:
  CQzAppPrintDialog(IQzApplication* app, CWnd* owner);
  ~CQzAppPrintDialog() override;

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  CPrintDialog* AttachOnSetup() override;

  WORD m_scope = 0;
  IQzObject* m_object = nullptr;   // borrowed
  IQzObject* m_project = nullptr;  // the project list's current project, borrowed
  IQzApplication* m_app = nullptr;
  std::string m_printer;
  WORD m_pages = QZPRINT_ONE;
  bool m_fit = true;

 private:
  bool StartLow(IQzObject* selected);
  void StartHigh(IQzObject* selected);
  void FillFromContainer(IQzObject* container);
  bool Refine(IQzObject* selected);
  void EnableStates();
  void ObjectChoices(bool on);
  void ReadPrinter();
  // The Setup button: the printer setup over this dialog's printer data.
  void RunSetup();
  IQzObject* ListObject(WORD list) const;
  bool m_high = false;
  bool m_workFit = true, m_workCollate = true;
};

// The printer setup over a print dialog's printer data; the application's
// help context names the setup topic while it lives.
class CQzPrintSetupDialog : public CQzPrintDialog {
 public:
  CQzPrintSetupDialog(IQzApplication* app, const PRINTDLG& data, CWnd* owner);
  ~CQzPrintSetupDialog() override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;

  IQzApplication* m_app = nullptr;
  DWORD m_savedContext = 0;
};

inline constexpr DWORD QZHELP_PRINTSETUP = 3016;

// The remembered choices, library-wide (a test sets them back).
struct QzPrintMemory {
  WORD pages = QZPRINT_ONE;
  bool fit = true, collate = true;
  WORD kind = QZPRINT_KIND_OBJECTS;
  int positions[4] = {0, 0, 0, 0};  // 1140, 1139, 1138, 1137
  SHORT userLevel = 0;
};
QzPrintMemory& QzPrintRemembered();
