// Typed member access helpers.
#include <gtest/gtest.h>

#include <functional>

#include "helperfakes.h"
#include "qzpropacc.h"

using namespace fakes;

namespace {

// Each test gets a new fixture, and with it a new object whose member records start unwritten. The
// tests write through a typed helper, then read back through its partner or look straight into the
// record with obj->Prop. The fields initialise in declaration order, so obj has to stay above the
// indexes that AddProp returns from it.
class PropAccess : public ::testing::Test {
 protected:
  HelperWorld world;
  FakeObject* obj = MakeNamed("Obj");
  WORD strIdx = obj->AddProp(0x20000010, "Caption", VT_BSTR);
  WORD intIdx = obj->AddProp(0x20000011, "Count", VT_I2);
  // The ids of the four parts directly follow the rectangle's own id, in the order left, top,
  // width, height. The rectangle tests write through 0x20000012 and expect the values in
  // 0x20000013 to 0x20000016, so renumbering or reordering these members breaks them.
  WORD rectIdx = obj->AddProp(0x20000012, "Rect");
  WORD rx = obj->AddProp(0x20000013, "Left");
  WORD ry = obj->AddProp(0x20000014, "Top");
  WORD rw = obj->AddProp(0x20000015, "Width");
  WORD rh = obj->AddProp(0x20000016, "Height");
  WORD objIdx = obj->AddProp(0x20000017, "Font");
};

TEST_F(PropAccess, TextRoundTripsByEveryAddressingForm) {
  std::string out;
  ASSERT_TRUE(SETPROPSTRVAL(obj, strIdx, "by index"));
  ASSERT_TRUE(GETPROPSTRVAL(obj, strIdx, out));
  EXPECT_EQ(out, "by index");
  // Wrapping the number in QzMemberId selects the overload that takes an id, while a plain WORD is
  // taken as an index. Each form writes different text, so a read cannot pass on what the previous
  // form left behind.
  ASSERT_TRUE(SETPROPSTRVAL(obj, QzMemberId(0x20000010), "by id"));
  ASSERT_TRUE(GETPROPSTRVAL(obj, QzMemberId(0x20000010), out));
  EXPECT_EQ(out, "by id");
  ASSERT_TRUE(SETPROPSTRVAL(obj, "Caption", std::string("by name")));
  ASSERT_TRUE(GETPROPSTRVAL(obj, "Caption", out));
  EXPECT_EQ(out, "by name");

  // The borrowed form hands out the member's own BSTR.
  BSTR held = nullptr;
  ASSERT_TRUE(GETPROPSTRVAL(obj, strIdx, &held));
  // Comparing pointers rather than text shows that no copy was made. The record still owns the
  // string, so the test must not free it.
  EXPECT_EQ(held, obj->Prop(strIdx).value.var.bstrVal);

  // Writes go as a raw BSTR block with no flags and no value kind.
  const tagQZPROPDATA& v = obj->Prop(strIdx).value;
  EXPECT_EQ(v.var.vt, VT_BSTR);
  EXPECT_EQ(v.wFlags, 0);
  EXPECT_EQ(v.bKind, 0);
}

TEST_F(PropAccess, AbsentTextWritesAnEmptyBstrNotANullOne) {
  // The cast gives the null the type const char*, so the choice of overload does not rest on a
  // bare nullptr.
  ASSERT_TRUE(SETPROPSTRVAL(obj, strIdx, static_cast<const char*>(nullptr)));
  const VARIANT& v = obj->Prop(strIdx).value.var;
  EXPECT_EQ(v.vt, VT_BSTR);
  // This check has to come before the length, because SysStringLen also returns 0 for a null BSTR
  // and could not tell the two apart.
  ASSERT_NE(v.bstrVal, nullptr);
  EXPECT_EQ(SysStringLen(v.bstrVal), 0u);
}

TEST_F(PropAccess, TextReadOfANonTextValueIsTrueAndEmpty) {
  // This leaves a VT_I2 value in the member. The text read still succeeds because the member
  // exists, but it clears the old output instead of converting 7 to text.
  SETPROPI2VAL(obj, QzMemberId(0x20000011), 7);
  std::string out = "stale";
  EXPECT_TRUE(GETPROPSTRVAL(obj, intIdx, out));
  EXPECT_EQ(out, "");
}

TEST_F(PropAccess, MissingMembersAndObjectsFailCleanly) {
  std::string out = "stale";
  EXPECT_FALSE(GETPROPSTRVAL(obj, QzMemberId(0x2000FFFF), out));
  EXPECT_EQ(out, "");
  // The WORD cast keeps the zero an index, since a literal 0 could also convert to a null name
  // pointer.
  EXPECT_FALSE(GETPROPSTRVAL(nullptr, WORD(0), out));
  EXPECT_FALSE(SETPROPSTRVAL(obj, "NoSuch", "x"));
  EXPECT_FALSE(SETPROPSTRVAL(nullptr, WORD(0), "x"));
  SHORT s = 5;
  // Even with no object to ask, the numeric read overwrites the preset 5 with 0.
  EXPECT_FALSE(GETPROPI2VAL(nullptr, QzMemberId(1), &s));
  EXPECT_EQ(s, 0);
}

TEST_F(PropAccess, FailedTextWriteFreesItsCopy) {
  obj->Prop(strIdx).failSet = true;
  EXPECT_FALSE(SETPROPSTRVAL(obj, strIdx, "lost"));  // the sanitizer checks the copy is freed
}

TEST_F(PropAccess, ObjectValues) {
  FakeObject* font = Make("Font1");
  // With no flags argument the helper stores 0x0010. The later call passes 0 explicitly and
  // replaces it.
  ASSERT_TRUE(SETPROPOBJVAL(obj, objIdx, font));
  EXPECT_EQ(obj->Prop(objIdx).value.wFlags, 0x0010);
  EXPECT_EQ(obj->Prop(objIdx).value.bKind, 1);
  IQzObject* out = nullptr;
  ASSERT_TRUE(GETPROPOBJVAL(obj, QzMemberId(0x20000017), &out));
  EXPECT_EQ(out, font);

  ASSERT_TRUE(SETPROPOBJVAL(obj, QzMemberId(0x20000017), font, 0));
  EXPECT_EQ(obj->Prop(objIdx).value.wFlags, 0);

  // Object kind but not VT_UNKNOWN: no object.
  obj->Prop(objIdx).value.var.vt = VT_I4;
  // An object is handed out only when both the kind and the variant type agree. out still holds
  // font from the earlier read, so the null check below proves that the failed read clears it.
  EXPECT_FALSE(GETPROPOBJVAL(obj, objIdx, &out));
  EXPECT_EQ(out, nullptr);
  // VT_UNKNOWN without the object kind: no object either.
  obj->Prop(objIdx).value.var.vt = VT_UNKNOWN;
  obj->Prop(objIdx).value.bKind = 0;
  EXPECT_FALSE(GETPROPOBJVAL(obj, objIdx, &out));
  obj->Prop(objIdx).value.var.vt = VT_EMPTY;
}

TEST_F(PropAccess, DeviceRectanglesAreStoredAsPartsAfterTheRectangle) {
  RECT r{10, 20, 110, 70};
  // The device form stores sizes, not the far edges: 110 - 10 gives width 100 and 70 - 20 gives
  // height 50. Reading reverses this, so right comes back as 10 + 100 = 110.
  ASSERT_TRUE(SETPROPDEVRECTVAL(obj, QzMemberId(0x20000012), &r));
  EXPECT_EQ(obj->Prop(rx).value.var.vt, VT_I2);
  EXPECT_EQ(obj->Prop(rx).value.var.iVal, 10);
  EXPECT_EQ(obj->Prop(ry).value.var.iVal, 20);
  EXPECT_EQ(obj->Prop(rw).value.var.iVal, 100);
  EXPECT_EQ(obj->Prop(rh).value.var.iVal, 50);
  RECT back{};
  ASSERT_TRUE(GETPROPDEVRECTVAL(obj, rectIdx, &back));
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.top, 20);
  EXPECT_EQ(back.right, 110);
  EXPECT_EQ(back.bottom, 70);

  tagQZDEVRECT d{};
  ASSERT_TRUE(GETPROPQZDEVRECTVAL(obj, QzMemberId(0x20000012), &d));
  EXPECT_EQ(d.width, 100);
  tagQZDEVRECT d2{1, 2, 3, 4};
  // This structure already holds width and height, so 3 and 4 are stored unchanged, with no
  // subtraction.
  ASSERT_TRUE(SETPROPQZDEVRECTVAL(obj, rectIdx, &d2));
  ASSERT_TRUE(GETPROPQZDEVRECTVAL(obj, rectIdx, &d));
  EXPECT_EQ(d.height, 4);

  tagQZRECT f{1.5f, 2.5f, 3.5f, 4.5f}, g{};
  // The float form writes the same four members and turns them from VT_I2 into VT_R4.
  ASSERT_TRUE(SETPROPQZRECTVAL(obj, QzMemberId(0x20000012), &f));
  EXPECT_EQ(obj->Prop(rw).value.var.vt, VT_R4);
  ASSERT_TRUE(GETPROPQZRECTVAL(obj, rectIdx, &g));
  EXPECT_FLOAT_EQ(g.x, 1.5f);
  EXPECT_FLOAT_EQ(g.height, 4.5f);
}

TEST_F(PropAccess, RectangleWriteTriesEveryPartAndReportsAFailure) {
  // Left is the first part written, so the values found in top and height prove that the write
  // went on after the failure. Height is 6 - 2 = 4.
  obj->Prop(rx).failSet = true;
  RECT r{1, 2, 4, 6};
  EXPECT_FALSE(SETPROPDEVRECTVAL(obj, rectIdx, &r));
  EXPECT_EQ(obj->Prop(ry).value.var.iVal, 2);
  EXPECT_EQ(obj->Prop(rh).value.var.iVal, 4);

  // A read stops at the first unreadable part and leaves the output.
  obj->Prop(rw).failGet = true;
  // Width comes after left and top, so the untouched 9 in out.left shows that parts already read
  // are not passed on when a later one fails.
  RECT out{9, 9, 9, 9};
  EXPECT_FALSE(GETPROPDEVRECTVAL(obj, rectIdx, &out));
  EXPECT_EQ(out.left, 9);
}

TEST_F(PropAccess, ScalarsByIdTable) {
  struct Row {
    const char* what;
    std::function<BOOL16()> write;
    VARTYPE vt;
    std::function<bool()> readBack;
  };
  QzMemberId id(0x20000011);
  // All rows write the same member in turn. A boolean 5 is stored as -1, the variant form of true.
  // 0xFEDCBA98 is held in a signed VT_I4 and must come back without its sign spreading into a
  // wider ULONG_PTR.
  std::vector<Row> rows = {
      {"I2", [&] { return SETPROPI2VAL(obj, id, -12); }, VT_I2,
       [&] { SHORT v = 0; return GETPROPI2VAL(obj, id, &v) && v == -12; }},
      {"I4", [&] { return SETPROPI4VAL(obj, id, 70000); }, VT_I4,
       [&] { LONG v = 0; return GETPROPI4VAL(obj, id, &v) && v == 70000; }},
      {"R4", [&] { return SETPROPR4VAL(obj, id, 2.25f); }, VT_R4,
       [&] { FLOAT v = 0; return GETPROPR4VAL(obj, id, &v) && v == 2.25f; }},
      {"BOOL", [&] { return SETPROPBOOLVAL(obj, id, BOOL16(5)); }, VT_BOOL,
       [&] { BOOL16 v = 0; return GETPROPBOOLVAL(obj, id, &v) && v == -1; }},
      {"U4", [&] { return SETPROPU4VAL(obj, id, 0xFEDCBA98u); }, VT_I4,
       [&] { ULONG_PTR v = 0; return GETPROPU4VAL(obj, id, &v) && v == 0xFEDCBA98u; }},
      {"colour", [&] { return SETPROPCOLORVAL(obj, id, 0x00102030u); }, VT_I4,
       [&] { COLORREF v = 0; return GETPROPCOLORVAL(obj, id, &v) && v == 0x00102030u; }},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(row.write());
    // Looking at the stored type catches a write and read pair that agree with each other but use
    // the wrong variant type.
    EXPECT_EQ(obj->Prop(intIdx).value.var.vt, row.vt);
    EXPECT_TRUE(row.readBack());
  }
  // The kind is read once, after the loop, so the colour row has to stay last in the table.
  EXPECT_EQ(obj->Prop(intIdx).value.bKind, 4);  // the colour write marks its kind
}

TEST_F(PropAccess, FailedScalarReads) {
  QzMemberId missing(0x2000FFFF);
  SHORT s = 3;
  LONG l = 3;
  FLOAT f = 3;
  ULONG_PTR u = 3;
  BOOL16 b = 3;
  COLORREF c = 3;
  // The outputs start at 3 so that a zeroed result can be told from an untouched one.
  EXPECT_FALSE(GETPROPI2VAL(obj, missing, &s));
  EXPECT_FALSE(GETPROPI4VAL(obj, missing, &l));
  EXPECT_FALSE(GETPROPR4VAL(obj, missing, &f));
  EXPECT_FALSE(GETPROPU4VAL(obj, missing, &u));
  EXPECT_EQ(s, 0);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(u, 0u);
  // Booleans and colours leave the output alone; a failed colour read is a
  // failure, not a success.
  EXPECT_FALSE(GETPROPBOOLVAL(obj, missing, &b));
  EXPECT_EQ(b, 3);
  obj->Prop(intIdx).failGet = true;
  EXPECT_FALSE(GETPROPCOLORVAL(obj, intIdx, &c));
  EXPECT_EQ(c, 3u);
}

TEST_F(PropAccess, ValueBitsAreTakenWhateverTheType) {
  // The type and bits are set directly, bypassing the helpers. The I2 read takes the low 16 bits
  // of 0x00010005, giving 5, with no conversion or range error.
  obj->Prop(intIdx).value.var.vt = VT_I4;
  obj->Prop(intIdx).value.var.lVal = 0x00010005;
  SHORT s = 0;
  ASSERT_TRUE(GETPROPI2VAL(obj, QzMemberId(0x20000011), &s));
  EXPECT_EQ(s, 5);
}

TEST_F(PropAccess, SixteenBitNumberOfTheUnsignedFormIsAnId) {
  WORD idx = obj->AddProp(0x00000102, "Handle", VT_I4);
  // Other helpers treat a WORD as an index, but here 0x0102 finds the member whose id is
  // 0x00000102.
  ASSERT_TRUE(SETPROPU4VAL(obj, WORD(0x0102), 77u));
  EXPECT_EQ(obj->Prop(idx).value.var.lVal, 77);
  ULONG_PTR v = 0;
  ASSERT_TRUE(GETPROPU4VAL(obj, WORD(0x0102), &v));
  EXPECT_EQ(v, 77u);
}

TEST_F(PropAccess, SystemColoursAreResolved) {
  // The system colour table outlives this test, so the old entry is kept and put back at the end.
  const COLORREF saved = GetSysColor(COLOR_WINDOW);
  QzSetSysColor(COLOR_WINDOW, RGB(1, 2, 3));
  obj->Prop(intIdx).value.var.vt = VT_I4;
  // The high bit marks the low part as a system colour index rather than an RGB value, so the read
  // has to look the colour up.
  obj->Prop(intIdx).value.var.lVal = static_cast<LONG>(0x80000000u | COLOR_WINDOW);
  COLORREF c = 1;
  ASSERT_TRUE(GETPROPCOLORVAL(obj, intIdx, &c));
  EXPECT_EQ(c, RGB(1, 2, 3));
  EXPECT_EQ(c, GetSysColor(COLOR_WINDOW));
  // A plain colour is answered as it is; a failed read is no success.
  ASSERT_TRUE(SETPROPCOLORVAL(obj, intIdx, RGB(9, 8, 7)));
  EXPECT_EQ(obj->Prop(intIdx).value.bKind, 4);
  ASSERT_TRUE(GETPROPCOLORVAL(obj, QzMemberId(0x20000011), &c));
  EXPECT_EQ(c, RGB(9, 8, 7));
  obj->Prop(intIdx).failGet = true;
  c = 1;
  EXPECT_FALSE(GETPROPCOLORVAL(obj, intIdx, &c));
  EXPECT_EQ(c, 1u);
  QzSetSysColor(COLOR_WINDOW, saved);
}

TEST_F(PropAccess, DefaultValueTable) {
  // Bit 0x0002 alone makes a value non-default, but 0x0020 overrides it: 0x0002 gives FALSE and
  // 0x0022 gives TRUE.
  struct Row {
    WORD flags;
    BOOL16 expected;
  } rows[] = {{0x0000, TRUE}, {0x0001, TRUE}, {0x0002, FALSE}, {0x0022, TRUE}, {0x0020, TRUE}};
  for (const Row& row : rows) {
    obj->Prop(intIdx).value.wFlags = row.flags;
    EXPECT_EQ(ISDEFAULTVALUE(obj, QZKIND_PROPERTY, intIdx), row.expected) << row.flags;
    EXPECT_EQ(ISDEFAULTVALUE(obj, QZKIND_PROPERTY, QzMemberId(0x20000011)), row.expected) << row.flags;
  }
  EXPECT_TRUE(ISDEFAULTVALUE(obj, QZKIND_PROPERTY, WORD(999)));  // no record
}

TEST_F(PropAccess, AbandonedFollowsTheParentChainToTheTop) {
  FakeObject* top = Make("Top");
  FakeObject* mid = Make("Mid");
  // The chain runs from obj through mid to top. Only the flag on the topmost object counts, so
  // flagging mid after clearing top gives false.
  mid->parent_ = top;
  obj->parent_ = mid;
  EXPECT_FALSE(ISABANDONED(obj));
  top->flags_ = 0x08000000;
  EXPECT_TRUE(ISABANDONED(obj));
  mid->flags_ = 0x08000000;
  top->flags_ = 0;
  EXPECT_FALSE(ISABANDONED(obj));
  EXPECT_FALSE(ISABANDONED(nullptr));
}

TEST_F(PropAccess, ImmediateNameComesFromTheHandler) {
  FakeObject* handler = MakeNamed("Inner");
  SETOBJECTNAME(handler, "InnerName");
  SETOBJECTNAME(obj, "OuterName");
  // The two objects have different names, so the result shows that the handler's name is used and
  // not obj's own.
  obj->handler_ = handler;
  std::string name;
  ASSERT_TRUE(GETIMMEDIATENAME(obj, name));
  EXPECT_EQ(name, "InnerName");
}

TEST_F(PropAccess, PictureBitmaps) {
  FakeObject* picture = Make("Picture");
  WORD type = picture->AddProp(0x30000104, "Type", VT_I2);
  WORD handle = picture->AddProp(0x30000102, "Handle", VT_I4);
  picture->Prop(handle).value.var.lVal = 0x1234;
  picture->Prop(type).value.var.iVal = 1;
  EXPECT_EQ(BITMAPFROMPICTURE(picture), 0x1234u);
  // Only type 1 yields a handle. Any other outcome here would pass an icon handle off as a bitmap.
  picture->Prop(type).value.var.iVal = 2;  // an icon
  EXPECT_EQ(BITMAPFROMPICTURE(picture), 0u);
  picture->Prop(type).value.var.iVal = 1;

  // A handle above 0x7FFF held in a 16-bit property comes back whole.
  picture->Prop(handle).value.var.vt = VT_I2;
  // As a SHORT, 0x9001 is negative. Widening it with its sign would give 0xFFFF9001, so the helper
  // must drop the sign bits.
  picture->Prop(handle).value.var.iVal = SHORT(0x9001);
  EXPECT_EQ(BITMAPFROMPICTURE(picture), 0x9001u);
  picture->Prop(handle).value.var.vt = VT_I4;
  picture->Prop(handle).value.var.lVal = 0x1234;

  SETPROPOBJVAL(obj, objIdx, picture);
  EXPECT_EQ(BITMAPFROMPICTUREPROP(obj, QzMemberId(0x20000017)), 0x1234u);
  // This id is the caption, which holds no picture object, so the answer is 0.
  EXPECT_EQ(BITMAPFROMPICTUREPROP(obj, QzMemberId(0x20000010)), 0u);
}

TEST_F(PropAccess, ApplicationOptionsAndUserLevel) {
  world.appObject->AddProp(0x2000000D, "UserLevel", VT_I2);
  world.appObject->AddProp(0x28000001, "Option", VT_BOOL);
  SETPROPI2VAL(world.appObject, QzMemberId(0x2000000D), 150);
  SETPROPBOOLVAL(world.appObject, QzMemberId(0x28000001), TRUE);
  EXPECT_EQ(GETUSERLEVEL(), 150);
  EXPECT_TRUE(GETBOOLOPTION(QzMemberId(0x28000001)));
  // This option was never added, so a missing member reads as false.
  EXPECT_FALSE(GETBOOLOPTION(QzMemberId(0x28000002)));
  // Clearing this pointer leaves the helpers with no application object, and they fall back to 0
  // and false although the members still exist.
  world.names.appObject = nullptr;
  EXPECT_EQ(GETUSERLEVEL(), 0);
  EXPECT_FALSE(GETBOOLOPTION(QzMemberId(0x28000001)));
}

TEST(PlatformVersion, Windows95Table) {
  struct Row {
    DWORD version;
    BOOL16 expected;
  } rows[] = {
      {0x80000000u | (10u << 8) | 3u, FALSE},  // 3.10
      {0x80000000u | (95u << 8) | 3u, TRUE},   // 3.95
      {0x80000000u | (0u << 8) | 4u, TRUE},    // 4.0
      {0x80000000u | (99u << 8) | 2u, FALSE},  // 2.99
      {0x00000000u | (51u << 8) | 3u, TRUE},   // NT 3.51
  };
  for (const Row& row : rows) {
    EXPECT_EQ(QzIsWindows95Version(row.version), row.expected) << std::hex << row.version;
    // The override feeds GetVersion, so WINDOWS95 is checked against the same number as the pure
    // function above.
    QzSetVersion(row.version);
    EXPECT_EQ(GetVersion(), row.version);
    EXPECT_EQ(WINDOWS95(), row.expected) << std::hex << row.version;
  }
  // The platform's own version is a Windows 95 class system.
  QzSetVersion(0);
  EXPECT_NE(GetVersion() & 0x80000000u, 0u);
  EXPECT_EQ(LOBYTE(GetVersion()), 4);
  EXPECT_TRUE(WINDOWS95());
}

}  // namespace
