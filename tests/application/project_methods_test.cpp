// The project's methods as scripts call them, through the project's own
// IDispatch, and the application's project methods end to end.
#include <gtest/gtest.h>

#include <filesystem>

#include "appparts.h"
#include "methodsets.h"
#include "project_fixture.h"
#include "qzpropacc.h"
#include "qzref.h"

namespace apptest {
namespace {

class ProjectMethods : public ProjectTest {
 protected:
  // Calls a method of the object by name; args in source order.
  HRESULT Call(IQzObject* object, const char* name, std::vector<VARIANT> args, VARIANT* result) {
    QzRef<IDispatch> d;
    if (object->QUERYINTERFACE(IID_IDispatch, d.PutVoid()) != S_OK || !d) return E_NOINTERFACE;
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    VariantInit(result);
    return d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
  }
  SHORT ShortCall(IQzObject* object, const char* name, std::vector<VARIANT> args) {
    VARIANT r;
    HRESULT hr = Call(object, name, std::move(args), &r);
    EXPECT_EQ(hr, S_OK) << name;
    SHORT value = r.vt == VT_I2 ? r.iVal : SHORT(-99);  // TRUE is 1
    VariantClear(&r);
    return value;
  }
  static VARIANT Bool(bool b) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
  }
  static VARIANT Short(SHORT n) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = n;
    return v;
  }
  // A BSTR argument (freed by the caller's list).
  VARIANT Text(const std::string& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
    texts.push_back(v.bstrVal);
    return v;
  }
  void TearDown() override {
    for (BSTR b : texts) SysFreeString(b);
    ProjectTest::TearDown();
  }
  std::vector<BSTR> texts;
};

TEST_F(ProjectMethods, ArgumentsAreConvertedAsTheMethodSetSays) {
  IQzObject* project = MakeProject();
  EXPECT_EQ(ShortCall(project, "New", {Short(0)}), 1);
  EXPECT_EQ(ShortCall(project, "IsNew", {}), 1);
  AddContent(project, QZCLASS_PAGECONTAINER, "Brief");
  // A text as the flags gives 0; an empty file name gives none, so the
  // dialog asks.
  QzDriverAnswerFileDialog(Path("script.qzj"));
  EXPECT_EQ(ShortCall(project, "SaveAs", {Text("16"), Text("")}), 1);
  EXPECT_EQ(QzDriverCommonDialogs().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(Path("script.qzj")));
  EXPECT_EQ(ShortCall(project, "IsNew", {}), 0);

  VARIANT briefing;
  ASSERT_EQ(Call(project, "GetBriefing", {}, &briefing), S_OK);
  ASSERT_EQ(briefing.vt, VT_DISPATCH);
  EXPECT_NE(briefing.pdispVal, nullptr);
  VariantClear(&briefing);

  EXPECT_EQ(ShortCall(project, "ExtractStringProperties", {Text(Path("strings.txt")), Text(""), Text(""), Short(0)}), 1);
  EXPECT_TRUE(std::filesystem::exists(Path("strings.txt")));
  EXPECT_EQ(ShortCall(project, "Close", {Short(0)}), 1);
  EXPECT_TRUE(OpenProjects().empty());

  // TRUE as the flags is 0xFFFF: silent, kept out of the collection.
  IQzObject* reopened = MakeProject();
  EXPECT_EQ(ShortCall(reopened, "Open", {Bool(true), Text(Path("script.qzj"))}), 1);
  EXPECT_EQ(Tree(reopened), "Brief");
  EXPECT_TRUE(OpenProjects().empty());
  EXPECT_TRUE(QzDriverMessageBoxes().empty());
  EXPECT_EQ(ShortCall(reopened, "Close", {Short(0)}), 1);
}

TEST_F(ProjectMethods, TheApplicationMakesOpensAndClosesProjects) {
  ASSERT_NE(MakeSampleProject("app.qzj"), nullptr);
  WORD answer = 0;
  ASSERT_TRUE(Part(made.back())->CLOSE(0, &answer));

  VARIANT opened;
  ASSERT_EQ(Call(appObject(), "OpenProject", {Short(0x10), Text(Path("app.qzj"))}, &opened), S_OK);
  ASSERT_EQ(opened.vt, VT_DISPATCH);
  EXPECT_NE(opened.pdispVal, nullptr);
  VariantClear(&opened);
  EXPECT_EQ(OpenProjects(), std::vector<std::string>{"app"});

  VARIANT fresh;
  ASSERT_EQ(Call(appObject(), "NewProject", {Short(0)}, &fresh), S_OK);
  ASSERT_EQ(fresh.vt, VT_DISPATCH);
  VariantClear(&fresh);
  EXPECT_EQ(OpenProjects().size(), 2u);

  // The active project (the new one) closes; then the named one.
  EXPECT_EQ(ShortCall(appObject(), "CloseProject", {Short(0)}), 1);
  EXPECT_EQ(OpenProjects(), std::vector<std::string>{"app"});
  EXPECT_EQ(ShortCall(appObject(), "CloseProject", {Short(0), Text("app")}), 1);
  EXPECT_TRUE(OpenProjects().empty());

  // A file that does not open gives no project; the errors it pushed make
  // the call fail for the script.
  VARIANT none;
  HRESULT hr = Call(appObject(), "OpenProject", {Short(0x10), Text(Path("missing.qzj"))}, &none);
  EXPECT_TRUE(FAILED(hr) || none.vt != VT_DISPATCH || none.pdispVal == nullptr);
  EXPECT_TRUE(OpenProjects().empty());
  VariantClear(&none);
}

// The web export opens the project its INI entry names into the add-ins
// (1084), out of the projects collection, and asks that project's code.
TEST_F(ProjectMethods, TheWebExportOpensItsProjectAsAnAddIn) {
  IQzObject* web = MakeProject();
  ASSERT_TRUE(Part(web)->NEW(0, 0));
  ASSERT_TRUE(Part(web)->SAVEAS(0x10, Path("web.qzj").c_str()));
  WORD answer = 0;
  ASSERT_TRUE(Part(web)->CLOSE(0, &answer));
  std::string ini = Path("names.ini");
  ASSERT_TRUE(WritePrivateProfileString("Web", "ExportFile", Path("web.qzj").c_str(), ini.c_str()));
  ASSERT_TRUE(lib->names->SETININAME(ini.c_str()));
  IQzObject* addIns = nullptr;
  ASSERT_TRUE(app()->GETCOLLECTION(QzNameOrId(WORD(1084)), &addIns));

  // The standard method set of an object, called as a script calls it.
  IQzObject* page = NewObject("Exported");
  ASSERT_TRUE(QzRegisterMethodTypeLib());
  char path[MAX_PATH + 1] = {};
  ASSERT_TRUE(GetModuleFileName(GetModuleHandle("qzobsres"), path, MAX_PATH));
  QzRef<ITypeLib> library;
  QzRef<ITypeInfo> info;
  ASSERT_EQ(LoadTypeLib(path, library.Put()), S_OK);
  ASSERT_EQ(library->GetTypeInfoOfGuid(IID_IQzStdMethods, info.Put()), S_OK);
  IQzStdMethods* methods = nullptr;
  ASSERT_TRUE(QzNewStdMethods(AsUnknown(page), &methods));
  QzRef<IUnknown> unknown;
  ASSERT_EQ(CreateStdDispatch(nullptr, methods, info.Get(), unknown.Put()), S_OK);
  QzRef<IDispatch> dispatch;
  ASSERT_EQ(unknown->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
  auto exportToWeb = [&]() {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>("ExportToWeb")};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_UNKNOWN;
    self.punkVal = AsUnknown(page);
    DISPPARAMS params{&self, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    VariantClear(&result);
  };
  exportToWeb();
  ASSERT_EQ(addIns->ITEMGETCOUNT(QZKIND_CONTENT), 1);
  IQzObject* opened = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(addIns, WORD(0), &opened));
  std::string name;
  GETPROPSTRVAL(opened, WORD(0), name);
  EXPECT_EQ(name, "web");
  EXPECT_TRUE(OpenProjects().empty());
  // A second export finds it among the add-ins.
  exportToWeb();
  EXPECT_EQ(addIns->ITEMGETCOUNT(QZKIND_CONTENT), 1);
  dispatch.Reset();
  unknown.Reset();
  reinterpret_cast<IUnknown*>(methods)->Release();
}

}  // namespace
}  // namespace apptest
