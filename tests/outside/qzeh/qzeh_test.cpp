#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qzeh.h"

namespace {

class ErrorStack : public ::testing::Test {
 protected:
  void SetUp() override { QzEhResetForTests(); }
  void TearDown() override { QzEhResetForTests(); }
  static EH_RECORD record(UINT i) {
    EH_RECORD r{};
    EXPECT_TRUE(QzEhGetRecord(i, &r));
    return r;
  }
};

TEST_F(ErrorStack, KeepsRecordsInPushOrder) {
  ASSERT_EQ(EH_StackPush(0x120, MAKEINTRESOURCE(4127), "QZSELECT.DLL", 9800, 0, 16, 768), 0);
  ASSERT_EQ(EH_StackPush(0, "Copy failed", nullptr, 7010, 0xFFFF, 0xFFFF, 768), 0);
  EXPECT_EQ(EH_GetNumErrors(), 2);
  EH_RECORD a = record(0), b = record(1);
  EXPECT_EQ(a.instance, 0x120u);
  EXPECT_EQ(a.messageId, 4127);
  EXPECT_STREQ(a.message, "");
  EXPECT_STREQ(a.module, "QZSELECT.DLL");
  EXPECT_EQ(a.code, 9800);
  EXPECT_EQ(a.class1, 16);
  EXPECT_EQ(b.messageId, 0);
  EXPECT_STREQ(b.message, "Copy failed");
  EXPECT_STREQ(b.module, "");
  EXPECT_EQ(b.value, 0xFFFF);
  EH_RECORD none;
  EXPECT_FALSE(QzEhGetRecord(2, &none));
  EXPECT_EQ(EH_StackReset(), 0);
  EXPECT_EQ(EH_GetNumErrors(), 0);
}

TEST_F(ErrorStack, ModuleTextStopsAtItsTerminator) {
  // The selector hands a fixed record whose name is followed by binary fields.
  unsigned char rec[134] = {};
  std::strcpy(reinterpret_cast<char*>(rec), "QZSELECT.DLL");
  rec[128] = 16;
  rec[132] = 0x00;
  rec[133] = 0x03;
  EH_StackPush(1, MAKEINTRESOURCE(1), reinterpret_cast<const char*>(rec), 1, 0, 16, 768);
  EXPECT_STREQ(record(0).module, "QZSELECT.DLL");
  std::string longText(1000, 'x');
  EH_StackPush(0, longText.c_str(), longText.c_str(), 1, 0, 0, 0);
  EXPECT_EQ(std::strlen(record(1).message), static_cast<size_t>(EH_MAX_TEXT - 1));
  EXPECT_EQ(std::strlen(record(1).module), static_cast<size_t>(EH_MAX_TEXT - 1));
}

TEST_F(ErrorStack, LevelIsTheHighestSecondClassWord) {
  WORD level = 1;
  ASSERT_EQ(EH_GetStatus(&level), 0);
  EXPECT_EQ(level, 0);
  struct Step {
    WORD class2, want;
  } steps[] = {{768, 768}, {769, 769}, {16, 769}};
  for (const auto& s : steps) {
    EH_StackPush(0, "x", nullptr, 1, 0, 0xFFFF, s.class2);
    EH_GetStatus(&level);
    EXPECT_EQ(level, s.want);
  }
  EH_StackReset();
  EH_GetStatus(&level);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(EH_GetStatus(nullptr), -1);
}

TEST_F(ErrorStack, DisplayGoesThroughTheHookAndKeepsTheStack) {
  EXPECT_EQ(EH_StackDisplay(5, 0, 0, 0, 1), 0);  // nothing to show
  EXPECT_EQ(QzEhDisplayCount(), 0u);
  EH_StackPush(0, "first", nullptr, 1, 0, 32, 768);
  EH_StackPush(0, "second", nullptr, 2, 0, 32, 768);
  EXPECT_EQ(EH_StackDisplay(5, 0, 0, 0, 1), 0);
  ASSERT_EQ(QzEhDisplayCount(), 1u);
  ASSERT_EQ(QzEhDisplayedRecordCount(0), 2u);
  EH_RECORD r;
  ASSERT_TRUE(QzEhGetDisplayedRecord(0, 1, &r));
  EXPECT_STREQ(r.message, "second");
  EXPECT_EQ(EH_GetNumErrors(), 2);

  struct Seen {
    HWND owner = 0;
    UINT count = 0;
  } seen;
  auto refuse = [](HWND owner, const EH_RECORD*, UINT count, UINT, void* ctx) -> int {
    auto* s = static_cast<Seen*>(ctx);
    s->owner = owner;
    s->count = count;
    return -1;
  };
  EH_SetDisplayHook(refuse, &seen);
  EXPECT_EQ(EH_StackDisplay(9, 0, 0, 0, 1), -1);
  EXPECT_EQ(seen.owner, 9u);
  EXPECT_EQ(seen.count, 2u);
  EXPECT_EQ(QzEhDisplayCount(), 1u);
  EH_SetDisplayHook(nullptr, nullptr);
  EXPECT_EQ(EH_StackDisplay(9, 0, 0, 0, 1), 0);
  EXPECT_EQ(QzEhDisplayCount(), 2u);
}

TEST_F(ErrorStack, InitialiseNestsAndTheLastTerminateEmpties) {
  EXPECT_EQ(EH_Initialize(), 0);
  EXPECT_EQ(EH_Initialize(), 0);
  EH_StackPush(0, "x", nullptr, 1, 0, 0, 768);
  EXPECT_EQ(EH_Terminate(), 0);
  EXPECT_EQ(EH_GetNumErrors(), 1);
  EXPECT_EQ(EH_Terminate(), 0);
  EXPECT_EQ(EH_GetNumErrors(), 0);
  EXPECT_EQ(EH_Terminate(), -1);
  EXPECT_EQ(QzEhInitCount(), 0);
}

}  // namespace
