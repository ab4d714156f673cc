// One qualifier of a measure step: binding to a dimension, its working node
// and the chosen value.
#include "selqualifier.h"

#include <cstdlib>
#include <string>

#include "qzdbifaces.h"
#include "selerror.h"
#include "selinfo.h"
#include "selinfo_util.h"

// Splits at the first newline and drops it; later ones stay in the rest: "a\nb\nc" gives "a" and
// "b\nc".
void SplitAtNewline(const CString& text, CString& first, CString& rest) {
  const std::string& s = text.str();
  size_t nl = s.find('\n');
  if (nl == std::string::npos) {
    first = text;
    rest = "";
    return;
  }
  // Both parts are built before either output is written, because `s` refers into `text`, and an
  // output may be the same object as `text`.
  CString head(s.substr(0, nl)), tail(s.substr(nl + 1));
  first = head;
  rest = tail;
}

WORD SelQualifierListMode(LONG valueCount) { return valueCount > 300 ? 5 : 0; }

CSelQualifier::CSelQualifier() = default;

CSelQualifier::~CSelQualifier() {
  ReleaseNode();
  // A list from the caller or from GetAllValuesOf is not owned and is left alone here.
  if (m_bOwnsList && m_hValueList) DM_ObjDestroy(m_hValueList);
}

void CSelQualifier::CopyFrom(const CSelQualifier& other) {
  // The entry's own node and owned list go first; overwriting the members would lose the last
  // handles to them.
  ReleaseNode();
  if (m_bOwnsList && m_hValueList) DM_ObjDestroy(m_hValueList);
  m_strDimName = other.m_strDimName;
  m_strDimLabel = other.m_strDimLabel;
  m_nValueIndex = other.m_nValueIndex;
  m_strValueName = other.m_strValueName;
  m_strValueLabel = other.m_strValueLabel;
  // The list stays the original's: the copy lives only while it does.
  m_hValueList = other.m_hValueList;
  m_bOwnsList = FALSE;
  m_nDimension = other.m_nDimension;
  m_pSelInfo = other.m_pSelInfo;
  m_nNodeIndex = other.m_nNodeIndex;
  // The copy did not show the node, so its HideNode does nothing and the node is not hidden twice.
  m_bShown = FALSE;
}

// Node and interface carry one count each, so both are released. Clearing the pointers makes a
// second call harmless.
void CSelQualifier::ReleaseNode() {
  if (m_pEdgeNode) m_pEdgeNode->RELEASE();
  if (m_pNode) m_pNode->RELEASE();
  m_pEdgeNode = nullptr;
  m_pNode = nullptr;
}

// Adds no count of its own: the caller hands over both references and must not release them
// afterwards.
void CSelQualifier::AdoptNode(IQzObject* node, IQzEdgeNode* edge) {
  ReleaseNode();
  m_pNode = node;
  m_pEdgeNode = edge;
}

BOOL CSelQualifier::IsIndexList(DMHANDLE handle) { return handle && DM_IsIndexList(handle); }

BOOL CSelQualifier::HideNode() {
  if (!m_bShown) return TRUE;
  // Cleared before the model is asked, so a failed attempt is not repeated by a later call.
  m_bShown = FALSE;
  if (!m_pSelInfo || !m_pSelInfo->HideShownNode(m_nNodeIndex)) return SEL_FAIL(4465, 4220);
  return TRUE;
}

BOOL CSelQualifier::Init(CSelInfo* model, LPCSTR dimension, BOOL measure, DMHANDLE values, LPCSTR savedValue) {
  if (!model) return SEL_FAIL(4134, 4120);
  m_pSelInfo = model;
  CString name(dimension ? dimension : "");
  if (m_strDimName.IsEmpty()) {
    m_strDimName = name;
  } else if (m_strDimName.Compare(name) != 0) {
    // A value name belongs to its dimension, so it is dropped when the dimension changes. Binding
    // again to the same dimension keeps the name, and with it the earlier choice.
    m_strValueName = "";
    m_strDimName = name;
  }
  // Comes after the reset above, so a saved value also survives a change of dimension. A null or
  // empty one leaves the name as it is.
  if (savedValue && *savedValue) m_strValueName = savedValue;
  // A second binding (after a reset) starts from a clean entry.
  ReleaseNode();
  if (m_bOwnsList && m_hValueList) DM_ObjDestroy(m_hValueList);
  // Cleared at once, so that a failure further down does not leave a destroyed list for the
  // destructor to free again.
  m_hValueList = 0;
  m_bOwnsList = FALSE;

  if (!model->ShowNode(m_strDimName)) return SEL_FAIL(4464, 4121);
  if (!model->FindDimension(m_strDimName, &m_nDimension)) return SEL_FAIL(4341, 4122);
  if (!model->GetDimensionLabelOf(m_nDimension, m_strDimLabel)) return SEL_FAIL(4342, 4123);

  if (values) {
    m_hValueList = values;
  } else if (measure) {
    DMHANDLE list = 0;
    if (!model->GetRelatedMeasures(&list) || !IsIndexList(list)) return SEL_FAIL(4344, 4124);
    m_hValueList = list;
    m_bOwnsList = TRUE;
  } else {
    DMHANDLE list = 0;
    if (!model->GetAllValuesOf(m_nDimension, &list) || !IsIndexList(list)) return SEL_FAIL(4343, 4125);
    // Ownership stays FALSE, so this entry does not destroy the list.
    m_hValueList = list;
  }

  IQzObject* original = nullptr;
  if (!model->FindNode(m_strDimName, &original, &m_nNodeIndex) || !original) return SEL_FAIL(4361, 4126);
  // The node is in the visible list now: HideNode gives it back.
  m_bShown = TRUE;
  IQzEdgeNode* originalEdge = selinfo::NodeInterface(original);
  if (!originalEdge) return SEL_FAIL(4194, 4127);
  IQzObject* copy = originalEdge->CLONE(nullptr);
  // The interface served just to make the clone and is released before the result is tested, so
  // the failing return does not leak it.
  originalEdge->RELEASE();
  if (!copy) return SEL_FAIL(4168, 4128);
  // Stored before the next checks: from here on a failing return leaves the clone to ReleaseNode.
  m_pNode = copy;
  m_pEdgeNode = selinfo::NodeInterface(copy);
  if (!m_pEdgeNode) return SEL_FAIL(4194, 4129);
  m_pEdgeNode->INITCOPY(0, 0);

  // The measure's node offers only the measures the step may use.
  if (measure && !m_pEdgeNode->SETINDEXLIST(m_hValueList)) return SEL_FAIL(4202, 4130);

  LONG count = 0;
  if (!model->GetValueCount(&count)) return SEL_FAIL(4633, 4131);
  WORD mode = SelQualifierListMode(count);
  if (m_pEdgeNode->GETLISTMODE() != mode && !m_pEdgeNode->SETLISTMODE(mode)) return SEL_FAIL(4302, 4132);

  // Read after the index list and the list mode are set, so that it reflects both.
  DMHANDLE offered = m_pEdgeNode->GETVALUELIST();
  if (!IsIndexList(offered)) return SEL_FAIL(4127, 4133);

  if (m_strValueName.IsEmpty()) {
    // Init answers TRUE even when no default can be chosen; SelectDefaultValue has then pushed its
    // own error.
    SelectDefaultValue(offered);
    return TRUE;
  }
  LONG position = -1;
  // A name that cannot be resolved makes Init fail, whereas a name that resolves but is not
  // offered gets the default below.
  if (!LookUpValue(&position)) return FALSE;
  // `position` counts in the dimension, `k` in the offered list. With 4, 7 and 9 offered and
  // position 7, k is 1: the extract takes the entry at 1, and SetValueIndex gets 7.
  LONG k = DM_IndexListLookup(offered, 0, -1, position, 0);
  if (k < 0) {
    // The saved value is no longer offered.
    SelectDefaultValue(offered);
    return TRUE;
  }
  DMHANDLE one = DM_IndexListExtract(offered, k, 1, model->GetTask());
  BOOL taken = one && m_pEdgeNode->SELECTVALUES(one);
  if (one) DM_ObjDestroy(one);
  if (!taken) SEL_PUSH_ERROR(4202, 4138);
  else SetValueIndex(position);
  return TRUE;
}

BOOL CSelQualifier::LookUpValue(LONG* position) {
  DMHANDLE dim = DM_DimRegister(m_pSelInfo->GetDbHandle(), m_strDimName, 0);
  if (DM_DimGetElType(dim) == 3) {
    // The name is looked up as the dimension stores it; it is escaped only
    // where it goes into a command.
    DMHANDLE text = DM_TextLineCreate(m_strValueName, 0, 0, m_pSelInfo->GetTask());
    if (!text) return SEL_FAIL(4127, 4135);
    LONG at = DM_DimElLookup(dim, text, 1);
    // Destroyed before the result is tested, so a failed lookup does not leak the text.
    SHORT destroyed = DM_ObjDestroy(text);
    if (at < 0) return SEL_FAIL(4127, 4136);
    if (destroyed != 0) return SEL_FAIL(4127, 4137);
    *position = at;
    return TRUE;
  }
  // For other element types the name is a number counted from 1: "5" gives position 4. Text that
  // is no number reads as 0 and is refused together with 0 and negative numbers.
  LONG number = std::atol(m_strValueName);
  if (number <= 0) return SEL_FAIL(4127, 4134);
  *position = number - 1;
  return TRUE;
}

BOOL CSelQualifier::SelectDefaultValue(DMHANDLE list) {
  LONG n = DM_IndexListGetCount(list);
  if (n < 0) return SEL_FAIL(4127, 4371);
  if (n == 0) return SEL_FAIL(4363, 4372);
  if (!m_pEdgeNode) return SEL_FAIL(4127, 4373);
  // With 2, 5 and 8 in the list, a current selection starting with 5 keeps 5, while one starting
  // with 6 falls back to 2. Later entries of the selection are not looked at.
  DMHANDLE from = list;
  DMHANDLE current = m_pEdgeNode->GETSELECTEDLIST();
  if (current && DM_IndexListGetCount(current) > 0 &&
      DM_IndexListLookup(list, 0, -1, DM_IndexListGetNth(current, 0), 0) >= 0)
    from = current;
  DMHANDLE sel = DM_IndexListExtract(from, 0, 1, m_pSelInfo->GetTask());
  if (!sel) return SEL_FAIL(4127, 4373);
  BOOL taken = m_pEdgeNode->SELECTVALUES(sel);
  // Has to be read before `sel` is destroyed on the next line.
  LONG v = DM_IndexListGetNth(sel, 0);
  DM_ObjDestroy(sel);
  if (!taken) return SEL_FAIL(4202, 4374);
  if (v < 0) v = DM_IndexListGetNth(list, 0);
  if (v < 0) return SEL_FAIL(4127, 4375);
  if (!SetValueIndex(v)) return SEL_FAIL(4364, 4376);
  return TRUE;
}

BOOL CSelQualifier::SetValueIndex(LONG value) {
  // Both checks come before the first assignment, so a call refused here leaves the chosen value
  // unchanged.
  if (value < 0) return SEL_FAIL(4130, 4150);
  if (!m_pSelInfo) return SEL_FAIL(4134, 4150);
  m_nValueIndex = value;
  // This also sets the name that a later Init for the same dimension looks up again.
  if (!m_pSelInfo->GetValueNameOf(m_nDimension, value, m_strValueName)) return SEL_FAIL(4345, 4151);
  if (!m_pSelInfo->GetValueLabelOf(m_nDimension, value, m_strValueLabel)) return SEL_FAIL(4345, 4152);
  return TRUE;
}
