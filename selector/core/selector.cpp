// The SELECTOR object.
#include "selector.h"

#include <new>

#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "selinfo_util.h"
#include "steprunner.h"

using namespace selinfo;

namespace {

constexpr WORD kEdgeNodesClass = 1003;
constexpr WORD kEdgeNodeClass = 1004;
const char kEdgeNodesName[] = "Edge Nodes";
constexpr LONG kNodeSelection = 0x2000003C;

// The host's input switched off for a stretch of the run, and on again on
// every way out of it.
class InputOff {
 public:
  explicit InputOff(IQzApplication* app) : app_(app) {
    if (app_) app_->ENABLEINPUT(FALSE);
  }
  ~InputOff() { On(); }
  void On() {
    if (app_) app_->ENABLEINPUT(TRUE);
    app_ = nullptr;
  }
  InputOff(const InputOff&) = delete;
  InputOff& operator=(const InputOff&) = delete;

 private:
  IQzApplication* app_;
};

VARIANT Bool(BOOL flag, SHORT on) {
  VARIANT v{};
  v.vt = VT_BOOL;
  v.boolVal = flag ? on : 0;
  return v;
}

VARIANT I2(SHORT value) {
  VARIANT v{};
  v.vt = VT_I2;
  v.iVal = value;
  return v;
}

VARIANT I4(LONG value) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

[[maybe_unused]] const bool g_registered =
    (SelSetPrototypeFactory(SEL_CLASS_SELECTOR, &CSelector::MakePrototype), true);

}  // namespace

// Construction ----------------------------------------------------------------------

CSelector::CSelector(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQZSTDOBJECT(outer, unknown, flags | 0x2002) {
  m_pIdentity = new (std::nothrow) CSelectorIdentity(&m_map, this);
  if (!m_pIdentity) {
    SEL_PUSH_ERROR(4161, 1200);
  } else {
    m_map.ADDINTERFACE(&IID_IQzSelectorIdentity, static_cast<IUnknown*>(m_pIdentity));
    if (flags & 1) {
      IQzService* service = CQZOBJECTDLL::SERVICES().service;
      if (!service || !service->LOADMEMBERS(this, SelResources().GetHandle(), SEL_SELECTOR_MEMBERS))
        SEL_PUSH_ERROR(4357, 1200);
      if (!ATTACHMETHODS()) SEL_PUSH_ERROR(4357, 1201);
    }
  }
  ATTACHDISPATCH();
}

CSelector::~CSelector() {
  m_map.REMOVEINTERFACE(IID_IQzSelectorIdentity);
  delete m_pIdentity;
  m_pIdentity = nullptr;
  EndRun();
}

BOOL CSelector::MakePrototype(IUnknown* outer, DWORD flags, IUnknown** unknown) {
  if (!unknown) return FALSE;
  *unknown = nullptr;
  CSelector* made = new (std::nothrow) CSelector(outer, unknown, flags);
  if (!made) return FALSE;
  if (!*unknown) {
    delete made;
    return FALSE;
  }
  // The name service files a prototype under its name.
  if ((flags & 1) && !SETOBJECTNAME(made, SEL_CLASS_SELECTOR)) {
    (*unknown)->Release();
    *unknown = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL16 CSelector::DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) {
  IQzObject* made = nullptr;
  if (!object || !QzNewStdObject<CSelector>(0, &made) || !made) return SEL_FAIL(4167, 1230);
  *object = made;
  if (!CQZSTDOBJECT::DERIVE(context, object)) {
    made->RELEASE();
    *object = nullptr;
    return SEL_FAIL(4168, 1231);
  }
  return TRUE;
}

BOOL16 CSelector::COPY(tagQZCREATECONTEXT* context, IQzObject** object) {
  IQzObject* made = nullptr;
  if (!object || !QzNewStdObject<CSelector>(0, &made) || !made) return SEL_FAIL(4167, 1240);
  *object = made;
  if (!CQZSTDOBJECT::COPY(context, object)) {
    made->RELEASE();
    *object = nullptr;
    return SEL_FAIL(4169, 1241);
  }
  return TRUE;
}

// RUN -----------------------------------------------------------------------------------

BOOL16 CSelector::RUN(WORD) {
  // Whatever a failed run leaves behind goes at its end, never at the next
  // run's start, so nothing is held between runs.
  struct EndOnFailure {
    CSelector* self;
    bool failed = true;
    ~EndOnFailure() {
      if (failed) self->EndRun();
    }
  } end{this};

  {
    InputOff input(m_pApp);
    if (!CreateSelInfo()) {
      input.On();
      return SEL_FAIL(4162, 1220);
    }
    BOOL loaded = LoadSelectorItems();
    input.On();
    if (!loaded) return SEL_FAIL(4163, 1221);
  }
  if (!m_pSelInfo->RunStoredKind()) return SEL_FAIL(4164, 1222);

  IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
  if (!names) return SEL_FAIL(4133, 1223);
  IQzApplication* app = nullptr;
  if (!names->GETAPPINTERFACE(&app) || !app) return SEL_FAIL(4133, 1224);

  InputOff input(app);
  if (!SaveSelectorItems()) {
    input.On();
    return SEL_FAIL(4165, 1225);
  }
  BOOL applied = ApplySelection();
  input.On();
  if (!applied) return SEL_FAIL(4165, 1226);
  end.failed = false;
  return TRUE;
}

BOOL CSelector::CreateSelInfo() {
  FreeSelInfo();
  m_pSelInfo = new (std::nothrow) CSelInfo();
  if (!m_pSelInfo) return SEL_FAIL(4170, 1251);
  return TRUE;
}

BOOL CSelector::FreeSelInfo() {
  delete m_pSelInfo;
  m_pSelInfo = nullptr;
  return TRUE;
}

void CSelector::EndRun() {
  // The model borrows the target list: it goes first.
  FreeSelInfo();
  if (m_pTargetList) m_pTargetList->RELEASE();
  m_pTargetList = nullptr;
  if (m_pWrappingNode) m_pWrappingNode->RELEASE();
  m_pWrappingNode = nullptr;
  m_bOwnsWrappingNode = FALSE;
}

// Items -----------------------------------------------------------------------------

BOOL CSelector::ReadItem(LONG id, VARTYPE vt, WORD location, VARIANT* value) {
  tagQZMEMBER* member = nullptr;
  if (!ITEMGET(QZKIND_PROPERTY, QzMemberId(id), &member) || !member || member->prop.var.vt != vt)
    return SEL_FAIL(4154, location);
  *value = member->prop.var;  // borrowed: read before the next item call
  return TRUE;
}

BOOL CSelector::WriteItem(LONG id, const VARIANT& value, BYTE options, WORD location) {
  tagQZMEMBER member{};
  INITQZPROPDATA(&member.prop);
  member.prop.bOptions = options;
  member.prop.var = value;
  if (!ITEMSET(QZKIND_PROPERTY, QzMemberId(id), &member)) return SEL_FAIL(4160, location);
  return TRUE;
}

BOOL CSelector::LoadSelectorItems() {
  VARIANT v{};
  if (!ReadItem(SELITEM_STEPKIND, VT_I4, 1300, &v)) return FALSE;
  m_dwStepKind = DWORD(v.lVal);
  if (!m_pSelInfo->SetStepKind(m_dwStepKind)) return SEL_FAIL(4171, 1301);

  if (!ReadItem(SELITEM_LABELKIND, VT_I2, 1302, &v)) return FALSE;
  if (v.iVal < 0 || !m_pSelInfo->SetLabelKind(WORD(v.iVal))) return SEL_FAIL(4587, 1303);

  // Our BSTR has no null apart from "": an empty name means the first dimension.
  if (!ReadItem(SELITEM_STARTDIMENSION, VT_BSTR, 1304, &v)) return FALSE;
  CString start;
  try {
    start = v.bstrVal ? std::string(v.bstrVal, SysStringLen(v.bstrVal)) : std::string();
  } catch (const std::bad_alloc&) {
    return SEL_FAIL(4174, 1305);
  }
  if (!m_pSelInfo->SetStartDimension(start)) return SEL_FAIL(4174, 1305);

  if (!ReadItem(SELITEM_MINVALUES, VT_I4, 1306, &v)) return FALSE;
  m_pSelInfo->SetMinValues(v.lVal);
  if (!ReadItem(SELITEM_MAXVALUES, VT_I4, 1307, &v)) return FALSE;
  m_pSelInfo->SetMaxValues(v.lVal);
  if (!m_pSelInfo->SetMode(1)) return SEL_FAIL(4180, 1308);

  if (m_dwStepKind == SELSTEP_MAIN && !LoadMainOptions()) return SEL_FAIL(4172, 1309);
  if (m_dwStepKind == SELSTEP_COMPACT && !LoadMiniOptions()) return SEL_FAIL(4173, 1310);
  if (!BindTargetObject()) return SEL_FAIL(4177, 1313);
  return TRUE;
}

BOOL CSelector::LoadMainOptions() {
  VARIANT v{};
  if (!ReadItem(SELITEM_ENABLEDSTEPS, VT_I4, 1401, &v)) return FALSE;
  if (!m_pSelInfo->SetEnabledSteps(DWORD(v.lVal))) return SEL_FAIL(4183, 1402);
  struct Option {
    LONG id;
    void (CSelInfo::*set)(BOOL);
    WORD location;
  } options[] = {
      {SELITEM_LISTFUNCTION, &CSelInfo::SetListFunctionButton, 1403},
      {SELITEM_RESETBUTTON, &CSelInfo::SetResetButton, 1404},
      {SELITEM_LIBRARYBUTTON, &CSelInfo::SetLibraryButton, 1405},
      {SELITEM_SHOWVALUES, &CSelInfo::SetShowValueList, 1406},
      {SELITEM_SHOWDESCRIPTION, &CSelInfo::SetShowDescription, 1407},
      {SELITEM_DIMSASLIST, &CSelInfo::SetDimensionsAsList, 1408},
  };
  for (const Option& o : options) {
    BOOL16 flag = FALSE;
    if (!GETPROPBOOLVAL(this, QzMemberId(o.id), &flag)) return SEL_FAIL(4154, o.location);
    (m_pSelInfo->*o.set)(flag ? TRUE : FALSE);
  }
  return TRUE;
}

BOOL CSelector::LoadMiniOptions() {
  VARIANT v{};
  if (!ReadItem(SELITEM_MINISTYLE, VT_I2, 1500, &v)) return FALSE;
  if (v.iVal < 0 || !m_pSelInfo->SetMiniLabelStyle(WORD(v.iVal))) return SEL_FAIL(4184, 1501);
  if (!ReadItem(SELITEM_MINITEXT, VT_BSTR, 1502, &v)) return FALSE;
  m_pSelInfo->SetMiniLabelText(
      v.bstrVal ? CString(std::string(v.bstrVal, SysStringLen(v.bstrVal))) : CString());
  return TRUE;
}

// Target ----------------------------------------------------------------------------

BOOL CSelector::BindTargetObject() {
  m_nTargetKind = kNoTarget;
  IQzObject* target = nullptr;
  if (!GETPROPOBJVAL(this, QzMemberId(SELITEM_TARGET), &target) || !target) return SEL_FAIL(4154, 1600);

  // A new "Edge Nodes" list into the target list, holding a copy of a node.
  auto listOfCopy = [this](IQzObject* node, WORD noListAt, WORD noInterfaceAt, WORD noCopyAt) {
    if (!DERIVEFROMBUILTIN(QzNameOrId(kEdgeNodesClass), kEdgeNodesName, nullptr, &m_pTargetList) || !m_pTargetList) {
      m_pTargetList = nullptr;
      return SEL_FAIL(4186, noListAt);
    }
    IQzEdgeNode* edge = NodeInterface(node);
    if (!edge) return SEL_FAIL(4194, noInterfaceAt);
    IQzObject* copy = edge->CLONE(m_pTargetList);  // the list holds it
    edge->RELEASE();
    if (!copy) return SEL_FAIL(4193, noCopyAt);
    return TRUE;
  };

  if (IQzCube* cube = Query<IQzCube>(target, IID_IQzCube)) {
    m_nTargetKind = kCube;
    m_pTargetList = cube->GETEDGENODES();
    cube->RELEASE();
    if (!m_pTargetList) return SEL_FAIL(4193, 1601);
  } else if (IQzEdge* edge = Query<IQzEdge>(target, IID_IQzEdge)) {
    m_nTargetKind = kEdge;
    m_pTargetList = edge->GETEDGENODES();
    edge->RELEASE();
    if (!m_pTargetList) return SEL_FAIL(4193, 1602);
  } else if (IQzEdgeNode* node = Query<IQzEdgeNode>(target, IID_IQzEdgeNode)) {
    node->RELEASE();
    m_nTargetKind = kEdgeNode;
    if (!listOfCopy(target, 1603, 1604, 1604)) return FALSE;
    m_pSelInfo->SetSingleNodeTarget(TRUE);
    if (!m_pSelInfo->SetMode(2)) return SEL_FAIL(4180, 1605);
  } else if (IQzSavedSelection* saved = Query<IQzSavedSelection>(target, IID_IQzSavedSelection)) {
    saved->RELEASE();
    m_nTargetKind = kSavedSelection;
    IQzObject* container = nullptr;
    IQzEdgeNode* containerNode = nullptr;
    if (target->GETCONTAINER(&container) && container) containerNode = NodeInterface(container);
    if (containerNode) {
      containerNode->RELEASE();
      m_pWrappingNode = container;
      m_pWrappingNode->ADDREF();
    } else if (!WrapSavedSelection(target)) {
      return SEL_FAIL(4624, container ? 1606 : 1607);
    }
    if (!listOfCopy(m_pWrappingNode, 1608, 1609, 1610)) return FALSE;
    m_pSelInfo->SetSingleNodeTarget(TRUE);
    if (!m_pSelInfo->SetMode(2)) return SEL_FAIL(4180, 1611);
  } else {
    return SEL_FAIL(4190, 1612);
  }
  if (!m_pSelInfo->SetTarget(m_pTargetList)) return SEL_FAIL(4403, 1613);
  return TRUE;
}

BOOL CSelector::WrapSavedSelection(IQzObject* saved) {
  if (m_pWrappingNode) m_pWrappingNode->RELEASE();
  m_pWrappingNode = nullptr;
  m_bOwnsWrappingNode = FALSE;
  if (!DERIVEFROMBUILTIN(QzNameOrId(kEdgeNodeClass), nullptr, nullptr, &m_pWrappingNode) || !m_pWrappingNode) {
    m_pWrappingNode = nullptr;
    return SEL_FAIL(4186, 1760);
  }
  // Held from here on, so a failure below gives it back with the run.
  m_bOwnsWrappingNode = TRUE;
  if (saved) {
    if (!SETPROPOBJVAL(m_pWrappingNode, QzMemberId(kNodeSelection), saved)) return SEL_FAIL(4597, 1761);
    IQzEdgeNode* node = NodeInterface(m_pWrappingNode);
    if (!node) return SEL_FAIL(4194, 1762);
    BOOL loaded = node->LOAD();
    node->RELEASE();
    if (!loaded) return SEL_FAIL(4625, 1763);
  }
  return TRUE;
}

// Write-back -----------------------------------------------------------------------

BOOL CSelector::SaveSelectorItems() {
  if (m_dwStepKind == SELSTEP_MAIN) {
    struct Option {
      LONG id;
      BOOL (CSelInfo::*get)(BOOL*) const;
      WORD location;
    } options[] = {
        {SELITEM_LISTFUNCTION, &CSelInfo::GetListFunctionButton, 1730},
        {SELITEM_LIBRARYBUTTON, &CSelInfo::GetLibraryButton, 1731},
        {SELITEM_RESETBUTTON, &CSelInfo::GetResetButton, 1732},
        {SELITEM_SHOWVALUES, &CSelInfo::GetShowValueList, 1733},
        {SELITEM_SHOWDESCRIPTION, &CSelInfo::GetShowDescription, 1734},
        {SELITEM_DIMSASLIST, &CSelInfo::GetDimensionsAsList, 1735},
    };
    for (const Option& o : options) {
      BOOL flag = FALSE;
      (m_pSelInfo->*o.get)(&flag);
      if (!WriteItem(o.id, Bool(flag, -1), QZWO_COMPARE, o.location)) return FALSE;
    }
  }
  if (!WriteItem(SELITEM_LABELKIND, I2(SHORT(m_pSelInfo->GetLabelKind())), QZWO_COMPARE, 1736)) return FALSE;
  DWORD mask = 0;
  m_pSelInfo->GetEnabledSteps(&mask);
  if (!WriteItem(SELITEM_ENABLEDSTEPS, I4(LONG(mask)), QZWO_COMPARE, 1737)) return FALSE;
  if (!WriteItem(SELITEM_MAXVALUES, I4(m_pSelInfo->GetMaxValues()), QZWO_COMPARE, 1738)) return FALSE;
  return TRUE;
}

// The target node takes the first node of the target list; locations from
// firstAt on: first content, interface, TAKESELECTION, APPLYCONFIRMED.
BOOL CSelector::HandBack(IQzObject* node, WORD firstAt) {
  IQzObject* first = ContentAt(m_pTargetList, 0);
  if (!first) return SEL_FAIL(4141, firstAt);
  IQzEdgeNode* edge = NodeInterface(node);
  if (!edge) return SEL_FAIL(4194, WORD(firstAt + 1));
  BOOL ok = edge->TAKESELECTION(first, 1);
  if (!ok) {
    SEL_PUSH_ERROR(4205, WORD(firstAt + 2));
  } else if (m_pSelInfo->IsConfirmed() && !edge->APPLYCONFIRMED()) {
    SEL_PUSH_ERROR(4593, WORD(firstAt + 3));
    ok = FALSE;
  }
  edge->RELEASE();
  return ok;
}

BOOL CSelector::ApplySelection() {
  BOOL ok = FALSE, changed = FALSE;
  m_pSelInfo->GetResult(&ok);
  if (!WriteItem(SELITEM_OK, Bool(ok, 1), 0, 1700)) return FALSE;
  m_pSelInfo->IsChanged(&changed);
  changed = ok && changed;
  if (!WriteItem(SELITEM_CHANGED, Bool(changed, 1), 0, 1702)) return FALSE;
  if (!m_pTargetList) return SEL_FAIL(4133, 1703);
  if (!changed) {
    EndRun();
    return TRUE;
  }

  IQzObject* list = nullptr;
  if (!m_pSelInfo->GetTargetList(&list)) return SEL_FAIL(4404, 1705);
  if (list != m_pTargetList) return SEL_FAIL(4097, 1706);

  BOOL hasMeasures = FALSE;
  CString measureDimension;
  if (!m_pSelInfo->FindMeasureDimension(&hasMeasures, measureDimension, FALSE)) return SEL_FAIL(4347, 1707);
  if (hasMeasures) {
    IQzObject* node = nullptr;
    WORD at = 0;
    if (!m_pSelInfo->FindNode(measureDimension, &node, &at)) return SEL_FAIL(4361, 1708);
    IQzEdgeNode* edge = NodeInterface(node);
    if (!edge) return SEL_FAIL(4194, 1709);
    LONG measuresChanged = 0;
    if (!edge->SETMEASURES(m_pSelInfo->GetMeasureNames(), &measuresChanged)) {
      edge->RELEASE();
      return SEL_FAIL(4519, 1710);
    }
    BOOL16 selChanged = FALSE;
    GETPROPBOOLVAL(node, QzMemberId(SELNODE_SELCHANGED), &selChanged);
    if (selChanged && measuresChanged && !edge->REBUILD()) {
      edge->RELEASE();
      return SEL_FAIL(4543, 1711);
    }
    edge->RELEASE();
  }

  IQzObject* target = nullptr;
  if (!GETPROPOBJVAL(this, QzMemberId(SELITEM_TARGET), &target) || !target) return SEL_FAIL(4154, 1712);
  switch (m_nTargetKind) {
    case kCube: {
      IQzCube* cube = Query<IQzCube>(target, IID_IQzCube);
      if (!cube) return SEL_FAIL(4194, 1713);
      BOOL taken = cube->SETEDGENODES(m_pTargetList, 0);
      cube->RELEASE();
      if (!taken) return SEL_FAIL(4187, 1714);
      break;
    }
    case kEdge: {
      IQzEdge* edge = Query<IQzEdge>(target, IID_IQzEdge);
      if (!edge) return SEL_FAIL(4194, 1715);
      BOOL taken = edge->SETEDGENODES(m_pTargetList, 0);
      edge->RELEASE();
      if (!taken) return SEL_FAIL(4187, 1716);
      break;
    }
    case kEdgeNode:
      if (!HandBack(target, 1717)) return FALSE;
      break;
    case kSavedSelection:
      if (!HandBack(m_pWrappingNode, 1721)) return FALSE;
      break;
    default:
      return SEL_FAIL(4097, 1725);
  }
  EndRun();
  return TRUE;
}
