// The save, library, rename and options dialogs over the sample: the step
// dialog fixture with the saved selections of the current dimension read
// back through the model and through their objects.
#pragma once

#include <string>
#include <vector>

#include "dimension.h"
#include "driver.h"
#include "mr_fixture.h"
#include "qzpropacc.h"
#include "savedsel.h"

namespace seldlg_test {

// What one saved selection holds.
struct SavedState {
  std::string name, description, label, command, commandDescription, hierarchy, note;
  bool ownCommand = false;
  bool operator==(const SavedState& o) const {
    return name == o.name && description == o.description && label == o.label && command == o.command &&
           commandDescription == o.commandDescription && hierarchy == o.hierarchy && note == o.note &&
           ownCommand == o.ownCommand;
  }
};
inline void PrintTo(const SavedState& s, std::ostream* os) {
  *os << "{" << s.name << " | " << s.description << " | " << s.label << " | " << s.command << " | "
      << s.commandDescription << " | " << s.hierarchy << " | " << s.note << " | " << s.ownCommand << "}";
}

class SavedDialogTest : public StepDialogTest {
 protected:
  IQzObject* SavedObject(WORD n) {
    CDimension* dim = nullptr;
    IQzObject* object = nullptr;
    EXPECT_TRUE(model->GetDimension(Current(), &dim));
    EXPECT_TRUE(dim && savedsel::Get(*dim, n, &object));
    return object;
  }
  std::vector<SavedState> SavedStates() {
    std::vector<SavedState> out;
    WORD count = 0;
    EXPECT_TRUE(model->GetSavedSelectionCount(&count));
    for (WORD n = 0; n < count; ++n) {
      IQzObject* o = SavedObject(n);
      SavedState s;
      s.name = selinfo_test::Text(o, 0x30000001);
      s.description = selinfo_test::Text(o, 0x30000002);
      s.label = selinfo_test::Text(o, QZSEL_LABEL);
      s.command = selinfo_test::Text(o, QZSEL_COMMAND);
      s.commandDescription = selinfo_test::Text(o, QZSEL_DESCRIPTION);
      s.hierarchy = selinfo_test::Text(o, QZSEL_HIERARCHY);
      s.note = selinfo_test::Text(o, 0x30001001);
      BOOL16 own = FALSE;
      GETPROPBOOLVAL(o, QzMemberId(QZSEL_OWNCOMMAND), &own);
      s.ownCommand = own != 0;
      out.push_back(s);
    }
    return out;
  }
  // The own-command flag of a node's selection object.
  void SetOwnCommand(IQzObject* node, BOOL16 own) {
    IQzObject* selection = nullptr;
    ASSERT_TRUE(GETPROPOBJVAL(node, QzMemberId(QZNODE_SELECTION), &selection) && selection);
    ASSERT_TRUE(SETPROPBOOLVAL(selection, QzMemberId(QZSEL_OWNCOMMAND), own));
  }
  void MakeUnusable(WORD n) { ASSERT_TRUE(SETPROPI2VAL(SavedObject(n), QzMemberId(QZSEL_USABLE), SHORT(2))); }
  // The number of message boxes shown so far.
  static size_t Boxes() { return QzDriverMessageBoxes().size(); }
};

}  // namespace seldlg_test
