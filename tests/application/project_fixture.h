// Project tests on the started library: recording page and briefing
// classes, the host's main window (its status line is recorded), a fresh
// scratch folder per test and a driver that fails the test on any message
// box or dialog it was not told to answer.
#pragma once

#include <string>
#include <vector>

#include "app_fixture.h"
#include "driver.h"
#include "project_classes.h"
#include "qzproject.h"

namespace apptest {

class ProjectTest : public AppTest {
 public:
  static std::string FileBytes(const std::string& path);

 protected:
  void SetUp() override;
  void TearDown() override;

  // A project instance that is not open yet (one reference, released at the end).
  IQzObject* MakeProject();
  // The project interface of a project (borrowed).
  static IQzProject* Part(IQzObject* project);
  // A new object of a built-in class added as the container's content (the
  // container owns it; borrowed).
  IQzObject* AddContent(IQzObject* container, WORD classId, const char* name);
  // An open project: NEW, named, with a briefing holding a page, and a page
  // of its own; saved as `file` in the scratch folder when given.
  IQzObject* MakeSampleProject(const char* file = nullptr);

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // The scripting stand-in serves the code-module class; the test lets go
  // of it again (FREELIBRARIES) once its projects are closed.
  bool BindScripting();
  // Message numbers (location codes) on the error stack, oldest first.
  static std::vector<WORD> ErrorIds();
  // The same of the last display of the error stack (none: empty).
  static std::vector<WORD> DisplayedIds();
  // The texts of the message boxes shown since the test began.
  static std::vector<std::string> BoxTexts();
  // The status texts the main window showed.
  std::vector<std::string> StatusTexts() { return Host().statusTexts; }
  // The names of an object's contents, in order; a nested container's
  // contents follow in brackets.
  static std::string Tree(IQzObject* object);
  // The projects of collection 1015 by name, in order.
  std::vector<std::string> OpenProjects();

  std::string dir;
  fakes::ProjectClasses* classes = nullptr;
};

}  // namespace apptest
