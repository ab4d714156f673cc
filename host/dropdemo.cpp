// The drag-and-drop demo: the person picks a property of the SELECTOR
// prototype from its popup member list, then drags the prototype onto the
// desktop, which refuses it (it is no desktop object). Until the selector
// library serves its prototype, the base object's stands in.
#include "dropdemo.h"

#include <cstdio>
#include <string>

#include "driver.h"
#include "win32.h"

namespace {

// The member list picks its first entry; the drag moves over the desktop
// and lets go there.
const char kDropScript[] =
    "dialog 104 qzobsres\n"
    "  select 105 0\n"
    "  enter\n"
    "drag\n"
    "  move 600 400\n"
    "  move 620 420\n"
    "  release 620 420\n";

template <class I>
I* Entry(QZENTRYPROC entry, REFIID iid) {
  void* p = nullptr;
  return entry(iid, &p) == S_OK ? static_cast<I*>(p) : nullptr;
}

// The drop source a window object would use for a drag of an object.
class Source final : public IDropSource {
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

}  // namespace

int RunDropDemo(QZENTRYPROC entry) {
  std::string error;
  if (!QzDriverLoadScript(kDropScript, &error)) {
    std::fprintf(stderr, "qzhost: drop script: %s\n", error.c_str());
    return 1;
  }
  IQzNameService* names = Entry<IQzNameService>(entry, IID_IQzNameService);
  IQzDropService* drop = Entry<IQzDropService>(entry, IID_IQzDropService);
  IQzObject* selector = nullptr;
  int result = 1;
  if (!names || !drop) {
    std::fprintf(stderr, "qzhost: the name service or the drop service is not offered\n");
  } else if ((!names->GETBUILTIN(QzNameOrId("SELECTOR"), &selector) || !selector) &&
             (!names->GETBUILTIN(QzNameOrId("BaseObject"), &selector) || !selector)) {
    std::fprintf(stderr, "qzhost: no SELECTOR prototype\n");
  } else {
    LPSTR name = nullptr;
    std::string className = selector->GETNAME(QZNAME_NAME, &name) && name ? name : "?";
    std::printf("drag-and-drop with the %s prototype\n", className.c_str());
    QzMemberId id = QZMEMBERID_NONE;
    BOOL16 picked = drop->POPUPMEMBERLIST(selector, QZKIND_PROPERTY, &id);
    std::printf("member list: %s, property id 0x%08lX\n", picked ? "picked" : "nothing picked",
                static_cast<unsigned long>(id.value));
    Source source;
    DWORD effect = 0xFFFF;
    size_t cursorsBefore = QzGetCursorLog().size();
    HRESULT hr = drop->DODRAGDROP(selector, &source, 0x19, &effect);
    std::printf("drag onto the desktop: status 0x%08lX, effect %lu\n", static_cast<unsigned long>(hr),
                static_cast<unsigned long>(effect));
    const std::vector<HCURSOR>& log = QzGetCursorLog();
    for (size_t i = cursorsBefore; i < log.size(); ++i) {
      const char* what = log[i] == QzDragDefaultCursor(0) ? "no-drop (effect 0)" : "another";
      std::printf("  cursor shown: %s\n", what);
    }
    result = picked && hr == S_OK && effect == 0 ? 0 : 1;
  }
  if (drop) drop->RELEASE();
  if (names) names->RELEASE();
  for (const std::string& p : QzDriverPending()) std::fprintf(stderr, "qzhost: drop script step not used: %s\n", p.c_str());
  if (!QzDriverPending().empty() || QzDriverFailureCount() > 0) result = 1;
  return result;
}
