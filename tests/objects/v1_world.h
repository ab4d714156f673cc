// Stand-ins for the classes the first-layout reader names, and writers of
// that layout's streams, shared by the reader's tests and its fuzz target.
//
// Each class is a standard object whose prototype is registered with the
// name service under the class name; what its objects saw is kept in its
// ClassTraits. Pictures answer the picture interface (READBITS takes a 32-bit
// length and that many bytes), projects the project interface (GETBRIEFING
// gives the first content of class "Briefing"), and "OLE" objects
// IPersistStorage (Load reads the stream "Contents").
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "made_objects.h"
#include "qzbytes.h"
#include "qzinterfaces.h"
#include "qzmemberdata.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"
#include "qzpicture.h"
#include "qzpropacc.h"
#include "qzref.h"
#include "qzstdobj.h"
#include "qzv1load.h"
#include "stubs.h"
#include "win32.h"

namespace v1world {

using fakes::kStockContainer;
using fakes::kStockName;
using fakes::kStockParent;
using fakes::kStockSecondText;
using fakes::kStockText;

struct ClassTraits {
  std::string name;
  DWORD flags = 0;  // object flags of objects derived from the class
  std::vector<std::pair<LONG, VARTYPE>> properties;
  std::vector<LONG> events;
  bool picture = false;
  bool project = false;
  bool persistStorage = false;

  // Observations.
  int readBits = 0;
  std::vector<BYTE> bits;        // what the last READBITS read
  int fileSets = 0;              // sets of the picture file property
  int briefingRequests = 0;
  int contentGets = 0;           // ITEMGET of contents by index
  int oleLoads = 0;
  std::string oleContents;       // the stream "Contents" the last Load read
  bool failOleLoad = false;
};

class V1Object;

#define V1WORLD_OP_STUB(I, R, N, P) \
  R N P override { return R{}; }

class PicturePart : public fakes::OwnedPart<IQzPicture> {
 public:
  PicturePart(IQzObject* owner, ClassTraits* traits) : OwnedPart(owner), traits_(traits) {}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
  QZOPS_IQzPictureOle(V1WORLD_OP_STUB, IQzPicture)
  V1WORLD_OP_STUB(I, HRESULT, GET_PICTUREFILENAME, (BSTR*))
  V1WORLD_OP_STUB(I, HRESULT, GET_PICTUREINPROJECT, (BOOL16*))
  V1WORLD_OP_STUB(I, HRESULT, DRAW, (HDC, const RECT*, const RECT*))
  V1WORLD_OP_STUB(I, BOOL16, LOADBUFFER, (const void*, DWORD))
  V1WORLD_OP_STUB(I, BOOL16, ICONTOCURSOR, (HCURSOR*))
  V1WORLD_OP_STUB(I, BOOL16, WRITEBITS, (IStream*))
#pragma GCC diagnostic pop
  WORD READBITS(IStream* stream) override {
    ++traits_->readBits;
    traits_->bits.clear();
    BYTE head[4];
    ULONG got = 0;
    if (FAILED(stream->Read(head, 4, &got)) || got != 4) return 9;
    ULONG n = qzbytes::Load32(head);
    if (n > 4096) return 9;
    std::vector<BYTE> bits(n);
    if (n && (FAILED(stream->Read(bits.data(), n, &got)) || got != n)) return 9;
    traits_->bits = bits;
    return 0;
  }

 private:
  ClassTraits* traits_;
};

using ProjectStub = fakes::OwnedPart<fakes::StubQzProject>;

// Everything but GETBRIEFING answers as a stub.
class ProjectPart : public ProjectStub {
 public:
  ProjectPart(IQzObject* owner, ClassTraits* traits) : ProjectStub(owner), traits_(traits) {}
  BOOL16 GETBRIEFING(IQzObject** briefing) override;

 private:
  ClassTraits* traits_;
};

class OlePart : public IPersistStorage {
 public:
  OlePart(IQzObject* owner, ClassTraits* traits) : owner_(owner), traits_(traits) {}
  HRESULT QueryInterface(REFIID iid, void** out) override { return owner_->QUERYINTERFACE(iid, out); }
  ULONG AddRef() override { return owner_->ADDREF(); }
  ULONG Release() override { return owner_->RELEASE(); }
  HRESULT GetClassID(CLSID*) override { return E_FAIL; }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT InitNew(IStorage*) override { return E_FAIL; }
  HRESULT Load(IStorage* storage) override {
    ++traits_->oleLoads;
    if (traits_->failOleLoad) return E_FAIL;
    QzRef<IStream> s;
    HRESULT hr = storage->OpenStream("Contents", nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, s.Put());
    if (FAILED(hr)) return hr;
    char buf[256];
    ULONG got = 0;
    hr = s->Read(buf, sizeof buf, &got);
    if (FAILED(hr)) return hr;
    traits_->oleContents.assign(buf, got);
    return S_OK;
  }
  HRESULT Save(IStorage*, BOOL) override { return E_FAIL; }
  HRESULT SaveCompleted(IStorage*) override { return S_OK; }
  HRESULT HandsOffStorage() override { return S_OK; }

 private:
  IQzObject* owner_;
  ClassTraits* traits_;
};

class V1Object : public CQZSTDOBJECT {
 public:
  V1Object(ClassTraits* traits, DWORD flags, IUnknown** unknown)
      : CQZSTDOBJECT(nullptr, unknown, flags), traits_(traits), picture_(this, traits), project_(this, traits), ole_(this, traits) {
    bool prototype = (flags & QZOF_BUILTIN) != 0;
    if (!prototype && traits->picture) m_map.ADDINTERFACE(&IID_IQzPicture, &picture_);
    if (!prototype && traits->project) m_map.ADDINTERFACE(&IID_IQzProject, &project_);
    if (!prototype && traits->persistStorage) {
      // An outside OLE object persists itself: its own part answers in place
      // of the object services' storage handler.
      m_map.REMOVEINTERFACE(IID_IPersistStorage);
      if (m_pPersistStorage) m_pPersistStorage->Release();
      m_pPersistStorage = nullptr;
      m_map.ADDINTERFACE(&IID_IPersistStorage, static_cast<IUnknown*>(&ole_));
    }
  }

  static IQzObject* Make(ClassTraits* traits, DWORD flags) { return fakes::NewObject<V1Object>(traits, flags); }

  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    if (!object) return FALSE;
    *object = Make(traits_, traits_->flags);
    return *object ? TRUE : FALSE;
  }
  BOOL16 ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override {
    tagQZMEMBERDEF* def = nullptr;
    if (traits_->picture && ITEMGETDEF(QZKIND_PROPERTY, index, &def) && def && def->head.lMemberId == QZV1_PICTUREFILE)
      ++traits_->fileSets;
    return CQZSTDOBJECT::ONAFTERITEMSET(kind, index, member);
  }
  using CQZSTDOBJECT::ITEMGET;
  BOOL16 ITEMGET(WORD kind, WORD index, tagQZMEMBER** member) override {
    if ((kind & 0xFF) == QZKIND_CONTENT) ++traits_->contentGets;
    return CQZSTDOBJECT::ITEMGET(kind, index, member);
  }

 private:
  ClassTraits* traits_;
  PicturePart picture_;
  ProjectPart project_;
  OlePart ole_;
};

inline BOOL16 ProjectPart::GETBRIEFING(IQzObject** briefing) {
  ++traits_->briefingRequests;
  if (!briefing) return FALSE;
  *briefing = nullptr;
  WORD count = owner_->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    IQzObject* content = nullptr;
    if (!GETCONTENTITEM(owner_, i, &content) || !content) continue;
    IQzObject* builtIn = nullptr;
    LPSTR name = nullptr;
    if (content->GETBUILTINPARENT(&builtIn) && builtIn && builtIn->GETNAME(QZNAME_NAME, &name) && name &&
        std::string(name) == "Briefing") {
      *briefing = content;
      return TRUE;
    }
  }
  return FALSE;
}

inline void AddProperty(IQzObject* object, LONG id, VARTYPE vt) {
  char name[16];
  std::snprintf(name, sizeof name, "P%08X", static_cast<unsigned>(id));
  tagQZPROPDEF def = fakes::TypedPropDef(id, name, vt);
  object->ITEMADD(QZKIND_PROPERTY, object->ITEMGETCOUNT(QZKIND_PROPERTY), QzMemberDef(&def), nullptr);
}

inline void AddEvent(IQzObject* object, LONG id) {
  tagQZEVENTDEF def{};
  def.lMemberId = id;
  object->ITEMADD(QZKIND_EVENT, object->ITEMGETCOUNT(QZKIND_EVENT), QzMemberDef(&def), nullptr);
}

// The classes the reader names, their prototypes registered with a name
// service and released with the world.
class World {
 public:
  explicit World(IQzNameService* names) : names_(names) {
    const VARTYPE unk = VT_UNKNOWN;
    Add("Project", QZOF_OWNSTORAGE, {}).project = true;
    Add("Briefing", QZOF_OWNSTORAGE, {{QZV1_PICTUREPROPERTY, unk}, {0x20000010, VT_I4}});
    Add("Page", QZOF_OWNSTORAGE, {{QZV1_PAGEFLAG, VT_BOOL}, {QZV1_PAGEVALUE, VT_I2}, {0x20000010, VT_I4}});
    Add("Table", QZOF_OWNSTORAGE, {{0x20000010, VT_I4}});
    Add("Edge", QZOF_OWNSTORAGE, {{0x20000010, VT_I4}});
    Add("OLE", QZOF_OWNSTORAGE, {}).persistStorage = true;
    Add("Banner", 0, {{0x20000010, VT_I4}, {QZV1_FONTPROPERTY, unk}});
    ClassTraits& button = Add("Button", 0,
                            {{QZV1_BUTTONCODE, VT_I2}, {0x20000010, VT_I4}, {QZV1_PICTUREPROPERTY, unk},
                             {QZV1_FONTPROPERTY, unk}});
    button.events = {QZV1_QUICKACTIONEVENT};
    Add("QuickAction", 0, {{QZV1_BUTTONCODE, VT_I2}, {0x20001001, VT_I4}});
    Add("Font", 0, {{0x300000A1, VT_BSTR}, {0x300000A2, VT_R4}, {0x300000AF, VT_BOOL}});
    Add("Picture", 0, {{QZV1_PICTUREFILE, VT_BSTR}, {0x30000104, VT_I2}, {QZV1_PICTUREINPROJECT, VT_BOOL},
                       {0x3000010F, VT_I4}})
        .picture = true;
    Add("Selection", 0, {{0x20000004, VT_I4}, {0x20000006, VT_I4}, {0x20000018, VT_I4}, {0x20000019, VT_I4},
                         {0x30001001, VT_BSTR}});
    Add("EdgeNode", 0, {{0x20000002, VT_I4}, {0x30001001, VT_BSTR}, {QZV1_SELECTIONPROPERTY, unk}});
    // Old and new ids of the renumbered members (0x2000000D is not defined).
    Add("Selector", 0, {{0x20000001, VT_I4}, {0x20000002, VT_I4}, {0x20000003, VT_I4}, {0x20000004, VT_I4},
                        {0x20000005, VT_I4}, {0x2000000C, VT_I4}, {0x20000013, VT_I4}, {0x20000014, VT_I4},
                        {0x20000016, VT_I4}, {0x20000019, VT_I4}, {0x20000010, VT_I4}});
    for (auto& [name, entry] : classes_) {
      IQzObject* prototype = V1Object::Make(entry.traits.get(), QZOF_BUILTIN);
      entry.prototype = prototype;
      for (const fakes::PropertyDef& p : fakes::kStockProperties) AddProperty(prototype, p.id, p.vt);
      for (const auto& [id, vt] : entry.traits->properties) AddProperty(prototype, id, vt);
      for (LONG id : entry.traits->events) AddEvent(prototype, id);
      SETOBJECTNAME(prototype, name.c_str());
      if (names_) names_->ADDBUILTIN(prototype);
    }
  }
  ~World() {
    for (auto& [name, entry] : classes_) entry.prototype->RELEASE();
  }

  ClassTraits& Class(const std::string& name) { return *classes_.at(name).traits; }
  IQzObject* Prototype(const std::string& name) { return classes_.at(name).prototype; }

  // A new object of the class (one reference for the caller).
  IQzObject* Make(const std::string& name) {
    tagQZCREATECONTEXT named{};
    named.flags = QZCREATE_NAMED;
    IQzObject* made = nullptr;
    Prototype(name)->DERIVE(&named, &made);
    return made;
  }

  World(const World&) = delete;
  World& operator=(const World&) = delete;

 private:
  struct Entry {
    std::unique_ptr<ClassTraits> traits;
    IQzObject* prototype = nullptr;
  };
  ClassTraits& Add(const std::string& name, DWORD flags, std::vector<std::pair<LONG, VARTYPE>> properties) {
    auto traits = std::make_unique<ClassTraits>();
    traits->name = name;
    traits->flags = flags;
    traits->properties = std::move(properties);
    ClassTraits& ref = *traits;
    classes_[name].traits = std::move(traits);
    return ref;
  }
  IQzNameService* names_;
  std::map<std::string, Entry> classes_;
};

// Writers of the layout ------------------------------------------------------------

// The version-1 member id that converts to a current id.
inline DWORD V1Id(LONG current) {
  DWORD id = static_cast<DWORD>(current);
  DWORD kindIndex = (id >> 24) & 3;
  return (id & 0x00FFFFFFu) | ((id & 0x38000000u) << 2) | ((1u << kindIndex) << 24);
}

class V1Writer {
 public:
  std::vector<BYTE> bytes;
  qzbytes::ByteWriter w{bytes};

  V1Writer& StreamHeader(WORD version = 1) {
    w.U16(0xFFFE);
    w.U16(version);
    w.U16(0x0A03);
    w.U16(0);
    w.Zeros(16);
    return *this;
  }
  V1Writer& ObjectHeader(DWORD flags = 0) {
    w.U32(0);
    w.U32(0);
    w.U32(flags);
    w.U32(0xFFFFFFFFu);
    w.U32(0);
    return *this;
  }
  V1Writer& Text(const char* text) {  // a counted string or BSTR
    if (!text || !*text) {
      w.U32(0);
      return *this;
    }
    size_t n = std::strlen(text) + 1;
    w.U32(static_cast<uint32_t>(n));
    w.Bytes(text, n);
    w.Zeros((4 - n % 4) % 4);
    return *this;
  }
  V1Writer& Marker(WORD entryFlags, DWORD v1Id) {
    w.U32(0xAAAA0000u | entryFlags);
    w.U32(v1Id);
    return *this;
  }
  V1Writer& ValueHead(LONG id, WORD v1Flags = 0, WORD kind = 0) {
    Marker(0, V1Id(id));
    w.U16(v1Flags);
    w.U16(kind);
    return *this;
  }
  // A value of 4 stored bytes (a 2-byte value is followed by 2 zero bytes).
  V1Writer& Scalar(LONG id, VARTYPE vt, uint32_t bytes, WORD v1Flags = 0) {
    ValueHead(id, v1Flags);
    w.U16(vt);
    w.U16(0);
    w.U32(bytes);
    return *this;
  }
  V1Writer& I2(LONG id, SHORT v, WORD v1Flags = 0) { return Scalar(id, VT_I2, static_cast<uint16_t>(v), v1Flags); }
  V1Writer& I4(LONG id, LONG v, WORD v1Flags = 0) { return Scalar(id, VT_I4, static_cast<uint32_t>(v), v1Flags); }
  V1Writer& Bool(LONG id, bool v) { return Scalar(id, VT_BOOL, v ? 0xFFFF : 0); }
  V1Writer& Str(LONG id, const char* text, WORD v1Flags = 0, WORD kind = 0) {
    ValueHead(id, v1Flags, kind);
    w.U16(VT_BSTR);
    w.U16(0);
    return Text(text);
  }
  V1Writer& Definition(LONG id, const char* name) {
    Marker(0x4000, V1Id(id));
    w.Zeros(20);
    Text(name);
    return Text("help");
  }
  V1Writer& Junk(DWORD marker) {
    w.U32(marker);
    return *this;
  }
  V1Writer& End() {
    w.U32(0x0000FFFF);
    return *this;
  }
  V1Writer& Raw(const std::vector<BYTE>& more) {
    w.Bytes(more.data(), more.size());
    return *this;
  }
};

struct TocItem {
  const char* name;
  const char* className;
  LONG number;
  WORD flags = 0;
  const char* text = nullptr;
};

inline std::vector<BYTE> Toc(const std::vector<TocItem>& items) {
  V1Writer t;
  t.w.Zeros(24);
  t.w.U32(static_cast<uint32_t>(items.size()));
  t.w.Zeros(4);
  for (const TocItem& i : items) {
    t.w.Zeros(6);
    t.w.U16(0x1234);  // not used: taken as 0
    t.w.U16(i.flags);
    t.w.U16(0);
    t.w.U32(static_cast<uint32_t>(i.number));
    t.w.U32(0);
    t.Text(i.name).Text(i.text).Text("unused").Text(i.className);
  }
  return t.bytes;
}

inline HRESULT PutStream(IStorage* storage, const char* name, const std::vector<BYTE>& bytes) {
  QzRef<IStream> s;
  HRESULT hr = storage->CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, s.Put());
  if (FAILED(hr)) return hr;
  ULONG put = 0;
  if (!bytes.empty()) hr = s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put);
  return hr;
}

inline QzRef<IStorage> PutStorage(IStorage* storage, const char* name) {
  QzRef<IStorage> sub;
  storage->CreateStorage(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, sub.Put());
  return sub;
}

// A compound file in memory (its root storage).
inline QzRef<IStorage> MemoryFile() {
  QzRef<ILockBytes> bytes;
  QzRef<IStorage> root;
  if (FAILED(CreateILockBytesOnHGlobal(0, TRUE, bytes.Put()))) return root;
  StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, root.Put());
  return root;
}

}  // namespace v1world
