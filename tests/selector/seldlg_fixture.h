// Step dialogs on the sample: the step fixture with the model's limits
// open, the commands the database ran for nodes, and stand-ins that sit
// between a dialog and a real edge node (a name of their own, a refusing or
// over-long APPLYLIMIT, a parent that asks for confirmation).
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "seldlg.h"
#include "qzobjectapp.h"
#include "selinfo_util.h"
#include "step_fixture.h"
#include "stubs.h"

namespace seldlg_test {

using step_test::Chain;
using step_test::Names;
using step_test::Pair;
using selinfo_test::Errors;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
struct StubEdgeNode : IQzEdgeNode {
  QZ_OWN_OPS(QZ_OP_STUB, IQzEdgeNode)
};
#pragma GCC diagnostic pop

// An edge-node interface that passes what the dialogs use on to a real one
// and can change the answers.
struct ForwardingEdge : fakes::Uncounted<StubEdgeNode> {
  IQzEdgeNode* real = nullptr;
  const char* name = nullptr;  // op 33 answers it when set
  bool refuseApply = false;
  LONG overLong = 0;
  bool asks = false;           // op 89
  std::string question;        // op 90
  std::vector<std::pair<WORD, std::string>> hierarchiesSet;
  int applies = 0;
  bool answerCount = false;  // op 38 and 30 answer these when set
  LONG count = 0;
  const char* limit = "";

  LONG GETSELECTEDCOUNT() override { return answerCount ? count : real->GETSELECTEDCOUNT(); }
  LPCSTR GETLIMITTEXT() override { return answerCount ? limit : real->GETLIMITTEXT(); }
  LPCSTR GETDIMENSIONNAME() override { return name ? name : real->GETDIMENSIONNAME(); }
  LPCSTR GETHIERARCHY() override { return real->GETHIERARCHY(); }
  LPCSTR GETDESCRIPTION() override { return real->GETDESCRIPTION(); }
  DWORD GETSELECTEDLIST() override { return real->GETSELECTEDLIST(); }
  DWORD GETDIMENSIONHANDLE() override { return real->GETDIMENSIONHANDLE(); }
  WORD GETLISTMODE() override { return real->GETLISTMODE(); }
  BOOL TAKESELECTION(IQzObject* node, LONG flag) override { return real->TAKESELECTION(node, flag); }
  BOOL INITCOPY(LONG a, LONG b) override { return real->INITCOPY(a, b); }
  BOOL SETHIERARCHY(WORD mode, LPCSTR hierarchy) override {
    hierarchiesSet.push_back({mode, hierarchy ? hierarchy : "<null>"});
    return real->SETHIERARCHY(mode, hierarchy);
  }
  BOOL APPLYLIMIT(LPCSTR command, LPCSTR description, BOOL replace, BOOL atOnce, LONG one, LONG zero, LONG* over,
                  LONG* second) override {
    ++applies;
    if (overLong) {
      *over = overLong;
      return FALSE;
    }
    if (refuseApply) return FALSE;
    return real->APPLYLIMIT(command, description, replace, atOnce, one, zero, over, second);
  }
  BOOL NEEDSCONFIRMATION() override { return asks ? TRUE : FALSE; }
  BSTR GETCONFIRMATION(LONG) override { return SysAllocString(question.c_str()); }
};

// An object that passes its members, DERIVE and its edge-node interface on
// to a real node, with a parent of the test's choice.
struct ForwardingNode : fakes::Uncounted<fakes::StubQzObject> {
  IQzObject* real = nullptr;
  IQzEdgeNode* edge = nullptr;  // answered for IID_IQzEdgeNode
  IQzObject* parent = nullptr;

  HRESULT QUERYINTERFACE(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IQzEdgeNode) && edge) {
      *out = edge;
      return S_OK;
    }
    return fakes::Uncounted<fakes::StubQzObject>::QUERYINTERFACE(iid, out);
  }
  BOOL16 ITEMGET(WORD kind, QzMemberId id, tagQZMEMBER** member) override { return real->ITEMGET(kind, id, member); }
  BOOL16 ITEMSET(WORD kind, QzMemberId id, tagQZMEMBER* member) override { return real->ITEMSET(kind, id, member); }
  BOOL16 ITEMGET(WORD kind, WORD index, tagQZMEMBER** member) override { return real->ITEMGET(kind, index, member); }
  BOOL16 ITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override { return real->ITEMSET(kind, index, member); }
  BOOL16 ITEMINDEX(WORD kind, QzMemberId id, WORD* index) override { return real->ITEMINDEX(kind, id, index); }
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override { return real->DERIVE(context, object); }
  BOOL16 GETPARENT(IQzObject** out) override {
    *out = parent;
    return parent ? TRUE : FALSE;
  }
};

// What a node shows of its selection.
struct NodeState {
  Names selected;
  std::string command, description, hierarchy, changed;
  bool operator==(const NodeState& o) const {
    return selected == o.selected && command == o.command && description == o.description &&
           hierarchy == o.hierarchy && changed == o.changed;
  }
};

class DialogTest : public step_test::StepTest {
 protected:
  NodeState State(IQzObject* node) {
    auto edge = Iface(node);
    return {Selected(node), edge->GETSELECTIONCOMMAND(), edge->GETDESCRIPTION(), edge->GETHIERARCHY(),
            SelChanged(node)};
  }
  // A model on the cube's list with the value-count limits open.
  void BindOpen(const char* start) {
    Bind(start);
    model->SetMinValues(0);
    model->SetMaxValues(0x7FFFFFFF);
  }
  // PRODUCT holding CHAIN, SADDLE and ACME under a minimum of two values:
  // REMOVE of all Standard values leaves one, and the limits message that
  // refuses it is answered.
  IQzObject* ProductUnderMinimumTwo() {
    BindOpen("PRODUCT");
    model->SetMinValues(2);
    IQzObject* node = VisibleNode("PRODUCT");
    Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
    QzDriverAnswerMessageBox(IDOK, "between 2 and 2147483647");
    return node;
  }
  // The commands run through nodes (APPLYLIMIT), with their outcome.
  static std::vector<std::pair<std::string, bool>> Applied() {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& e : qzdb::Log())
      if (e.channel == qzdb::Channel::ApplyLimit) out.push_back({e.text, e.ok});
    return out;
  }
  static Names Sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
  }
  // Gives a node exactly these values with a limit text.
  void Pick(IQzObject* node, const std::string& dimension, const std::string& values) {
    ASSERT_TRUE(Apply(node, ("call QZ_SLLIMIT('" + dimension + "', 'CUBE', '" + values + "')").c_str()));
    qzdb::ClearLog();
  }
  // The last dialog of a template that was shown.
  static const QzShownDialog* ShownDialog(WORD templateId) {
    const QzShownDialog* found = nullptr;
    for (const auto& d : QzDriverDialogs())
      if (d.templateId == templateId) found = &d;
    return found;
  }
  std::string SelChanged(IQzObject* node) {
    const VARIANT* v = selinfo::ItemValue(node, SELNODE_SELCHANGED);
    return !v ? "<none>" : v->vt == VT_BOOL ? std::to_string(v->boolVal) : "<vt " + std::to_string(v->vt) + ">";
  }
};

}  // namespace seldlg_test

namespace seldlg_test {

// A dialog on the base over template 150 that routes the list and preview
// notifications to the base and lets a test act once it is initialised.
class ProbeDlg : public CSelDlg {
 public:
  explicit ProbeDlg(CSelInfo* model, bool noneRow = true, BOOL newStep = TRUE, IQzObject* node = nullptr,
                    IQzEdgeNode* edge = nullptr, WORD templateId = SELDLG_ALL)
      : CSelDlg(model, newStep, node, edge, templateId, nullptr) {
    m_bHierarchyNoneRow = noneRow ? TRUE : FALSE;
  }
  std::function<void(ProbeDlg&)> onInit;
  int descriptionUpdates = 0;
  BOOL OnInitDialog() override {
    if (!InitStepDialog()) return FALSE;
    if (onInit) onInit(*this);
    return TRUE;
  }
  BOOL UpdateDescription(BOOL) override {
    ++descriptionUpdates;
    return TRUE;
  }
  BOOL ONCOMMAND(WORD id, WORD notification) override {
    if (id == SELID_HIERARCHIES && notification == LBN_SELCHANGE) return OnHierarchyChange(), TRUE;
    if (id == SELID_LEVELS && notification == LBN_SELCHANGE) return OnLevelSelChange(), TRUE;
    if (id == SELID_PREVIEW && notification == BN_CLICKED) return OnPreview(), TRUE;
    return CSelDlg::ONCOMMAND(id, notification);
  }
};

inline INT_PTR RunDialog(CQzStdDialog& dialog, DWORD helpId) {
  AfxSetResourceHandle(SelResources().GetHandle());
  return dialog.DOMODAL(helpId);
}

}  // namespace seldlg_test
