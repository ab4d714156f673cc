// CSelectorToolBar: the SELECTORTOOLBAR object, a toolbar with one button
// per step kind. Placed on a page it runs the pressed step on the object
// the user has selected (through a SELECTOR that belongs to that object);
// embedded in the main selector window it only passes its events on.
#pragma once

#include <string>

#include "qzstdtoolbar.h"
#include "seltoolbar.h"

// Members of the toolbar (and of its targets) the class reads.
inline constexpr LONG SELTB_MEMBER_SHOWN = 0x20000001;
inline constexpr LONG SELTB_MEMBER_ENABLED = 0x20000002;
inline constexpr LONG SELTB_MEMBER_EMBEDDED = 0x20000003;
inline constexpr LONG SELTB_MEMBER_SELECTOR = 0x3000200A;  // on targets and on the toolbar
inline constexpr LONG SELTB_MEMBER_USABLE = 0x30002007;    // on a candidate target

// Target interfaces of outside classes the toolbar hands a selector to.
DEFINE_OLEGUID(IID_IQzSelTarget87, 0x00025C87, 0, 0);  // class 1060: slot 19 runs a selector
DEFINE_OLEGUID(IID_IQzSelTarget48, 0x00025C48, 0, 0);  // slot 16: edge node of an object; 27: run

#define QZOPS_IQzSelTarget87(X, I)                                                            \
  X(I, BOOL, RESERVED3, ()) X(I, BOOL, RESERVED4, ()) X(I, BOOL, RESERVED5, ())               \
  X(I, BOOL, RESERVED6, ()) X(I, BOOL, RESERVED7, ()) X(I, BOOL, RESERVED8, ())               \
  X(I, BOOL, RESERVED9, ()) X(I, BOOL, RESERVED10, ()) X(I, BOOL, RESERVED11, ())             \
  X(I, BOOL, RESERVED12, ()) X(I, BOOL, RESERVED13, ()) X(I, BOOL, RESERVED14, ())            \
  X(I, BOOL, RESERVED15, ()) X(I, BOOL, RESERVED16, ()) X(I, BOOL, RESERVED17, ())            \
  X(I, BOOL, RESERVED18, ())                                                                  \
  /* 19: Runs the selector for the object. */                                                 \
  X(I, BOOL, RUNSELECTOR, (IQzObject* selector))

struct IQzSelTarget87 : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzSelTarget87)
};

#define QZOPS_IQzSelTarget48(X, I)                                                            \
  X(I, BOOL, RESERVED3, ()) X(I, BOOL, RESERVED4, ()) X(I, BOOL, RESERVED5, ())               \
  X(I, BOOL, RESERVED6, ()) X(I, BOOL, RESERVED7, ()) X(I, BOOL, RESERVED8, ())               \
  X(I, BOOL, RESERVED9, ()) X(I, BOOL, RESERVED10, ()) X(I, BOOL, RESERVED11, ())             \
  X(I, BOOL, RESERVED12, ()) X(I, BOOL, RESERVED13, ()) X(I, BOOL, RESERVED14, ())            \
  X(I, BOOL, RESERVED15, ())                                                                  \
  /* 16: The edge node the object stands for, borrowed; null for none. */                     \
  X(I, IQzObject*, GETEDGENODE, (IQzObject* object))                                          \
  X(I, BOOL, RESERVED17, ()) X(I, BOOL, RESERVED18, ()) X(I, BOOL, RESERVED19, ())            \
  X(I, BOOL, RESERVED20, ()) X(I, BOOL, RESERVED21, ()) X(I, BOOL, RESERVED22, ())            \
  X(I, BOOL, RESERVED23, ()) X(I, BOOL, RESERVED24, ()) X(I, BOOL, RESERVED25, ())            \
  X(I, BOOL, RESERVED26, ())                                                                  \
  /* 27: Runs the selector (a VT_DISPATCH VARIANT) for the object. */                         \
  X(I, BOOL, RUNSELECTOR, (IQzObject* object, VARIANT selector))

struct IQzSelTarget48 : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzSelTarget48)
};

class CSelectorToolBar : public CQzStdToolbar {
 public:
  CSelectorToolBar(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CSelectorToolBar() override;

  // The prototype factory of the class (registered with the module).
  static BOOL MakePrototype(IUnknown* outer, DWORD flags, IUnknown** unknown);

  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy, IQzObject** object) override;
  BOOL16 INIT(tagQZINITCONTEXT* context) override;
  BOOL16 TERM(DWORD flags) override;
  BOOL16 ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override;
  LONG SetBtnSize(LONG index, LONG a, LONG b, LONG c, LONG d) override;
  ULONG_PTR OnToolbarEvent(int code, TBEVBLOCK* block) override;

  // The steps of a press, open for tests.
  BOOL AddStepButtons();
  // The selected object to run on, its selector (borrowed) and whether the
  // caller must release the target (an edge node found for it).
  BOOL FindTarget(BOOL edgeNodeOption, IQzObject** target, IQzObject** selector, BOOL* release);
  // The selector in the object's member, made there when missing, else in
  // this toolbar's own member; borrowed.
  BOOL SelectorOf(IQzObject* object, IQzObject** selector);
  BOOL StepApplies(DWORD step);
  BOOL RunStep(IQzObject* target, IQzObject* selector, DWORD step);

  HBITMAP CurrentStrip() const { return m_hCurrentStrip; }
  HBITMAP DefaultStrip() const { return m_hDefaultStrip; }
  HBITMAP SizedStrip() const { return m_hSizedStrip; }
  const std::string& DimensionName() const { return m_dimension; }
  void SetDimensionName(const std::string& name) { m_dimension = name; }

 private:
  void ChooseStrip() { m_hCurrentStrip = m_sizeIndex == -1 ? m_hDefaultStrip : m_hSizedStrip; }
  BOOL16 IsEmbedded(BOOL16* embedded);
  void ShowStatus(WORD stringId);

  HBITMAP m_hSizedStrip = 0;
  HBITMAP m_hDefaultStrip = 0;
  HBITMAP m_hCurrentStrip = 0;
  std::string m_dimension;
};
