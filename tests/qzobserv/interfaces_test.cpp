// The value types that keep the interfaces' overloads apart.
#include <gtest/gtest.h>

#include <type_traits>

#include "qzinterfaces.h"

namespace {

// An id never becomes an index or a name, and back.
static_assert(!std::is_convertible_v<LONG, QzMemberId>);
static_assert(!std::is_convertible_v<WORD, QzMemberId>);
static_assert(!std::is_convertible_v<QzMemberId, WORD>);
static_assert(!std::is_convertible_v<QzMemberId, QzNameOrId>);
static_assert(!std::is_convertible_v<WORD, QzNameOrId>);
static_assert(!std::is_convertible_v<int, QzNameOrId>);
static_assert(std::is_convertible_v<const char*, QzNameOrId>);
static_assert(sizeof(QzMemberId) == sizeof(LONG));

TEST(QzNameOrId, TextIdAndResourceIdForms) {
  QzNameOrId text("Name");
  EXPECT_FALSE(text.isId());
  EXPECT_STREQ(text.text(), "Name");

  QzNameOrId id(WORD(6100));
  EXPECT_TRUE(id.isId());
  EXPECT_EQ(id.id(), 6100);
  EXPECT_EQ(id.text(), nullptr);

  // The resource-id form of a text pointer counts as an id.
  QzNameOrId legacy(MAKEINTRESOURCE(4008));
  EXPECT_TRUE(legacy.isId());
  EXPECT_EQ(legacy.id(), 4008);

  QzNameOrId none(static_cast<const char*>(nullptr));
  EXPECT_FALSE(none.isId());
  EXPECT_EQ(none.text(), nullptr);
}

TEST(QzInterfaces, IdsAndKindIndex) {
  char text[40];
  StringFromGUID2(IID_IQzObjectDll, text, sizeof text);
  EXPECT_STREQ(text, "{000025C6-0000-0000-C000-000000000046}");
  StringFromGUID2(IID_IQzLangService, text, sizeof text);
  EXPECT_STREQ(text, "{00025C20-0000-0000-C000-000000000046}");

  struct {
    WORD kind;
    WORD index;
  } cases[] = {{0x0001, 0}, {0x0020, 5}, {0x0018, 3}, {0x0801, 0}, {0x0000, 6}, {0x0040, 6}};
  for (auto c : cases) EXPECT_EQ(QzKindIndex(c.kind), c.index) << c.kind;
}

}  // namespace
