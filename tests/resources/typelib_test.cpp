// Type-library tables: the bytes the compiler writes, the reader's refusals,
// and registration from a resource library through to calls on an object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qzrc.h"
#include "win32.h"

namespace {

using Bytes = std::vector<BYTE>;

// Compiler ----------------------------------------------------------------------------

TEST(TypeLibScripts, CompileToTheDocumentedBytes) {
  const std::string script =
      "typelib 1 {01020304-0506-0708-090A-0B0C0D0E0F10}\n"
      "  interface {11121314-1516-1718-191a-1B1C1D1E1F20} \"I\"\n"
      "  method 5 \"M\" ret=VT_I4\n"
      "    param VT_BSTR \"p\" optional\n"
      "  propput 0x10 \"V\"\n"
      "    param VT_ARRAY|VT_I2 \"v\"\n"
      "end\n";
  std::vector<qzrc::Resource> out;
  qzrc::Error err;
  ASSERT_TRUE(qzrc::Compile(script, QZ_TEST_DATA_DIR, out, err)) << err.line << ": " << err.message;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].typeName, "TYPELIB");
  EXPECT_EQ(out[0].id, 1);
  Bytes want = {'Q', 'Z', 'T', 'L', 1, 0, 1, 0,                                                   // magic, version, 1 interface
                0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 9, 10, 11, 12, 13, 14, 15, 16,    // library id
                0x14, 0x13, 0x12, 0x11, 0x16, 0x15, 0x18, 0x17, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20,
                1, 'I', 2, 0,                                                                      // name, 2 members
                5, 0, 0, 0, 1, 0, 3, 0, 1, 'M', 1, 0,                                              // method M -> VT_I4
                8, 0, 1, 0, 1, 'p',                                                                // optional BSTR p
                0x10, 0, 0, 0, 4, 0, 0, 0, 1, 'V', 1, 0,                                           // property put V
                0x02, 0x20, 0, 0, 1, 'v'};
  EXPECT_EQ(out[0].data, want);
}

TEST(TypeLibScripts, RefusedTablesNameTheirLine) {
  const std::string head = "typelib 1 {01020304-0506-0708-090A-0B0C0D0E0F10}\n";
  const std::string itf = "  interface {11121314-1516-1718-191A-1B1C1D1E1F20} \"I\"\n";
  struct Case {
    std::string body;  // after the head line; "end" is added
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"  method 1 \"M\"\n", 2, "interface line first"},
      {itf + "  function 1 \"F\"\n", 3, "unknown type-library entry"},
      {itf + "  interface {11121314-1516-1718-191A-1B1C1D1E1F20} \"J\"\n", 3, "has the id of"},
      {itf + "  interface {11121314-1516-1718-191A-1B1C1D1E1F2} \"J\"\n", 3, "not a GUID"},
      {"  interface {00000000-0000-0000-0000-000000000000} \"I\"\n", 2, "null GUID"},
      {itf + "  propget 1 \"P\"\n", 3, "needs a return type"},
      {itf + "  propput 1 \"P\"\n  method 2 \"M\"\n", 3, "new value"},
      {itf + "  propput 1 \"P\" ret=VT_I4\n    param VT_I4 \"v\"\n", 3, "returns nothing"},
      {itf + "  propput 1 \"P\"\n    param VT_I4 \"v\" optional\n", 3, "cannot be optional"},
      {itf + "  method 1 \"M\"\n    param VT_I4 \"a\" optional\n    param VT_I4 \"b\"\n", 5, "follows an optional"},
      {itf + "  method 1 \"M\"\n    param VT_EMPTY \"a\"\n", 4, "no argument can take"},
      {itf + "  method 1 \"M\"\n    param VT_I4|VT_BYREF|0x8000 \"a\"\n", 4, "no argument can take"},
      {itf + "  method 1 \"M\" ret=VT_BYREF|VT_I4\n", 3, "no result can take"},
      {itf + "  method 1 \"M\"\n    param VT_I4 \"a\"\n    param VT_I2 \"A\"\n", 5, "named twice"},
      {itf + "  method 1 \"M\"\n    param VT_I4 \"a\" maybe\n", 4, "[optional]"},
      {itf + "  method 1 \"M\"\n  method 1 \"M\"\n", 4, "defined twice"},
      {itf + "  propget 1 \"A\" ret=VT_I4\n  propput 1 \"B\"\n    param VT_I4 \"v\"\n", 4, "named both"},
      {itf + "  method 1 \"M\"\n  method 2 \"m\"\n", 4, "two member ids"},
      {itf + "  method 1 \"" + std::string(256, 'x') + "\"\n", 3, "longer than its field"},
      {itf + "  method 1 \"\"\n", 3, "is empty"},
      {itf + "  param VT_I4 \"a\"\n", 3, "belongs right after a member"},
      {itf + "  method -2147483649 \"M\"\n", 3, "does not fit"},
  };
  for (const Case& c : cases) {
    std::vector<qzrc::Resource> out;
    qzrc::Error err;
    EXPECT_FALSE(qzrc::Compile(head + c.body + "end\n", QZ_TEST_DATA_DIR, out, err)) << c.body;
    EXPECT_EQ(err.line, c.line) << c.body << err.message;
    EXPECT_NE(err.message.find(c.says), std::string::npos) << c.body << " gave: " << err.message;
  }
  struct Head {
    std::string script;
    const char* says;
  };
  const Head heads[] = {
      {"typelib 1 file \"x.tlb\"\nend\n", "not read from a file"},
      {"typelib 1 {nope}\nend\n", "not a GUID"},
      {"typelib 0 {01020304-0506-0708-090A-0B0C0D0E0F10}\nend\n", "resource id"},
      {head + itf, "no \"end\""},
  };
  for (const Head& h : heads) {
    std::vector<qzrc::Resource> out;
    qzrc::Error err;
    EXPECT_FALSE(qzrc::Compile(h.script, QZ_TEST_DATA_DIR, out, err)) << h.script;
    EXPECT_EQ(err.line, 1) << h.script;
    EXPECT_NE(err.message.find(h.says), std::string::npos) << h.script << " gave: " << err.message;
  }
}

// Reader ------------------------------------------------------------------------------

DEFINE_GUID(kLib, 0x6A1B2C3D, 0x0001, 0x0002, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A);
DEFINE_GUID(IID_ICounter, 0x6A1B2C3D, 0x1000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

QzTypeLibTable SmallTable() {
  QzTypeLibTable t;
  t.libid = kLib;
  QzTypeLibInterface i;
  i.iid = IID_ICounter;
  i.name = "ICounter";
  QzTypeLibMember get;
  get.id = 0;
  get.name = "Value";
  get.invokeKind = DISPATCH_PROPERTYGET;
  get.returnType = VT_I4;
  QzTypeLibMember put = get;
  put.invokeKind = DISPATCH_PROPERTYPUT;
  put.returnType = VT_EMPTY;
  put.params = {{"index", VT_I2, true}, {"value", VT_I4, false}};
  i.members = {get, put};
  t.interfaces = {i};
  return t;
}

TEST(TypeLibReader, RoundTripsAndRefusesEveryCut) {
  Bytes full = QzBuildTypeLibResource(SmallTable());
  QzTypeLibTable back;
  std::string why;
  ASSERT_TRUE(QzParseTypeLibResource(full.data(), full.size(), back, &why)) << why;
  EXPECT_TRUE(back.libid == kLib);
  ASSERT_EQ(back.interfaces.size(), 1u);
  ASSERT_EQ(back.interfaces[0].members.size(), 2u);
  const QzTypeLibMember& put = back.interfaces[0].members[1];
  EXPECT_EQ(put.invokeKind, DISPATCH_PROPERTYPUT);
  ASSERT_EQ(put.params.size(), 2u);
  EXPECT_TRUE(put.params[0].optional) << "an optional index may stand before the new value";
  EXPECT_EQ(put.params[1].name, "value");
  EXPECT_EQ(put.params[1].vt, VT_I4);

  for (size_t n = 0; n < full.size(); ++n) {
    QzTypeLibTable out;
    out.libid = kLib;
    EXPECT_FALSE(QzParseTypeLibResource(full.data(), n, out)) << n;
    EXPECT_TRUE(out.interfaces.empty() && out.libid == kLib) << "a refused table leaves out alone";
  }
  Bytes longer = full;
  longer.push_back(0);
  EXPECT_FALSE(QzParseTypeLibResource(longer.data(), longer.size(), back, &why));
  EXPECT_NE(why.find("bytes follow"), std::string::npos);
  EXPECT_FALSE(QzParseTypeLibResource(nullptr, 10, back));
}

TEST(TypeLibReader, RefusesForeignAndInconsistentData) {
  const Bytes full = QzBuildTypeLibResource(SmallTable());
  struct Case {
    size_t at;
    BYTE value;
    const char* says;
  };
  // Offsets: magic 0, version 4, interface count 6, library id 8, interface id 24,
  // name 40 (9 bytes), member count 49, first member 51 (id, kind 55, type 57, name 59, params 65),
  // second member 67, its first parameter 83 (type, flags 85, name 87).
  const Case cases[] = {
      {0, 'X', "not a type-library table"},
      {4, 2, "version"},
      {6, 2, "cut short"},           // two interfaces announced, one there
      {49, 0xFF, "cut short"},       // more members than the data can hold
      {55, 3, "invoke kind"},
      {57, VT_EMPTY, "needs a return type"},
      {60, 0, "holds a NUL"},
      {85, 2, "unknown flags"},
  };
  for (const Case& c : cases) {
    Bytes b = full;
    ASSERT_LT(c.at, b.size());
    b[c.at] = c.value;
    QzTypeLibTable out;
    std::string why;
    EXPECT_FALSE(QzParseTypeLibResource(b.data(), b.size(), out, &why)) << c.at;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.at << " gave: " << why;
  }
  // The writer writes what it is given; the reader still holds the rules.
  QzTypeLibTable twice = SmallTable();
  twice.interfaces[0].members.push_back(twice.interfaces[0].members[0]);
  Bytes b = QzBuildTypeLibResource(twice);
  QzTypeLibTable out;
  std::string why;
  EXPECT_FALSE(QzParseTypeLibResource(b.data(), b.size(), out, &why));
  EXPECT_NE(why.find("defined twice"), std::string::npos) << why;
}

// Registration ------------------------------------------------------------------------

// The object the test table describes; the callables work on it.
struct Counter {
  LONG value = 0;
};
Counter* Self(void* p) { return static_cast<Counter*>(p); }

HRESULT CallAdd(void* self, VARIANT* args, UINT n, VARIANT* result, EXCEPINFO*) {
  if (n != 2) return E_UNEXPECTED;
  LONG times = args[1].vt == VT_I2 ? args[1].iVal : 1;
  Self(self)->value += args[0].lVal * times;
  result->vt = VT_I4;
  result->lVal = Self(self)->value;
  return S_OK;
}
HRESULT CallGet(void* self, VARIANT*, UINT, VARIANT* result, EXCEPINFO*) {
  result->vt = VT_I4;
  result->lVal = Self(self)->value;
  return S_OK;
}
HRESULT CallPut(void* self, VARIANT* args, UINT n, VARIANT*, EXCEPINFO*) {
  if (n != 1) return E_UNEXPECTED;
  Self(self)->value = args[0].lVal;
  return S_OK;
}
HRESULT CallDescribe(void* self, VARIANT* args, UINT, VARIANT* result, EXCEPINFO*) {
  std::string text = std::string(args[0].bstrVal ? args[0].bstrVal : "") + std::to_string(Self(self)->value);
  result->vt = VT_BSTR;
  result->bstrVal = SysAllocString(text.c_str());
  return S_OK;
}

std::vector<QZMEMBERBINDING> CounterBindings() {
  return {{IID_ICounter, 1, DISPATCH_METHOD, CallAdd},
          {IID_ICounter, 0, DISPATCH_PROPERTYGET, CallGet},
          {IID_ICounter, 0, DISPATCH_PROPERTYPUT, CallPut},
          {IID_ICounter, 3, DISPATCH_METHOD, CallDescribe}};
}

class TypeLibRegistration : public testing::Test {
 protected:
  void SetUp() override {
    inst_ = LoadLibrary("qztestres");
    ASSERT_NE(inst_, 0u);
    ASSERT_GT(GetModuleFileName(inst_, path_, sizeof path_), 0u);
  }
  void TearDown() override {
    if (inst_) FreeLibrary(inst_);
    QzAutomationResetForTests();
    QzResourceResetForTests();
  }
  HRESULT Register(const std::vector<QZMEMBERBINDING>& b) {
    return QzRegisterTypeLibResource(inst_, MAKEINTRESOURCE(1), b.data(), UINT(b.size()));
  }
  bool Registered() {
    ITypeLib* lib = nullptr;
    if (FAILED(LoadTypeLib(path_, &lib))) return false;
    lib->Release();
    return true;
  }
  HINSTANCE inst_ = 0;
  char path_[1024] = {};
};

TEST_F(TypeLibRegistration, ScriptToCallsOnAnObject) {
  ASSERT_EQ(Register(CounterBindings()), S_OK);
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(path_, &lib), S_OK);
  GUID libid;
  ASSERT_EQ(lib->GetLibGuid(&libid), S_OK);
  EXPECT_TRUE(libid == kLib);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_ICounter, &info), S_OK);
  lib->Release();

  Counter counter;
  IUnknown* unk = nullptr;
  ASSERT_EQ(CreateStdDispatch(nullptr, &counter, info, &unk), S_OK);
  info->Release();
  IDispatch* disp = nullptr;
  ASSERT_EQ(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), S_OK);
  unk->Release();

  OLECHAR add[] = "ADD", times[] = "times";
  LPOLESTR names[] = {add, times};
  DISPID ids[2];
  ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 1) << "a parameter answers with its position";

  // Add("5", times:=3): the text is coerced to the declared VT_I4.
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_I2;
  args[0].iVal = 3;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString("5");
  DISPID named[] = {1};
  DISPPARAMS dp = {args, named, 2, 1};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 15);
  VariantClear(&args[1]);

  // Value = 7, then read back; the property put takes its value by DISPID_PROPERTYPUT.
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 7;
  DISPID put[] = {DISPID_PROPERTYPUT};
  DISPPARAMS pp = {&value, put, 1, 1};
  ASSERT_EQ(disp->Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYPUT, &pp, nullptr, nullptr, nullptr), S_OK);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  ASSERT_EQ(disp->Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal, 7);

  VARIANT prefix;
  VariantInit(&prefix);
  prefix.vt = VT_BSTR;
  prefix.bstrVal = SysAllocString("n=");
  DISPPARAMS dd = {&prefix, nullptr, 1, 0};
  ASSERT_EQ(disp->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &dd, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_STREQ(result.bstrVal, "n=7");
  VariantClear(&result);
  VariantClear(&prefix);

  EXPECT_EQ(disp->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND)
      << "Value is no method";
  disp->Release();

  // The module is found by its name too, as callers on other systems spell it.
  ITypeLib* again = nullptr;
  ASSERT_EQ(LoadTypeLib("C:\\QZ\\QZTESTRES.DLL", &again), S_OK);
  again->Release();
}

TEST_F(TypeLibRegistration, BindingsMustMatchTheTableExactly) {
  struct Case {
    const char* what;
    void (*change)(std::vector<QZMEMBERBINDING>&);
    HRESULT want;
  };
  const Case cases[] = {
      {"a member without a callable", [](std::vector<QZMEMBERBINDING>& b) { b.pop_back(); }, TYPE_E_ELEMENTNOTFOUND},
      {"a binding for no member",
       [](std::vector<QZMEMBERBINDING>& b) { b.push_back({IID_ICounter, 99, DISPATCH_METHOD, CallGet}); },
       TYPE_E_ELEMENTNOTFOUND},
      {"a binding of the wrong invoke kind", [](std::vector<QZMEMBERBINDING>& b) { b[0].invokeKind = DISPATCH_PROPERTYGET; },
       TYPE_E_ELEMENTNOTFOUND},
      {"a binding of another interface", [](std::vector<QZMEMBERBINDING>& b) { b[0].iid = kLib; }, TYPE_E_ELEMENTNOTFOUND},
      {"a binding given twice", [](std::vector<QZMEMBERBINDING>& b) { b.push_back(b[1]); }, E_INVALIDARG},
      {"a binding without a callable", [](std::vector<QZMEMBERBINDING>& b) { b[2].call = nullptr; }, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    std::vector<QZMEMBERBINDING> b = CounterBindings();
    c.change(b);
    EXPECT_EQ(Register(b), c.want) << c.what;
    EXPECT_FALSE(Registered()) << c.what << " registers nothing";
  }
  // A failed registration leaves an earlier one in place.
  ASSERT_EQ(Register(CounterBindings()), S_OK);
  std::vector<QZMEMBERBINDING> partial = CounterBindings();
  partial.pop_back();
  EXPECT_EQ(Register(partial), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_TRUE(Registered());
}

TEST_F(TypeLibRegistration, MissingTablesAndArguments) {
  std::vector<QZMEMBERBINDING> b = CounterBindings();
  EXPECT_EQ(QzRegisterTypeLibResource(inst_, MAKEINTRESOURCE(2), b.data(), UINT(b.size())), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(QzRegisterTypeLibResource(inst_, MAKEINTRESOURCE(5000), b.data(), UINT(b.size())), TYPE_E_CANTLOADLIBRARY)
      << "an RCDATA of that id is no type-library table";
  EXPECT_EQ(QzRegisterTypeLibResource(0, MAKEINTRESOURCE(1), b.data(), UINT(b.size())), E_INVALIDARG);
  EXPECT_EQ(QzRegisterTypeLibResource(inst_, MAKEINTRESOURCE(1), nullptr, 4), E_INVALIDARG);
  EXPECT_EQ(QzRegisterTypeLibResource(0x7777, MAKEINTRESOURCE(1), b.data(), UINT(b.size())), TYPE_E_CANTLOADLIBRARY);
}

// A library served from this process whose table is the given bytes.
struct FakeLibrary {
  Bytes data;
  QzResourceEntry entry{"TYPELIB", 0, nullptr, 1, nullptr, 0};
  QzResourceDirectory dir{QZ_RESOURCE_MAGIC, QZ_RESOURCE_VERSION, 1, &entry};
  static void* Resolve(const char* name, void* context) {
    return std::strcmp(name, QZ_RESOURCE_DIRECTORY_SYMBOL) == 0 ? &static_cast<FakeLibrary*>(context)->dir : nullptr;
  }
};

TEST(TypeLibResources, MalformedTablesAreRefused) {
  Bytes good = QzBuildTypeLibResource(SmallTable());
  std::vector<QZMEMBERBINDING> b = {{IID_ICounter, 0, DISPATCH_PROPERTYGET, CallGet},
                                    {IID_ICounter, 0, DISPATCH_PROPERTYPUT, CallPut}};
  Bytes cut(good.begin(), good.end() - 1);
  Bytes foreign = {'M', 'S', 'F', 'T', 0, 0, 0, 0};
  for (const Bytes* data : {&good, &cut, &foreign}) {
    FakeLibrary fake;
    fake.data = *data;
    fake.entry.data = fake.data.data();
    fake.entry.size = DWORD(fake.data.size());
    HINSTANCE inst = QzRegisterInProcessLibrary("qzfaketl", &FakeLibrary::Resolve, &fake);
    ASSERT_NE(inst, 0u);
    HRESULT hr = QzRegisterTypeLibResource(inst, MAKEINTRESOURCE(1), b.data(), UINT(b.size()));
    ITypeLib* lib = nullptr;
    HRESULT loaded = LoadTypeLib("qzfaketl", &lib);
    if (lib) lib->Release();
    if (data == &good) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(loaded, S_OK);
    } else {
      EXPECT_EQ(hr, TYPE_E_INVDATAREAD);
      EXPECT_EQ(loaded, TYPE_E_CANTLOADLIBRARY);
    }
    QzUnregisterInProcessLibrary("qzfaketl");
    QzAutomationResetForTests();
    QzResourceResetForTests();
  }
}

}  // namespace
