// Driver scripts in text form (the demo host reads them from files): any
// bytes either load or are refused with a line number; a loaded script's
// drags play without a target and leave nothing queued behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver.h"
#include "win32.h"

namespace {
class NoTarget final : public IDropSource {
 public:
  HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & (MK_LBUTTON | MK_RBUTTON)) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};
class NoData final : public IDataObject {
 public:
  HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};
void Quiet(const std::string&, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzDriverResetForTests();
  QzDriverSetFailureHandler(Quiet, nullptr);
  std::string error;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!QzDriverLoadScript(text, &error)) {
    if (error.rfind("line ", 0) != 0) std::abort();  // a refusal names its line
  } else {
    NoTarget source;
    NoData object;
    for (int i = 0; i < 8; ++i) {
      DWORD effect = 7;
      HRESULT hr = DoDragDrop(&object, &source, DROPEFFECT_COPY, &effect);
      if (hr != DRAGDROP_S_CANCEL || effect != 0) std::abort();  // nothing is registered
    }
  }
  QzDriverResetForTests();
  return 0;
}
