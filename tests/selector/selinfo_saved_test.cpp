// Saved selections of the current dimension through the model: listed,
// added, replaced, renamed and deleted on the sample, and still there after
// the database copy is opened again.
#include "savedsel.h"
#include "selinfo_fixture.h"

namespace {

using namespace selinfo_test;

class SavedTest : public ModelTest {
 protected:
  Names SavedNames() {
    Names out;
    WORD count = 0;
    EXPECT_TRUE(model->GetSavedSelectionCount(&count));
    for (WORD i = 0; i < count; ++i) {
      CString name;
      EXPECT_TRUE(model->GetSavedSelectionName(i, name)) << i;
      out.push_back(name.str());
    }
    return out;
  }
  IQzObject* SavedObject(WORD n) {
    CDimension* dim = nullptr;
    IQzObject* object = nullptr;
    EXPECT_TRUE(model->GetDimension(Current(), &dim));
    EXPECT_TRUE(dim && savedsel::Get(*dim, n, &object));
    return object;
  }
};

TEST_F(SavedTest, AddReplaceRenameDeleteAndReopen) {
  Bind("PRODUCT");
  EXPECT_EQ(SavedNames(), (Names{"Road bikes", "Clothing"}));
  CString text;
  ASSERT_TRUE(model->GetSavedSelectionKey(0, text));
  EXPECT_STREQ(text, "ROAD_BIKES");
  WORD kind = 0, hierarchy = 9;
  ASSERT_TRUE(model->GetSavedSelectionKind(1, &kind));
  EXPECT_EQ(kind, 1);  // dynamic
  ASSERT_TRUE(model->GetSavedSelectionKind(0, &kind));
  EXPECT_EQ(kind, 2);
  ASSERT_TRUE(model->GetSavedSelectionHierarchy(0, &hierarchy));
  EXPECT_EQ(hierarchy, 1);  // STANDARD

  ASSERT_TRUE(model->SaveSelection("Goods sold", "PRODUCT", "BRAND", "LIMIT PRODUCT TO 'CHAIN'", "Chain", TRUE,
                                   "Only the chain", "Chain only"))
      << ::testing::PrintToString(Errors());
  EXPECT_EQ(SavedNames(), (Names{"Road bikes", "Clothing", "Chain only"}));
  ASSERT_TRUE(model->GetSavedSelectionLabel(2, text));
  EXPECT_STREQ(text, "Only the chain");
  ASSERT_TRUE(model->GetSavedSelectionHierarchy(2, &hierarchy));
  EXPECT_EQ(hierarchy, 2);
  ASSERT_TRUE(model->GetSavedSelectionNote(2, text));
  EXPECT_STREQ(text, "Goods sold");

  ASSERT_TRUE(model->ReplaceSavedSelection(2, "NONE", "LIMIT PRODUCT TO 'HELMET'", "Helmet", FALSE));
  ASSERT_TRUE(model->GetSavedSelectionKind(2, &kind));
  EXPECT_EQ(kind, 2);
  ASSERT_TRUE(model->GetSavedSelectionHierarchy(2, &hierarchy));
  EXPECT_EQ(hierarchy, 0);
  EXPECT_EQ(Text(SavedObject(2), QZSEL_COMMAND), "LIMIT PRODUCT TO 'HELMET'");
  EXPECT_EQ(SavedNames().size(), 3u);

  ASSERT_TRUE(model->RenameSavedSelection(2, "Helmets only", "Helmet only"));
  ASSERT_TRUE(model->GetSavedSelectionDescription(2, text));
  EXPECT_STREQ(text, "Helmets only");
  CPtrArray descriptions;
  ASSERT_TRUE(model->GetSavedSelectionDescriptions(descriptions));
  ASSERT_EQ(descriptions.GetSize(), 3);
  EXPECT_STREQ(*static_cast<CString*>(descriptions.GetAt(2)), "Helmets only");
  SelFreeTexts(descriptions);

  // Deleting the first moves the others down by one.
  ASSERT_TRUE(model->DeleteSavedSelection(0));
  EXPECT_EQ(SavedNames(), (Names{"Clothing", "Helmet only"}));
  ASSERT_TRUE(model->GetSavedSelectionKey(1, text));
  std::string key = text.str();
  EXPECT_FALSE(key.empty());

  // Out of range: the model's pair over the record's.
  EXPECT_FALSE(model->GetSavedSelectionName(2, text));
  EXPECT_EQ(Errors(), (Chain{{4130, 5260}, {4443, 751}}));
  EH_StackReset();

  ReopenAndBind();
  Names names = SavedNames();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "Clothing");
  EXPECT_EQ(names[1], "Helmet only");  // names are kept in the file
  EXPECT_EQ(Text(SavedObject(1), QZSEL_COMMAND), "LIMIT PRODUCT TO 'HELMET'");
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SavedTest, UsabilityCodes) {
  Bind("PRODUCT");
  IQzObject* dictionary = database->dictionaryObject.Get();
  struct Row {
    SHORT code;
    SHORT restricted;  // the dictionary's item 0x20000006
    LONG usable;
  } rows[] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {2, 0, 0}, {-1, 0, 0}};
  for (const Row& r : rows) {
    ASSERT_TRUE(SETPROPI2VAL(SavedObject(0), QzMemberId(QZSEL_USABLE), r.code));
    ASSERT_TRUE(SETPROPI2VAL(dictionary, QzMemberId(0x20000006), r.restricted));
    LONG usable = 7;
    ASSERT_TRUE(model->IsSavedSelectionUsable(0, &usable));
    EXPECT_EQ(usable, r.usable) << r.code << " " << r.restricted;
  }
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
