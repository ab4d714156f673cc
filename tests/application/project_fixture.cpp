// Project tests' fixture.
#include "project_fixture.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "qzeh.h"
#include "qzmemberdata.h"
#include "qzpropacc.h"
#include "scratch_dir.h"
#include "driver_fixture.h"

namespace apptest {

// Sets up and clears the state around each project test, and turns library state into strings and
// numbers that a test can compare whole. SetUp starts the application first, because the project
// classes are built on its library, and puts the suite and test name into the scratch folder's
// name. TearDown checks for unused answers before the driver is reset, and deletes the classes
// only after the application's own teardown. Projects made here go into made, while added contents
// belong to their container.
void ProjectTest::SetUp() {
  AppTest::SetUp();
  QzDriverFailuresFailTests();
  QzProjectResetForTests();
  classes = new fakes::ProjectClasses(*lib);
  ASSERT_TRUE(classes->ok());
  AddMainWindow();
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir = fakes::FreshScratchDir(std::string("projects-") + info->test_suite_name() + "-" + info->name(), "qzproj");
}

void ProjectTest::TearDown() {
  EXPECT_TRUE(QzDriverPending().empty()) << "answers left unused";
  AppTest::TearDown();
  delete classes;
  classes = nullptr;
  QzDriverResetForTests();
}

IQzObject* ProjectTest::MakeProject() {
  IQzObject* project = lib->Derive(QZCLASS_PROJECT);
  if (project) made.push_back(project);
  return project;
}

IQzProject* ProjectTest::Part(IQzObject* project) {
  IQzProject* part = nullptr;
  if (!project || project->QUERYINTERFACE(IID_IQzProject, reinterpret_cast<void**>(&part)) != S_OK) return nullptr;
  part->RELEASE();  // the project holds it
  return part;
}

IQzObject* ProjectTest::AddContent(IQzObject* container, WORD classId, const char* name) {
  IQzObject* object = lib->Derive(classId, name);
  if (!object) return nullptr;
  BOOL16 added = ADDCONTENTITEM(container, object, 0xFFFF);
  // The container's reference keeps an added object alive, so the returned pointer is good only
  // while the container holds it. When adding fails, the caller gets nullptr.
  object->RELEASE();
  return added ? object : nullptr;
}

IQzObject* ProjectTest::MakeSampleProject(const char* file) {
  IQzObject* project = MakeProject();
  if (!project || !Part(project)->NEW(0, 0)) return nullptr;
  IQzObject* briefing = AddContent(project, QZCLASS_PAGECONTAINER, "Brief");
  if (!briefing || !AddContent(briefing, QZCLASS_PAGE, "Inner") || !AddContent(project, QZCLASS_PAGE, "Front"))
    return nullptr;
  SETPROPSTRVAL(briefing, QzMemberId(0x20000001), "a note");
  if (file && !Part(project)->SAVEAS(0x10, Path(file).c_str())) return nullptr;
  return project;
}

bool ProjectTest::BindScripting() {
  return lib->names->LOADOBJECTLIBRARY("qzscript", STRINGFROMNAMEORID(QzNameOrId(WORD(QZCLASS_CODEMODULE))));
}

std::vector<WORD> ProjectTest::ErrorIds() {
  std::vector<WORD> ids;
  EH_RECORD r;
  for (UINT i = 0; QzEhGetRecord(i, &r); ++i) ids.push_back(r.code);
  return ids;
}

std::vector<WORD> ProjectTest::DisplayedIds() {
  std::vector<WORD> ids;
  UINT displays = QzEhDisplayCount();
  EH_RECORD r;
  // Displays are numbered from 0, so the last of three is number 2. The count is tested first
  // because it is unsigned, and 0 - 1 would wrap.
  for (UINT i = 0; displays && QzEhGetDisplayedRecord(displays - 1, i, &r); ++i) ids.push_back(r.code);
  return ids;
}

std::vector<std::string> ProjectTest::BoxTexts() {
  std::vector<std::string> texts;
  for (const QzShownMessageBox& box : QzDriverMessageBoxes()) texts.push_back(box.text);
  return texts;
}

// Goes depth first: Brief holding Inner, followed by Front, gives "Brief[Inner] Front". An empty
// container gets no brackets, a null object gives an empty text, and an item that cannot be read
// shows as "?" so that it still counts.
std::string ProjectTest::Tree(IQzObject* object) {
  std::string out;
  WORD count = object ? object->ITEMGETCOUNT(QZKIND_CONTENT) : 0;
  for (WORD i = 0; i < count; ++i) {
    IQzObject* child = nullptr;
    if (!GETCONTENTITEM(object, i, &child) || !child) {
      out += (out.empty() ? "" : " ") + std::string("?");
      continue;
    }
    std::string name;
    GETPROPSTRVAL(child, WORD(0), name);
    out += (out.empty() ? "" : " ") + name;
    if (child->ITEMGETCOUNT(QZKIND_CONTENT)) out += "[" + Tree(child) + "]";
  }
  return out;
}

std::vector<std::string> ProjectTest::OpenProjects() {
  std::vector<std::string> names;
  IQzObject* projects = nullptr;
  if (!app()->GETCOLLECTION(QzNameOrId(WORD(1015)), &projects) || !projects) return names;
  WORD count = projects->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    IQzObject* p = nullptr;
    std::string name;
    // A project that cannot be read still adds an empty name, so the list stays as long as the
    // collection.
    if (GETCONTENTITEM(projects, i, &p) && p) GETPROPSTRVAL(p, WORD(0), name);
    names.push_back(name);
  }
  return names;
}

std::string ProjectTest::FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace apptest
