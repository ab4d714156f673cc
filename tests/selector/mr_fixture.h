// The MATCH, RANGE and SAVED step tests: the dialog fixture with the
// description library's last block, and the private copy of the sample
// changed by SQL and opened again.
#pragma once

#include <dlfcn.h>
#include <sqlite3.h>

#include <string>

#include "qzsellng.h"
#include "seldlg_fixture.h"

namespace seldlg_test {

class StepDialogTest : public DialogTest {
 protected:
  // The description library stays loaded, so its last block can be read
  // after a dialog gave its handle back.
  void SetUp() override {
    DialogTest::SetUp();
    descriptions_ = LoadLibraryA("QZSELLNG");
    ASSERT_NE(descriptions_, HINSTANCE(0));
    // The value-list control's class comes with its library, as the
    // selector's start loads it.
    valueLists_ = LoadLibraryA("QZSELSLB.DLL");
    ASSERT_NE(valueLists_, HINSTANCE(0));
  }
  void TearDown() override {
    if (descriptions_) FreeLibrary(descriptions_);
    if (valueLists_) FreeLibrary(valueLists_);
    DialogTest::TearDown();
  }
  // Runs the SQL on the sample copy, then binds a new model to a new cube
  // over the copy opened again, with the value-count limits open.
  void ChangeSampleAndBind(const char* sql, const char* start) {
    model.reset();
    list.Reset();
    cubeIface.Reset();
    cube.Reset();
    ForgetNodes();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database->file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    std::string why = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << why;
    Reopen();
    cube = fakes::DeriveClass("DATACUBE", "SALES_CUBE");
    cubeIface = fakes::QueryAs<IQzCube>(cube.Get(), IID_IQzCube);
    ASSERT_TRUE(cubeIface);
    list = QzRef<IQzObject>::Adopt(cubeIface->GETEDGENODES());
    BindOpen(start);
  }
  // The fields the description library decoded last, as name=value lines.
  static std::string LastBlock() {
    using Reader = bool (*)(qzsellng::DecodedBlock*);
    void* library = dlopen("libqzsellng.so", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return "<not loaded>";
    auto read = reinterpret_cast<Reader>(dlsym(library, "_ZN8qzsellng9LastBlockEPNS_12DecodedBlockE"));
    dlclose(library);
    qzsellng::DecodedBlock block;
    if (!read || !read(&block)) return "<none>";
    std::string out = block.function;
    for (const auto& f : block.fields)
      if (f.name != "size") out += " " + f.name + "=" + f.value;
    return out;
  }
  static std::vector<std::pair<std::string, bool>> One(const std::string& command) { return {{command, true}}; }
  // After a new step of this kind that the queued script ends with OK: the
  // run reports OK, the database ran exactly the command, the node selects
  // the values, no error is left.
  void ExpectCommitted(DWORD kind, IQzObject* node, const std::string& command, const Names& selected) {
    EXPECT_TRUE(model->RunStep(kind, TRUE, nullptr, nullptr));
    BOOL ok = FALSE;
    model->GetResult(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Applied(), One(command));
    EXPECT_EQ(Selected(node), selected);
    EXPECT_EQ(Errors(), Chain{});
  }

 private:
  HINSTANCE descriptions_ = 0;
  HINSTANCE valueLists_ = 0;
};

}  // namespace seldlg_test
