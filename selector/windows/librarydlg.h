// The saved-selection library (template 440, help 2422), as the main window
// runs it. A stand-in until the library dialog itself is in this folder:
// it has the dialog's constructor form and runs the template as it is.
#pragma once

#include "qzstddlg.h"

class CSelInfo;
struct IQzObject;
struct IQzEdgeNode;

inline constexpr WORD SELDLG_LIBRARY_TEMPLATE = 440;
inline constexpr DWORD SELHELP_LIBRARY = 2422;

class CLibraryDlg : public CQzStdDialog {
 public:
  CLibraryDlg(CSelInfo* model, WORD firstRow, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr)
      : CQzStdDialog(SELDLG_LIBRARY_TEMPLATE, parent), m_pSelInfo(model), m_nFirstRow(firstRow), m_pNode(node),
        m_pEdgeNode(edge) {}

  CSelInfo* m_pSelInfo;
  WORD m_nFirstRow;
  IQzObject* m_pNode;
  IQzEdgeNode* m_pEdgeNode;
};
