// CQZSTDUNKNOWN: the reference-counted identity of every framework object.
// A table of interface id -> interface pointer, plus delegate unknowns that
// are asked in order when the table has no answer.
#pragma once

#include <vector>

#include "qzinterfaces.h"

class CQZSTDUNKNOWN : public IUnknown {
 public:
  // The count starts at 1 and belongs to the creator. Without an outer
  // unknown the map stands as its own outer.
  explicit CQZSTDUNKNOWN(IUnknown* outer = nullptr);

  // The three operations of the standard unknown, then the destructor. A
  // derived map that replaces one of them replaces it for IUnknown callers too.
  QZ_FORWARD_IUNKNOWN
  virtual HRESULT QUERYINTERFACE(REFIID iid, void** out);
  virtual ULONG ADDREF();
  virtual ULONG RELEASE();
  virtual ~CQZSTDUNKNOWN();

  // Appends the pair without taking a reference; the id must outlive the
  // map. Lookup stops at the first match, so a second entry for the same id
  // is never found.
  BOOL16 ADDINTERFACE(const IID* iid, IUnknown* iface);
  template <class I>
  BOOL16 ADDINTERFACE(const IID* iid, I* iface) {
    return ADDINTERFACE(iid, AsUnknown(iface));
  }
  // Removes the first entry for the id (no release). FALSE for IUnknown's id
  // and for an id not in the table.
  BOOL16 REMOVEINTERFACE(REFIID iid);
  // Takes one reference on the delegate; it is asked after the table.
  BOOL16 ADDDELEGATE(IUnknown* delegate);

  IUnknown* GetUnknown() { return this; }
  IUnknown* GetOuter() const { return m_pOuter; }
  ULONG GetRefCount() const { return m_cRef; }
  WORD GetInterfaceCount() const { return static_cast<WORD>(m_iids.size()); }
  WORD GetDelegateCount() const { return static_cast<WORD>(m_delegates.size()); }

  CQZSTDUNKNOWN(const CQZSTDUNKNOWN&) = delete;
  CQZSTDUNKNOWN& operator=(const CQZSTDUNKNOWN&) = delete;

 protected:
  ULONG m_cRef;
  IUnknown* m_pOuter;
  std::vector<const IID*> m_iids;
  std::vector<IUnknown*> m_interfaces;  // parallel to m_iids; not counted
  std::vector<IUnknown*> m_delegates;   // one reference each
};

inline IUnknown* AsUnknown(CQZSTDUNKNOWN* p) { return p ? p->GetUnknown() : nullptr; }
