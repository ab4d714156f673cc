#include <gtest/gtest.h>

#include <string>

#include "win32.h"

namespace {

DEFINE_GUID(kModuleIid, 0x000025C6, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

TEST(GuidText, WritesTheBracedUpperCaseForm) {
  char buf[39];
  EXPECT_EQ(StringFromGUID2(kModuleIid, buf, sizeof buf), 39);
  EXPECT_STREQ(buf, "{000025C6-0000-0000-C000-000000000046}");
  GUID g = {0xDEADBEEF, 0xAB12, 0x0F0F, {1, 2, 3, 4, 0xA5, 0xB6, 0xC7, 0xFF}};
  StringFromGUID2(g, buf, sizeof buf);
  EXPECT_STREQ(buf, "{DEADBEEF-AB12-0F0F-0102-0304A5B6C7FF}");
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);  // no room for the terminator
  EXPECT_EQ(StringFromGUID2(g, nullptr, 39), 0);
}

TEST(GuidText, ReadsOnlyTheBracedForm) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"{000025C6-0000-0000-C000-000000000046}", true},
      {"{000025c6-0000-0000-c000-000000000046}", true},
      {"000025C6-0000-0000-C000-000000000046", false},
      {"{000025C6-0000-0000-C000-000000000046", false},
      {"{000025C6-0000-0000-C000-000000000046}x", false},
      {"{000025C6-0000-0000-C000-00000000004G}", false},
      {"{000025C6+0000-0000-C000-000000000046}", false},
      {"{000025C6-0000-0000-C000-00000000046}}", false},
      {"{}", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CLSID id = {1, 1, 1, {1}};
    HRESULT hr = CLSIDFromString(c.text, &id);
    EXPECT_EQ(hr, c.ok ? S_OK : CO_E_CLASSSTRING);
    if (c.ok) {
      EXPECT_TRUE(IsEqualGUID(id, kModuleIid));
    }
  }
  CLSID id;
  EXPECT_EQ(CLSIDFromString(nullptr, &id), E_INVALIDARG);
  // Text and value go round unchanged.
  GUID g = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  char buf[39];
  StringFromGUID2(g, buf, sizeof buf);
  IID back;
  ASSERT_EQ(IIDFromString(buf, &back), S_OK);
  EXPECT_TRUE(back == g);
  EXPECT_FALSE(IsEqualGUID(back, GUID_NULL));
}

}  // namespace
