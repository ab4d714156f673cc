// Step dialogs whose descriptions are checked as the description library
// decoded them: the library is held loaded for the test, so the block it
// recorded last can be read after the dialog gave its handle back.
#pragma once

#include <dlfcn.h>

#include <map>
#include <string>

#include "qzsellng.h"
#include "dbobjects.h"
#include "seldlg_fixture.h"

namespace seldlg_test {

// The components' database objects with some dictionary names changed:
// hierarchy, level, attribute and relation names as scripts and projects
// could give them. The database itself keeps the real names.
class RenamingDbObjects : public CSelDbObjects {
 public:
  RenamingDbObjects(CSelDbObjects* real, std::map<std::string, std::string> renamed)
      : real_(real), renamed_(std::move(renamed)) {}
  IUnknown* QueryDictionary(IQzObject* o) override { return real_->QueryDictionary(o); }
  BOOL GetObject(IUnknown* d, LPCSTR n, IQzObject** o) override {
    for (const auto& [from, to] : renamed_)
      if (n && to == n) return real_->GetObject(d, from.c_str(), o);
    return real_->GetObject(d, n, o);
  }
  IUnknown* QueryDimension(IQzObject* o) override { return real_->QueryDimension(o); }
  BOOL GetHierarchyName(IUnknown* d, WORD i, LPCSTR* t) override { return Renamed(real_->GetHierarchyName(d, i, t), t); }
  BOOL GetHierarchyLabel(IUnknown* d, WORD i, LPCSTR* t) override { return real_->GetHierarchyLabel(d, i, t); }
  BOOL SelectHierarchy(IUnknown* d, WORD i) override { return real_->SelectHierarchy(d, i); }
  BOOL GetLevelCount(IUnknown* d, WORD* c) override { return real_->GetLevelCount(d, c); }
  BOOL GetLevelName(IUnknown* d, WORD i, LPCSTR* t) override { return Renamed(real_->GetLevelName(d, i, t), t); }
  BOOL GetLevelLabel(IUnknown* d, WORD i, LPCSTR* t) override { return real_->GetLevelLabel(d, i, t); }
  BOOL GetAttributeCount(IUnknown* d, WORD* c) override { return real_->GetAttributeCount(d, c); }
  BOOL GetAttributeName(IUnknown* d, WORD i, LPCSTR* t) override { return Renamed(real_->GetAttributeName(d, i, t), t); }
  BOOL GetAttributeLabel(IUnknown* d, WORD i, LPCSTR* t) override { return real_->GetAttributeLabel(d, i, t); }
  BOOL GetAttributeRelation(IUnknown* d, WORD i, LPCSTR* t) override {
    return Renamed(real_->GetAttributeRelation(d, i, t), t);
  }
  BOOL GetValueLevel(IUnknown* d, LPCSTR v, LPCSTR h, WORD* l) override {
    for (const auto& [from, to] : renamed_)
      if (h && to == h) return real_->GetValueLevel(d, v, from.c_str(), l);
    return real_->GetValueLevel(d, v, h, l);
  }

 private:
  BOOL Renamed(BOOL ok, LPCSTR* t) const {
    if (!ok || !*t) return ok;
    auto it = renamed_.find(*t);
    if (it != renamed_.end()) *t = it->second.c_str();
    return TRUE;
  }
  CSelDbObjects* real_;
  std::map<std::string, std::string> renamed_;
};

class DescribedDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    library_ = LoadLibraryA("QZSELLNG");
    ASSERT_NE(library_, HINSTANCE(0));
  }
  void TearDown() override {
    if (library_) FreeLibrary(library_);
    library_ = 0;
    DialogTest::TearDown();
  }
  // The last block the library decoded; false before any.
  static bool ReadLast(qzsellng::DecodedBlock* block) {
    using Reader = bool (*)(qzsellng::DecodedBlock*);
    void* handle = dlopen("libqzsellng.so", RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    auto read = reinterpret_cast<Reader>(dlsym(handle, "_ZN8qzsellng9LastBlockEPNS_12DecodedBlockE"));
    dlclose(handle);
    return read && read(block);
  }
  // Its fields but the buffer size, "name=value" joined by "; ".
  static std::string LastDecoded() {
    qzsellng::DecodedBlock block;
    if (!ReadLast(&block)) return "<none>";
    std::string out = block.function;
    for (const auto& f : block.fields)
      if (f.name != "size") out += "; " + f.name + "=" + f.value;
    return out;
  }
  static std::string LastSize() {
    qzsellng::DecodedBlock block;
    return ReadLast(&block) ? block.Field("size") : "";
  }

  // The steps applied to nodes (a working node's one-value selections are
  // left out).
  static std::vector<std::pair<std::string, bool>> Steps() {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& a : Applied())
      if (a.first.rfind("call QZ_SLLIMIT(", 0) == 0) out.push_back(a);
    return out;
  }
  // Runs the step as a new one (its dialog scripted by the caller) and
  // checks that it ended with OK, ran exactly this command and left these
  // values.
  void RunAndExpect(DWORD step, IQzObject* node, const std::string& command, const Names& selected) {
    EXPECT_TRUE(model->RunStep(step, TRUE, nullptr, nullptr));
    BOOL ok = FALSE;
    model->GetResult(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Steps(), (std::vector<std::pair<std::string, bool>>{{command, true}}));
    EXPECT_EQ(Sorted(Selected(node)), Sorted(selected));
    EXPECT_EQ(Errors(), Chain{});
  }
  // A verb outside the four: OK pushes these pairs and the dialog stays.
  void ExpectOutOfRangeVerbKeepsTheDialog(CSelDlg& dlg, WORD templateId, DWORD helpId, const Chain& pushed) {
    QzDriverOnDialog(templateId, 0, [&](QzDialogUser& u) {
      dlg.m_nVerb = 4;
      u.click(IDOK);
      EXPECT_FALSE(u.ended());
      EXPECT_EQ(Errors(), pushed);
      EH_StackReset();
      u.click(IDCANCEL);
    });
    EXPECT_EQ(RunDialog(dlg, helpId), IDCANCEL);
    EXPECT_EQ(Steps(), (std::vector<std::pair<std::string, bool>>{}));
  }
  // A step that does not apply to the current dimension: the run ends
  // without OK and the step-kind pair was shown.
  void ExpectNeverOpens(DWORD step, Pair pushed) {
    EXPECT_TRUE(model->RunStep(step, TRUE, nullptr, nullptr));
    BOOL ok = TRUE;
    model->GetResult(&ok);
    EXPECT_FALSE(ok);
    Chain shown = Shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), pushed), shown.end()) << ::testing::PrintToString(shown);
    EXPECT_EQ(Errors(), Chain{});
  }

 private:
  HINSTANCE library_ = 0;
};

}  // namespace seldlg_test
