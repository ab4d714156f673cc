// The object stream format against golden files written by hand from the
// layout: the writer's bytes equal each file, and each file loads to the
// members it describes.
#include <algorithm>
#include <functional>
#include <set>

#include "fake_objects.h"
#include "persist_fixture.h"
#include "qzobjhelp.h"
#include "qzscript.h"

namespace persisttest {
namespace {

constexpr LONG kCount = 0x20000001;   // I2
constexpr LONG kTitle = 0x20000002;   // BSTR
constexpr LONG kCells = 0x20000003;   // I2 array
constexpr LONG kOwned = 0x20000004;   // owned object
constexpr LONG kLinked = 0x20000005;  // linked object
constexpr LONG kScratch = 0x20000006; // object that is not persisted
constexpr LONG kExternal = 0x20000007;
constexpr LONG kRun = 0x21000001;     // method
constexpr LONG kClick = 0x22000001;   // event

using fakes::TypedPropDef;

class GoldenTest : public PersistTest {
 public:
  using PersistTest::Add;
  using PersistTest::Derive;
  void SetUp() override {
    widget = AddClass("Widget", kStream);
    module = AddClass(WORD(1040), QZOF_NOTPERSISTED);
    for (auto d : {TypedPropDef(kCount, "Count", VT_I2), TypedPropDef(kTitle, "Title", VT_BSTR),
                   TypedPropDef(kCells, "Cells", VT_I2 | VT_ARRAY), TypedPropDef(kOwned, "Owned", VT_UNKNOWN),
                   TypedPropDef(kLinked, "Linked", VT_UNKNOWN), TypedPropDef(kScratch, "Scratch", VT_UNKNOWN)})
      ASSERT_TRUE(widget->ITEMADD(QZKIND_PROPERTY, 0xFFFF, QzMemberDef(&d), nullptr));
    tagQZPROPDEF ext = TypedPropDef(kExternal, "Outside", VT_I4);
    ext.lExternalId = 0x00000BEE;
    ASSERT_TRUE(widget->ITEMADD(QZKIND_PROPERTY, 0xFFFF, QzMemberDef(&ext), nullptr));
    tagQZMETHODDEF run{};
    run.lMemberId = kRun;
    run.pszName = const_cast<char*>("Run");
    ASSERT_TRUE(widget->ITEMADD(QZKIND_METHOD, 0xFFFF, QzMemberDef(&run), nullptr));
    tagQZEVENTDEF click{};
    click.lMemberId = kClick;
    ASSERT_TRUE(widget->ITEMADD(QZKIND_EVENT, 0xFFFF, QzMemberDef(&click), nullptr));
  }
  std::vector<BYTE> Saved(IQzObject* o) {
    // The dirty and changed marks are state of the session, not of the data.
    o->ISDIRTY(FALSE);
    o->GETVERSION();
    IStream* s = NewStream();
    EXPECT_TRUE(o->SAVE(s));
    std::vector<BYTE> b = StreamBytes(s);
    s->Release();
    return b;
  }
  static bool Load(IQzObject* o, const std::vector<BYTE>& bytes) {
    IStream* s = StreamOver(bytes);
    tagQZSTREAMHEADER header{};
    INITSTREAMHEADER(&header);
    tagQZOBJECTHEADER objectHeader{};
    bool ok = o->LOAD(s, &header, &objectHeader) != FALSE;
    s->Release();
    return ok;
  }
  IQzObject* Bare() { return PersistObject::Make(kStream, kStream); }
  IQzObject* Fresh() { return Derive(widget, nullptr); }
  static tagQZPROPDATA ObjectValue(IQzObject* o, WORD flags = 0) { return fakes::ObjectValue(o, flags); }
  static const tagQZPROPDATA* Prop(IQzObject* o, LONG id) {
    tagQZMEMBER* v = nullptr;
    return o->ITEMGET(QZKIND_PROPERTY, QzMemberId(id), &v) && v ? &v->prop : nullptr;
  }

  IQzObject* widget = nullptr;
  IQzObject* module = nullptr;
  std::vector<IQzObject*> keep;  // objects the built ones refer to
  void TearDown() override {
    for (IQzObject* o : keep) o->RELEASE();
    keep.clear();
    PersistTest::TearDown();
  }
};

struct GoldenCase {
  const char* file;
  // Makes the object whose SAVE must give the file (NULL: the file is only read).
  std::function<IQzObject*(GoldenTest&)> build;
  // The object the file is loaded into, and what it must then hold.
  std::function<IQzObject*(GoldenTest&)> fresh;
  std::function<void(GoldenTest&, IQzObject*)> check;
  bool resaves;  // saving the loaded object gives the file again
};

std::vector<GoldenCase> Cases() {
  using T = GoldenTest;
  return {
      {"empty_object.golden", [](T& t) { return t.Bare(); }, [](T& t) { return t.Bare(); },
       [](T&, IQzObject* o) { EXPECT_EQ(o->ITEMGETCOUNT(QZKIND_PROPERTY), 0); }, true},
      {"property_def.golden",
       [](T& t) {
         IQzObject* o = t.Bare();
         tagQZPROPDEF d = TypedPropDef(kCount, "Width", VT_I2);
         d.wRes[0] = 1, d.wRes[1] = 2, d.wRes[2] = 3;
         d.pszText2 = const_cast<char*>("abc");
         d.dwValidation = 0x80;
         EXPECT_TRUE(o->ITEMADD(QZKIND_PROPERTY, 0xFFFF, QzMemberDef(&d), nullptr));
         return o;
       },
       [](T& t) { return t.Bare(); },
       [](T&, IQzObject* o) {
         tagQZMEMBERDEF* d = nullptr;
         ASSERT_TRUE(o->ITEMGETDEF(QZKIND_PROPERTY, WORD(0), &d) && d);
         EXPECT_EQ(d->prop.lMemberId, kCount);
         EXPECT_STREQ(d->prop.pszName, "Width");
         EXPECT_STREQ(d->prop.pszText2, "abc");
         EXPECT_EQ(d->prop.pszText3, nullptr);
         EXPECT_EQ(d->prop.wRes[2], 3);
         EXPECT_EQ(d->prop.dwValidation, 0x80u);
       },
       true},
      {"method_def.golden",
       [](T& t) {
         IQzObject* o = t.Bare();
         tagQZMETHODPARAM params[2] = {{const_cast<char*>("From"), VT_I4}, {const_cast<char*>("To"), VT_BSTR}};
         tagQZMETHODDEF d{};
         d.lMemberId = kRun;
         d.wRes[0] = 7;
         d.pszName = const_cast<char*>("Run");
         d.pszText3 = const_cast<char*>("help");
         d.wFields[0] = VT_BOOL;
         d.wFields[3] = 2;
         d.pParams = params;
         EXPECT_TRUE(o->ITEMADD(QZKIND_METHOD, 0xFFFF, QzMemberDef(&d), nullptr));
         return o;
       },
       [](T& t) { return t.Bare(); },
       [](T&, IQzObject* o) {
         tagQZMEMBERDEF* d = nullptr;
         ASSERT_TRUE(o->ITEMGETDEF(QZKIND_METHOD, WORD(0), &d) && d);
         ASSERT_EQ(d->method.paramCount(), 2);
         EXPECT_STREQ(d->method.pParams[1].pszName, "To");
         EXPECT_EQ(d->method.pParams[1].wType, VT_BSTR);
       },
       true},
      {"event_def.golden",
       [](T& t) {
         IQzObject* o = t.Bare();
         tagQZEVENTDEF d{};
         d.lMemberId = kClick;
         d.wRes[0] = 9, d.wRes[1] = 8, d.wRes[2] = 7;
         EXPECT_TRUE(o->ITEMADD(QZKIND_EVENT, 0xFFFF, QzMemberDef(&d), nullptr));
         return o;
       },
       [](T& t) { return t.Bare(); },
       [](T&, IQzObject* o) { EXPECT_EQ(o->ITEMGETCOUNT(QZKIND_EVENT), 1); }, true},
      {"property_values.golden",
       [](T& t) {
         IQzObject* o = T::Derive(t.widget, "W1");
         IQzObject* part = T::Derive(t.widget, "Part1");
         IQzObject* other = T::Derive(t.widget, "Other");
         IQzObject* scratch = PersistObject::Make(QZOF_NOTPERSISTED, 0);
         t.keep.insert(t.keep.end(), {part, other, scratch});
         EXPECT_TRUE(SETPROPI2VAL(o, QzMemberId(kCount), 7));
         EXPECT_TRUE(SETPROPSTRVAL(o, QzMemberId(kTitle), "Hi"));
         tagQZPROPDATA cells;
         INITQZPROPDATA(&cells);
         SAFEARRAYBOUND bound{3, 0};
         cells.var.vt = VT_ARRAY | VT_I2;
         cells.var.parray = SafeArrayCreate(VT_I2, 1, &bound);
         for (LONG i = 0; i < 3; ++i) {
           SHORT x = SHORT(i + 1);
           SafeArrayPutElement(cells.var.parray, &i, &x);
         }
         EXPECT_TRUE(o->ITEMSET(QZKIND_PROPERTY, QzMemberId(kCells), QzMember(&cells)));
         VariantClear(&cells.var);
         tagQZPROPDATA v = T::ObjectValue(part);
         EXPECT_TRUE(o->ITEMSET(QZKIND_PROPERTY, QzMemberId(kOwned), QzMember(&v)));
         v = T::ObjectValue(other, QZVF_REFERENCE);
         EXPECT_TRUE(o->ITEMSET(QZKIND_PROPERTY, QzMemberId(kLinked), QzMember(&v)));
         v = T::ObjectValue(scratch);
         EXPECT_TRUE(o->ITEMSET(QZKIND_PROPERTY, QzMemberId(kScratch), QzMember(&v)));
         return o;
       },
       [](T& t) { return t.Fresh(); },
       [](T&, IQzObject* o) {
         std::string text;
         EXPECT_TRUE(GETPROPSTRVAL(o, WORD(0), text));
         EXPECT_EQ(text, "W1");
         const tagQZPROPDATA* owned = T::Prop(o, kOwned);
         ASSERT_TRUE(owned);
         EXPECT_EQ(owned->bKind, QZVK_OBJECT);
         ASSERT_EQ(owned->var.vt, VT_BSTR);  // made into an object by the persistence walk
         EXPECT_STREQ(owned->var.bstrVal, "Part1;Widget;");
         const tagQZPROPDATA* cells = T::Prop(o, kCells);
         ASSERT_TRUE(cells && cells->var.vt == (VT_ARRAY | VT_I2));
         EXPECT_EQ(cells->var.parray->rgsabound[0].cElements, 3u);
       },
       true},
      {"method_event_contents.golden",
       [](T& t) {
         IQzObject* o = T::Derive(t.widget, "W2");
         IQzObject* act = T::Derive(t.widget, "Act1");
         IQzObject* child = T::Derive(t.widget, "Child1");
         t.keep.insert(t.keep.end(), {act, child});
         tagQZMETHODVALUE e{};
         e.pObject = act;
         EXPECT_TRUE(o->ITEMSET(QZKIND_EVENT, QzMemberId(kClick), QzMember(&e)));
         tagQZMETHODVALUE m{};
         m.wValue = 0x01;
         m.pszRef = const_cast<char*>("Handler");
         EXPECT_TRUE(o->ITEMSET(QZKIND_METHOD, QzMemberId(kRun), QzMember(&m)));
         T::Add(o, child);
         return o;
       },
       [](T& t) { return t.Fresh(); },
       [](T&, IQzObject* o) {
         tagQZMEMBER* v = nullptr;
         ASSERT_TRUE(o->ITEMGET(QZKIND_METHOD, QzMemberId(kRun), &v) && v);
         EXPECT_EQ(v->method.wValue, 0x01);
         EXPECT_STREQ(v->method.pszRef, "Handler");
         ASSERT_EQ(o->ITEMGETCOUNT(QZKIND_CONTENT), 1);
         ASSERT_TRUE(o->ITEMGET(QZKIND_CONTENT, WORD(0), &v) && v);
         EXPECT_STREQ(v->content.pszRef, "Child1;Widget;");
       },
       true},
      {"orphan.golden",
       [](T& t) {
         IQzObject* o = t.Fresh();
         EXPECT_TRUE(T::Load(o, Golden("orphan.golden")));
         return o;
       },
       [](T& t) { return t.Fresh(); },
       [](T&, IQzObject* o) {
         CQzItemTable* props = CQZOBJECT::FromObject(o)->GETTABLE(QZKIND_PROPERTY);
         tagQZITEMENTRY* e = props->entry(WORD(props->COUNT() - 1));
         EXPECT_TRUE(e->wFlags & QZEF_ORPHAN);
         EXPECT_EQ(e->dwRef, 0x20000099u);
       },
       true},
      {"added_member.golden",
       [](T& t) {
         IQzObject* o = t.Fresh();
         tagQZPROPDEF d = TypedPropDef(0x20000010, "Extra", VT_I4);
         tagQZPROPDATA v;
         INITQZPROPDATA(&v);
         v.var.vt = VT_I4;
         v.var.lVal = 42;
         EXPECT_TRUE(o->ITEMADD(QZKIND_PROPERTY, 0xFFFF, QzMemberDef(&d), QzMember(&v)));
         return o;
       },
       [](T& t) { return t.Fresh(); },
       [](T&, IQzObject* o) {
         WORD at = 0, before = 0;
         ASSERT_TRUE(o->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(0x20000010), &at));
         ASSERT_TRUE(o->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kExternal), &before));
         EXPECT_EQ(at, before + 1);
         const tagQZPROPDATA* v = T::Prop(o, 0x20000010);
         ASSERT_TRUE(v);
         EXPECT_EQ(v->var.lVal, 42);
       },
       true},
      {"external_id.golden",
       [](T& t) {
         IQzObject* o = t.Fresh();
         EXPECT_TRUE(SETPROPI4VAL(o, QzMemberId(kExternal), 16));
         return o;
       },
       [](T& t) { return t.Fresh(); },
       [](T&, IQzObject* o) {
         const tagQZPROPDATA* v = T::Prop(o, kExternal);
         ASSERT_TRUE(v);
         EXPECT_EQ(v->var.lVal, 16);
       },
       true},
      {"unknown_tags.golden", nullptr, [](T& t) { return t.Bare(); },
       [](T&, IQzObject* o) { EXPECT_EQ(o->ITEMGETCOUNT(QZKIND_PROPERTY), 0); }, false},
      {"module_block.golden",
       [](T& t) {
         IQzObject* o = t.Bare();
         IQzObject* mod = T::Derive(t.module, "Mod");
         mod->ISDIRTY(FALSE);
         mod->GETVERSION();
         EXPECT_TRUE(o->SETMODULE(mod));
         mod->RELEASE();
         return o;
       },
       [](T& t) { return t.Bare(); },
       [](T&, IQzObject* o) {
         IQzObject* mod = nullptr;
         ASSERT_TRUE(o->GETMODULE(&mod) && mod);
         std::string name;
         EXPECT_TRUE(GETPROPSTRVAL(mod, WORD(0), name));
         EXPECT_EQ(name, "Mod");
       },
       false},  // the module read back is marked changed by its load
      {"variant_no_layout.golden", nullptr, [](T& t) { return t.Fresh(); },
       [](T&, IQzObject* o) {
         const tagQZPROPDATA* v = T::Prop(o, kCount);
         ASSERT_TRUE(v);
         EXPECT_EQ(v->var.vt, VT_EMPTY);
       },
       false},
  };
}

TEST_F(GoldenTest, WriterGivesEachFileAndEachFileLoads) {
  for (const GoldenCase& c : Cases()) {
    SCOPED_TRACE(c.file);
    std::vector<BYTE> golden = Golden(c.file);
    ASSERT_FALSE(golden.empty());
    if (c.build) {
      IQzObject* o = c.build(*this);
      std::vector<BYTE> written = Saved(o);
      EXPECT_EQ(Hex(written), Hex(golden));
      o->RELEASE();
    }
    IQzObject* loaded = c.fresh(*this);
    EXPECT_TRUE(Load(loaded, golden));
    c.check(*this, loaded);
    if (c.resaves) {
      EXPECT_EQ(Hex(Saved(loaded)), Hex(golden)) << "load and save again";
    }
    loaded->RELEASE();
  }
}

// Enabled once the table writer keys an added member by the nearest
// earlier member that has a definition (an orphan has none).
TEST_F(GoldenTest, AddedMemberAfterAnOrphanIsKeyedByTheMemberBeforeIt) {
  using T = GoldenTest;
  GoldenCase c = {"orphan_then_added.golden",
       [](T& t) {
         IQzObject* o = t.Fresh();
         EXPECT_TRUE(T::Load(o, Golden("orphan.golden")));
         tagQZPROPDEF d = TypedPropDef(0x20000010, "Extra", VT_I4);
         EXPECT_TRUE(o->ITEMADD(QZKIND_PROPERTY, 0xFFFF, QzMemberDef(&d), nullptr));
         return o;
       },
       [](T& t) { return t.Fresh(); },
       [](T&, IQzObject* o) {
         WORD at = 0;
         EXPECT_TRUE(o->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(0x20000010), &at));
       },
       false};
  IQzObject* o = c.build(*this);
  EXPECT_EQ(Hex(Saved(o)), Hex(Golden(c.file)));
  o->RELEASE();
  IQzObject* loaded = c.fresh(*this);
  EXPECT_TRUE(Load(loaded, Golden(c.file)));
  c.check(*this, loaded);
  loaded->RELEASE();
}

// The objects stored after an object's data follow in the order their
// values stand in the tables. A load can place those values elsewhere (a
// value of a member the class no longer has is kept last, as an orphan) or
// drop them (an added member the class now has itself): the loading walks
// still read the objects in the stream's order, and read past a dropped
// one, so every object gets its own bytes and the contents after them
// stay in step.
TEST_F(GoldenTest, StoredObjectsAreReadInTheStreamsOrderWhateverTheTablesDo) {
  constexpr LONG kSpare = 0x20000098;  // a member the class later lost
  constexpr LONG kLater = 0x20000097;  // added to the object, later given to the class
  IQzObject* old = AddClass("OldWidget", kStream);
  for (auto d : {TypedPropDef(kSpare, "Spare", VT_UNKNOWN), TypedPropDef(kOwned, "Owned", VT_UNKNOWN)})
    ASSERT_TRUE(old->ITEMADD(QZKIND_PROPERTY, 0xFFFF, QzMemberDef(&d), nullptr));
  IQzObject* host = Derive(old, "Host");
  auto part = [&](const char* name) {
    IQzObject* p = Derive(widget, name);
    p->ISDIRTY(FALSE);
    p->GETVERSION();
    keep.push_back(p);
    return p;
  };
  tagQZPROPDATA v = ObjectValue(part("PartA"));
  ASSERT_TRUE(host->ITEMSET(QZKIND_PROPERTY, QzMemberId(kSpare), QzMember(&v)));
  v = ObjectValue(part("PartB"));
  ASSERT_TRUE(host->ITEMSET(QZKIND_PROPERTY, QzMemberId(kOwned), QzMember(&v)));
  tagQZPROPDEF later = TypedPropDef(kLater, "Later", VT_UNKNOWN);
  v = ObjectValue(part("PartC"));
  ASSERT_TRUE(host->ITEMADD(QZKIND_PROPERTY, 0xFFFF, QzMemberDef(&later), QzMember(&v)));
  Add(host, part("PartD"));
  host->ISDIRTY(FALSE);
  host->GETVERSION();

  auto save = [](IQzObject* o) {
    QzRef<IPersistStream> persist;
    EXPECT_EQ(o->QUERYINTERFACE(IID_IPersistStream, persist.PutVoid()), S_OK);
    QzRef<IStream> s = QzRef<IStream>::Adopt(NewStream());
    EXPECT_EQ(persist->Save(s.Get(), FALSE), S_OK);
    return StreamBytes(s.Get());
  };
  std::vector<BYTE> golden = Golden("stored_objects_order.golden");
  EXPECT_EQ(Hex(save(host)), Hex(golden));
  host->RELEASE();

  // The class now has the added member and has lost the other one.
  ASSERT_TRUE(widget->ITEMADD(QZKIND_PROPERTY, 0xFFFF, QzMemberDef(&later), nullptr));
  auto load = [&](const std::vector<BYTE>& bytes) {
    IQzObject* o = Fresh();
    QzRef<IPersistStream> persist;
    EXPECT_EQ(o->QUERYINTERFACE(IID_IPersistStream, persist.PutVoid()), S_OK);
    QzRef<IStream> s = QzRef<IStream>::Adopt(StreamOver(bytes));
    EH_StackReset();
    EXPECT_EQ(persist->Load(s.Get()), S_OK);
    EXPECT_EQ(ErrorCodes(), std::vector<WORD>{});
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{};
    s->Seek(zero, STREAM_SEEK_CUR, &at);
    EXPECT_EQ(at.QuadPart, bytes.size()) << "every stored object read";
    return o;
  };
  auto check = [&](IQzObject* o) {
    auto held = [&](const tagQZPROPDATA* p) {
      return p && p->bKind == QZVK_OBJECT && p->var.vt == VT_UNKNOWN && p->var.punkVal
                 ? fakes::NameOf(reinterpret_cast<IQzObject*>(p->var.punkVal))
                 : std::string("<none>");
    };
    EXPECT_EQ(held(Prop(o, kOwned)), "PartB");
    CQzItemTable* props = CQZOBJECT::FromObject(o)->GETTABLE(QZKIND_PROPERTY);
    tagQZITEMENTRY* last = props->entry(WORD(props->COUNT() - 1));
    ASSERT_TRUE(last && (last->wFlags & QZEF_ORPHAN));
    EXPECT_EQ(last->dwRef, DWORD(kSpare));
    EXPECT_EQ(held(last->pValue ? &last->pValue->prop : nullptr), "PartA");
    EXPECT_EQ(held(Prop(o, kLater)), "<none>") << "the class's own member keeps its value";
    tagQZMEMBER* c = nullptr;
    ASSERT_EQ(o->ITEMGETCOUNT(QZKIND_CONTENT), 1);
    ASSERT_TRUE(o->ITEMGET(QZKIND_CONTENT, WORD(0), &c) && c && c->content.pObject);
    EXPECT_EQ(fakes::NameOf(c->content.pObject), "PartD");
  };
  IQzObject* loaded = load(golden);
  check(loaded);
  // Saved again, the orphan and its object come last, and load as before.
  std::vector<BYTE> again = save(loaded);
  loaded->RELEASE();
  IQzObject* reloaded = load(again);
  check(reloaded);
  reloaded->RELEASE();
  EH_StackReset();
}

TEST_F(GoldenTest, StreamHeaderCarriesTheWritersSystemVersion) {
  IStream* s = NewStream();
  ASSERT_EQ(WRITESTREAMHEADER(s), S_OK);
  EXPECT_EQ(Hex(StreamBytes(s)), Hex(Golden("stream_header.golden")));
  s->Release();
  QzSetVersion(0x00005F03);  // 3.95
  s = NewStream();
  ASSERT_EQ(WRITESTREAMHEADER(s), S_OK);
  std::vector<BYTE> b = StreamBytes(s);
  QzSetVersion(0);
  EXPECT_EQ(b[4], 0x03);
  EXPECT_EQ(b[5], 0x5F);
  // Reading a header makes it the one objects further on in a stream use.
  tagQZSTREAMHEADER read{};
  b[2] = 3;
  IStream* in = StreamOver(b);
  ASSERT_EQ(READSTREAMHEADER(in, &read), S_OK);
  EXPECT_EQ(QzSharedStreamHeader()->formatVersion, 3);
  EXPECT_EQ(QzSharedStreamHeader()->systemVersion, 0x5F03);
  in->Release();
  s->Release();
  *QzSharedStreamHeader() = read;
  QzSharedStreamHeader()->formatVersion = QZSTREAM_FORMAT_VERSION;
}

// Every prefix of every object-data file either loads (it ends right after
// the contents table, after a skipped tag or after a whole module block) or
// fails, leaving the object exactly as it was; a damaged table says so with
// 7032.
TEST_F(GoldenTest, TruncatedAndDamagedDataFailsAndChangesNothing) {
  struct Input {
    std::string what;
    std::vector<BYTE> bytes;
    bool loads;
    size_t tablesEnd;  // where the contents table ends
  };
  std::vector<Input> inputs;
  for (const char* file : {"empty_object.golden", "property_def.golden", "method_def.golden", "event_def.golden",
                           "property_values.golden", "method_event_contents.golden", "orphan.golden",
                           "added_member.golden", "external_id.golden", "unknown_tags.golden", "module_block.golden"}) {
    std::vector<std::pair<std::string, size_t>> fields;
    std::vector<BYTE> full = Golden(file, &fields);
    std::set<size_t> ends = {full.size()};
    size_t tablesEnd = 0;
    for (const auto& [name, end] : fields) {
      if (name == "contents end" || name == "unknown tag" || name == "module contents end" || name == "module end tag")
        ends.insert(end);
      if (name == "contents end") tablesEnd = end;
    }
    for (size_t n = 0; n < full.size(); ++n)
      inputs.push_back({std::string(file) + " cut at " + std::to_string(n),
                        std::vector<BYTE>(full.begin(), full.begin() + long(n)), ends.count(n) > 0, tablesEnd});
  }
  std::vector<BYTE> values = Golden("property_values.golden");
  auto damaged = [&](const char* what, std::vector<BYTE> b, size_t at, std::vector<BYTE> with) {
    std::copy(with.begin(), with.end(), b.begin() + long(at));
    inputs.push_back({what, b, false, b.size()});
  };
  damaged("a tag without 0xAA", values, 20, {0x06, 0xAB});
  damaged("a method entry in the property table", values, 20, {0x16, 0xAA});
  damaged("a contents entry in the property table", values, 20, {0x36, 0xAA});
  damaged("an external id without tag bit 2", Golden("external_id.golden"), 20, {0x02, 0xAA});
  damaged("a value record cut by a huge text length", values, 36, {0xFF, 0xFF, 0xFF, 0x7F});

  for (const Input& in : inputs) {
    SCOPED_TRACE(in.what);
    IQzObject* o = Fresh();
    ASSERT_TRUE(SETPROPSTRVAL(o, QzMemberId(kTitle), "Before"));
    IQzObject* mod = Derive(module, "Old");
    o->SETMODULE(mod);
    mod->RELEASE();
    std::string before = Snapshot(o);
    EH_StackReset();
    bool ok = Load(o, in.bytes);
    EXPECT_EQ(ok, in.loads);
    if (!ok) {
      EXPECT_EQ(Snapshot(o), before);
      for (WORD code : ErrorCodes()) EXPECT_EQ(code, 7032);
      // A table that was begun and cut off is reported.
      if (in.bytes.size() > QZOBJECTHEADER_SIZE && in.bytes.size() < in.tablesEnd) {
        EXPECT_FALSE(ErrorCodes().empty());
      }
    }
    o->RELEASE();
  }
  EH_StackReset();
}

// Through the stream part a failed load is reported for the object (7004).
TEST_F(GoldenTest, StreamPartReportsAFailedLoadWith7004) {
  std::vector<BYTE> file = Golden("stream_header.golden");
  std::vector<BYTE> values = Golden("external_id.golden");
  file.insert(file.end(), values.begin(), values.begin() + 30);
  IQzObject* o = Fresh();
  SETOBJECTNAME(o, "Target");
  IPersistStream* persist = nullptr;
  ASSERT_EQ(o->QUERYINTERFACE(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
  IStream* s = StreamOver(file);
  EH_StackReset();
  EXPECT_EQ(persist->Load(s), E_FAIL);
  EXPECT_EQ(ErrorCodes(), (std::vector<WORD>{7032, 7004}));
  s->Release();
  persist->Release();
  o->RELEASE();
  EH_StackReset();
}

// With the scripting stand-in's code module (class 1040).
class ModuleSaveTest : public PersistTest {
 public:
  void SetUp() override {
    QzScriptResetForTests();
    ASSERT_TRUE(services->BindScripting());
  }
  void TearDown() override {
    QzScriptResetForTests();
    PersistTest::TearDown();
  }
  static std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (int i = 0; i < QzScriptCallCount(); ++i) out.push_back(QzScriptCall(i));
    return out;
  }
};

// A code module keeps its procedures in its owner's properties: it is asked
// to bring them up to date when its owner is saved, once, and an object
// without one asks nobody.
TEST_F(ModuleSaveTest, SavingAnObjectAsksItsCodeModuleToPrepare) {
  IQzObject* widget = AddClass("Widget", kStream);
  IQzObject* owner = Derive(widget, "Owner");
  IQzObject* plain = Derive(widget, "Plain");
  IQzObject* module = nullptr;
  ASSERT_TRUE(DERIVEFROMBUILTIN(QzNameOrId(WORD(1040)), "Handlers", nullptr, &module) && module);
  ASSERT_TRUE(owner->SETMODULE(module));
  module->RELEASE();

  QzScriptClearCalls();
  QzRef<IStream> s = QzRef<IStream>::Adopt(NewStream());
  ASSERT_TRUE(plain->SAVE(s.Get()));
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  ASSERT_TRUE(owner->SAVE(s.Get()));
  EXPECT_EQ(Calls(), std::vector<std::string>{"prepare Handlers"});

  // What was written loads with its module.
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  tagQZSTREAMHEADER header{};
  INITSTREAMHEADER(&header);
  tagQZOBJECTHEADER objectHeader{};
  IQzObject* first = Derive(widget, nullptr);
  IQzObject* second = Derive(widget, nullptr);
  EXPECT_TRUE(first->LOAD(s.Get(), &header, &objectHeader));
  EXPECT_TRUE(second->LOAD(s.Get(), &header, &objectHeader));
  IQzObject* loaded = nullptr;
  ASSERT_TRUE(second->GETMODULE(&loaded) && loaded);
  EXPECT_EQ(fakes::NameOf(loaded), "Handlers");
  for (IQzObject* o : {owner, plain, first, second}) o->RELEASE();
}

TEST(GoldenReader, AnnotatedHexBecomesBytes) {
  std::string error;
  EXPECT_EQ(ParseGolden("# comment\nname: 01 ff \"ab\" # note\n\nx: 7F\n", &error),
            (std::vector<BYTE>{0x01, 0xFF, 'a', 'b', 0x7F}));
  EXPECT_EQ(error, "");
  for (const char* bad : {"no name 01\n", "f: 1\n", "f: 0x01\n", "f: \"open\n"}) {
    ParseGolden(bad, &error);
    EXPECT_NE(error, "") << bad;
  }
}

}  // namespace
}  // namespace persisttest
