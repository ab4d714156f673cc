// The string export, byte for byte: templates, flags, escapes, numbers and
// headers, over a small project written to a scratch file.
#include <gtest/gtest.h>

#include <fstream>

#include "made_objects.h"
#include "project_fixture.h"
#include "qzmemberdata.h"
#include "qzpropacc.h"

namespace apptest {
namespace {

// Builds the project Demo with the pages P1 and P2, exports it into the scratch folder and
// compares the bytes written with literals. In the file an object has a header, a commented line
// for each property written and, for texts, a line made from the template. The names, texts and
// positions set here are spelled out in the expected strings, so a change in SetUp must be
// followed there.
class ProjectExport : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    project = MakeProject();
    ASSERT_TRUE(Part(project)->NEW(0x80, 0));
    ASSERT_TRUE(SETPROPSTRVAL(project, WORD(0), "Demo"));
    first = AddContent(project, QZCLASS_PAGE, "P1");
    second = AddContent(project, QZCLASS_PAGE, "P2");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(SETPROPSTRVAL(first, QzMemberId(0x20000001), "Hello"));
    // Quotes and a line break bring out the escapes: a quote is written as \" by default and
    // doubled with flag 0x02, while the break becomes the characters \r\n in both.
    ASSERT_TRUE(SETPROPSTRVAL(second, QzMemberId(0x20000001), "say \"hi\"\r\nbye"));
    // Positions of the first page.
    const LONG ids[] = {0x30000111, 0x30000112, 0x30000113, 0x30000114};
    const char* names[] = {"Left", "Top", "Width", "Height"};
    // The export cuts the fraction off toward zero: 120.9 is written as 120 and -3.5 as -3, not
    // -4. The 0 shows that a zero is written too.
    const FLOAT values[] = {120.9f, -3.5f, 0.0f, 64.0f};
    for (int i = 0; i < 4; ++i) {
      tagQZPROPDEF def = fakes::TypedPropDef(ids[i], names[i], VT_R4);
      // The property has to exist before its value can be set. Adding at the current count appends
      // it, which gives the order Left, Top, Width, Height seen in the file. P2 gets none, so it
      // is absent from the positions export.
      ASSERT_TRUE(first->ITEMADD(QZKIND_PROPERTY, first->ITEMGETCOUNT(QZKIND_PROPERTY), QzMemberDef(&def), nullptr));
      ASSERT_TRUE(SETPROPR4VAL(first, QzMemberId(ids[i]), values[i]));
    }
  }

  // The file the export wrote, or "<refused>".
  std::string Export(const char* lineTemplate, const char* prefix, WORD flags, const char* file = "out.txt") {
    // A refusal comes back as a text that no expected file holds, so one comparison covers both
    // the result and the content.
    if (!Part(project)->EXTRACTSTRINGPROPERTIES(Path(file).c_str(), lineTemplate, prefix, flags)) return "<refused>";
    return FileBytes(Path(file));
  }

  IQzObject* project = nullptr;
  IQzObject* first = nullptr;
  IQzObject* second = nullptr;
};

TEST_F(ProjectExport, TemplatesFlagsAndEscapes) {
  const struct {
    const char* name;
    // Null and an empty text both choose the default, which writes the number, a comma, the value
    // and an extra empty line.
    const char* lineTemplate;
    // Null and an empty text both give "// ". Another prefix is taken as it is, so "#" is followed
    // by the text without a space.
    const char* prefix;
    // With 0x02 a value line that needs escapes stands between $CStrings and $NoCStrings. P1's
    // Hello has no such pair, nor has a template without the value token. With 0x08 the positions
    // are written instead of the texts and the template is not used.
    WORD flags;
    const char* expected;
  } cases[] = {
      {"default template and prefix", nullptr, nullptr, 0,
       "\r\n// Object: Demo!P1\r\n// P1.Note = \"Hello\"\r\n1, Hello\r\n\r\n"
       "\r\n// Object: Demo!P2\r\n// P2.Note = \"say \\\"hi\\\"\\r\\nbye\"\r\n2, say \\\"hi\\\"\\r\\nbye\r\n\r\n"},
      {"C strings", "", "' ", 0x02,
       "\r\n' Object: Demo!P1\r\n' P1.Note = \"Hello\"\r\n1, Hello\r\n\r\n"
       "\r\n' Object: Demo!P2\r\n' P2.Note = \"say \"\"hi\"\"\\r\\nbye\"\r\n"
       "'$CStrings\r\n2, say \"\"hi\"\"\\r\\nbye\r\n\r\n'$NoCStrings\r\n"},
      {"every token", "%QZNUM%|%QZPROP%|%QZVAL%|%QZSHORT%|%QZFULL%", "#", 0,
       "\r\n#Object: Demo!P1\r\n#P1.Note = \"Hello\"\r\n1|Note|Hello|P1|Demo!P1\r\n"
       "\r\n#Object: Demo!P2\r\n#P2.Note = \"say \\\"hi\\\"\\r\\nbye\"\r\n2|Note|say \\\"hi\\\"\\r\\nbye|P2|Demo!P2\r\n"},
      {"text around a value", "Text %QZVAL% of %QZPROP%", "", 0,
       "\r\n// Object: Demo!P1\r\n// P1.Note = \"Hello\"\r\nText Hello of Note\r\n"
       "\r\n// Object: Demo!P2\r\n// P2.Note = \"say \\\"hi\\\"\\r\\nbye\"\r\nText say \\\"hi\\\"\\r\\nbye of Note\r\n"},
      {"no value token: no C strings", "%QZSHORT%", "; ", 0x02,
       "\r\n; Object: Demo!P1\r\n; P1.Note = \"Hello\"\r\nP1\r\n"
       "\r\n; Object: Demo!P2\r\n; P2.Note = \"say \"\"hi\"\"\\r\\nbye\"\r\nP2\r\n"},
      {"unknown names and long names stay text", "%QZVALUE%QZNUM%-%QZNUMBERS%%-%QZVAL", "", 0,
       "\r\n// Object: Demo!P1\r\n// P1.Note = \"Hello\"\r\n%QZVALUE1-%QZNUMBERS%%-%QZVAL\r\n"
       "\r\n// Object: Demo!P2\r\n// P2.Note = \"say \\\"hi\\\"\\r\\nbye\"\r\n%QZVALUE2-%QZNUMBERS%%-%QZVAL\r\n"},
      {"positions", nullptr, nullptr, 0x08,
       "\r\n// Object: Demo!P1\r\n// P1.Left = 120\r\n// P1.Top = -3\r\n// P1.Width = 0\r\n// P1.Height = 64\r\n"},
  };
  // Without flag 0x01 each case replaces out.txt, and its numbers start at 1 again. In the
  // unknown-names case just %QZNUM% is replaced: %QZVALUE%QZNUM%- becomes %QZVALUE1-, and the rest
  // stays as typed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Export(c.lineTemplate, c.prefix, c.flags), c.expected);
  }
}

TEST_F(ProjectExport, EverythingAndAppending) {
  // An empty text is written only with flag 0x04.
  ASSERT_TRUE(SETPROPSTRVAL(project, WORD(2), ""));
  std::string some = Export("%QZNUM%", nullptr, 0);
  // The line end in the search text matters: without it "Object: Demo" would also match the header
  // of Demo!P1.
  EXPECT_EQ(some.find("Object: Demo\r\n"), std::string::npos);
  std::string all = Export("%QZNUM%", nullptr, 0x04);
  // Compares the part before the first page. The empty text takes number 1, so P1's Hello moves on
  // to 2.
  EXPECT_EQ(all.substr(0, all.find("Demo!P1")), "\r\n// Object: Demo\r\n"
                                                "// Demo.Text = \"\"\r\n1\r\n"
                                                "\r\n// Object: ");
  EXPECT_NE(all.find("// P1.Note = \"Hello\"\r\n2\r\n"), std::string::npos);

  // Appending needs the file; it adds to its end.
  EXPECT_EQ(Export(nullptr, nullptr, 0x01, "missing.txt"), "<refused>");
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the export appends to it.
  std::ofstream(Path("log.txt"), std::ios::binary) << "head\r\n";
  EXPECT_EQ(Export("%QZNUM%", nullptr, 0x01, "log.txt"),
            "head\r\n\r\n// Object: Demo!P1\r\n// P1.Note = \"Hello\"\r\n1\r\n"
            "\r\n// Object: Demo!P2\r\n// P2.Note = \"say \\\"hi\\\"\\r\\nbye\"\r\n2\r\n");
  // These paths go to the method directly: null, empty, and a file in a folder that does not
  // exist.
  EXPECT_FALSE(Part(project)->EXTRACTSTRINGPROPERTIES(nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(Part(project)->EXTRACTSTRINGPROPERTIES("", nullptr, nullptr, 0));
  EXPECT_FALSE(Part(project)->EXTRACTSTRINGPROPERTIES(Path("no/such/folder/x.txt").c_str(), nullptr, nullptr, 0));
}

TEST_F(ProjectExport, LinksBackIntoTheTreeEnd) {
  // P1 links P2 and P2 links P1: each is entered once on each path.
  ASSERT_TRUE(ADDCONTENTLINK(first, second, 0xFFFF));
  ASSERT_TRUE(ADDCONTENTLINK(second, first, 0xFFFF));
  std::string p1 = "\r\n// Object: Demo!P1\r\n// P1.Note = \"Hello\"\r\n";
  std::string p2 = "\r\n// Object: Demo!P2\r\n// P2.Note = \"say \\\"hi\\\"\\r\\nbye\"\r\n";
  // The walk writes P1, then P2 through P1's link, and stops there because P1 is already on the
  // path. It then writes P2 and, through its link, P1. That makes four numbered lines, where a
  // walk without the stop would never end.
  EXPECT_EQ(Export("%QZNUM%", nullptr, 0), p1 + "1\r\n" + p2 + "2\r\n" + p2 + "3\r\n" + p1 + "4\r\n");
}

TEST_F(ProjectExport, AnObjectWithoutAFullNameNamesNobodyElse) {
  // A page outside any container has a name but no path of containers.
  IQzObject* loose = lib->Derive(QZCLASS_PAGE, "");
  ASSERT_NE(loose, nullptr);
  made.push_back(loose);
  ASSERT_TRUE(SETPROPSTRVAL(loose, QzMemberId(0x20000001), "alone"));
  LPSTR full = nullptr;
  // The test means something only while the page has no full name, so it is skipped rather than
  // failed if it has one.
  if (loose->GETNAME(QZNAME_FULLPATH, &full) && full && *full) GTEST_SKIP() << "the page has a full name: " << full;
  ASSERT_TRUE(ADDCONTENTLINK(second, loose, 0xFFFF));
  std::string out = Export("%QZSHORT% in %QZFULL%", nullptr, 0);
  // A missing short name is written as an underscore and a missing full name as nothing, so "in "
  // is followed directly by the line end. The page comes right after P2, whose name would show
  // here if it were carried over.
  EXPECT_NE(out.find("// _.Note = \"alone\"\r\n_ in \r\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace apptest
