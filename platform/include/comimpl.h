// The reference-counted IUnknown that every plain component object of the
// platform shares: QueryInterface over a fixed list of interfaces, a counter
// that starts at one, and deletion on the last Release.
//
//   class Stream final : public QzComObject<Stream, QzInterface<IStream, IID_IStream>> { ... };
//
// IID_IUnknown answers with the first interface of the list. A class may
// add two public members that hide the defaults:
//   HRESULT queryMore(REFIID riid, void** ppv)  ids outside the list (*ppv is
//                                               null on entry); E_NOINTERFACE by default
//   void onFinalRelease()                       runs just before the object is deleted
#pragma once

#include <atomic>
#include <type_traits>

#include "com.h"

// One entry of the interface list: the interface and the id it answers to.
template <class I, const IID& Id>
struct QzInterface {
  using type = I;
  static constexpr const IID& iid = Id;
};

template <class Derived, class First, class... Rest>
class QzComObject : public First::type, public Rest::type... {
  static_assert((std::is_base_of_v<IUnknown, typename First::type> && ... &&
                 std::is_base_of_v<IUnknown, typename Rest::type>),
                "every listed interface derives from IUnknown");

 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(static_cast<typename First::type*>(this));
      AddRef();
      return S_OK;
    }
    if (findListed<First, Rest...>(riid, ppv)) {
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return static_cast<Derived*>(this)->queryMore(riid, ppv);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      Derived* self = static_cast<Derived*>(this);
      self->onFinalRelease();
      delete self;
    }
    return n;
  }

 protected:
  QzComObject() = default;
  ~QzComObject() = default;

  HRESULT queryMore(REFIID, void**) { return E_NOINTERFACE; }
  void onFinalRelease() {}

 private:
  template <class... Entries>
  bool findListed(REFIID riid, void** ppv) {
    return ((IsEqualIID(riid, Entries::iid) ? (*ppv = static_cast<typename Entries::type*>(this), true) : false) ||
            ...);
  }

  std::atomic<ULONG> refs_{1};
};
