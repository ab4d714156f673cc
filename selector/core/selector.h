// The SELECTOR object: its items hold the step kind to run, the options of
// the selector windows, the value-count limits and the target (a data cube,
// an edge, an edge node or a saved selection). RUN builds a selection model
// from the items, runs the stored step, writes the options and the result
// back and hands the edited edge nodes back to the target. The model, the
// target list and a wrapping node live only for one RUN: every way out of a
// RUN, failed or not, gives them back.
#pragma once

#include "qzstdobj.h"
#include "win32.h"

class CSelInfo;
class CSelector;

DEFINE_OLEGUID(IID_IQzSelectorIdentity, 0x00025C40, 0, 0);

// Items of a SELECTOR (member kind 1).
inline constexpr LONG SELITEM_STEPKIND = 0x20000001;       // VT_I4
inline constexpr LONG SELITEM_LABELKIND = 0x20000002;      // VT_I2
inline constexpr LONG SELITEM_STARTDIMENSION = 0x20000003; // VT_BSTR; empty: the first dimension
inline constexpr LONG SELITEM_CHANGED = 0x20000004;        // VT_BOOL 1 or 0
inline constexpr LONG SELITEM_ENABLEDSTEPS = 0x20000006;   // VT_I4
inline constexpr LONG SELITEM_LISTFUNCTION = 0x20000007;   // boolean
inline constexpr LONG SELITEM_RESETBUTTON = 0x20000008;    // boolean
inline constexpr LONG SELITEM_LIBRARYBUTTON = 0x20000009;  // boolean
inline constexpr LONG SELITEM_SHOWVALUES = 0x2000000A;     // boolean
inline constexpr LONG SELITEM_DIMSASLIST = 0x2000000B;     // boolean
inline constexpr LONG SELITEM_MINISTYLE = 0x2000000D;      // VT_I2
inline constexpr LONG SELITEM_MINITEXT = 0x2000000E;       // VT_BSTR
inline constexpr LONG SELITEM_OK = 0x20000014;             // VT_BOOL 1 or 0
inline constexpr LONG SELITEM_MINVALUES = 0x20000015;      // VT_I4
inline constexpr LONG SELITEM_MAXVALUES = 0x20000016;      // VT_I4
inline constexpr LONG SELITEM_TARGET = 0x20000017;         // object
inline constexpr LONG SELITEM_SHOWDESCRIPTION = 0x20000018; // boolean

// Member definitions of the class in the selector's resource library.
inline constexpr WORD SEL_SELECTOR_MEMBERS = 5000;

// What a SELECTOR is recognised by: shares its owner's reference count.
class CSelectorIdentity : public IUnknown {
 public:
  CSelectorIdentity(CQZOBJECTUNKNOWN* map, CSelector* owner) : m_pMap(map), m_pOwner(owner) {}
  HRESULT QueryInterface(REFIID iid, void** out) override { return m_pMap->QUERYINTERFACE(iid, out); }
  ULONG AddRef() override { return m_pMap->ADDREF(); }
  ULONG Release() override { return m_pMap->RELEASE(); }
  virtual ~CSelectorIdentity() = default;
  CSelector* GetOwner() const { return m_pOwner; }

 private:
  CQZOBJECTUNKNOWN* m_pMap;  // not counted
  CSelector* m_pOwner;
};

class CSelector : public CQZSTDOBJECT {
 public:
  // Target kinds, by the first interface the target answers.
  enum TargetKind : WORD { kNoTarget = 0, kCube = 1, kEdge = 2, kEdgeNode = 3, kSavedSelection = 4 };

  CSelector(IUnknown* outer, IUnknown** unknown, DWORD flags);
  BOOL16 RUN(WORD mode) override;
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override;
  BOOL16 COPY(tagQZCREATECONTEXT* context, IQzObject** object) override;
  ~CSelector() override;

  // Inner steps of RUN.
  BOOL CreateSelInfo();
  BOOL FreeSelInfo();
  BOOL LoadSelectorItems();
  BOOL LoadMainOptions();
  BOOL LoadMiniOptions();
  BOOL BindTargetObject();
  // A new edge node (held by this object) wrapping the saved selection.
  BOOL WrapSavedSelection(IQzObject* saved);
  BOOL SaveSelectorItems();
  BOOL ApplySelection();

  WORD GetTargetKind() const { return m_nTargetKind; }
  CSelInfo* GetModel() const { return m_pSelInfo; }
  IQzObject* GetWrappingNode() const { return m_pWrappingNode; }

  // The prototype factory of the class (registered with the module).
  static BOOL MakePrototype(IUnknown* outer, DWORD flags, IUnknown** unknown);

 private:
  BOOL NewLike(tagQZCREATECONTEXT* context, IQzObject** object, bool copy);
  // Frees the model and gives back the target list and the wrapping node.
  void EndRun();
  BOOL ReadItem(LONG id, VARTYPE vt, WORD location, VARIANT* value);
  BOOL WriteItem(LONG id, const VARIANT& value, BYTE options, WORD location);
  BOOL HandBack(IQzObject* node, WORD firstAt);

  CSelectorIdentity* m_pIdentity = nullptr;
  CSelInfo* m_pSelInfo = nullptr;
  IQzObject* m_pTargetList = nullptr;  // one reference during a run
  WORD m_nTargetKind = kNoTarget;
  DWORD m_dwStepKind = 0;
  IQzObject* m_pWrappingNode = nullptr;  // one reference during a run
  BOOL m_bOwnsWrappingNode = FALSE;      // made by this object
  BOOL m_bRunning = FALSE;
};
