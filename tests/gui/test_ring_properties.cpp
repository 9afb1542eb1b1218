/*
 * Tests the ring properties dialog, which shows a ring's stored integer widths multiplied by a
 * display factor and stores typed values divided back by that factor. LoadFields fills the fields
 * and sets the caption, and StoreFields writes the fields back into a TDataValue; Execute runs the
 * dialog modally and stores only when it is confirmed. The earlywood and latewood fields are
 * visible only when LoadFields is asked for them, and otherwise their stored values are kept.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "GuiTestSupport.h"
#include "measure/VESKRingProperties.h"
#include "widgets/FloatSpinEdit.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

// Sets the editor text directly, so the value is taken from the text when the fields are stored.
void setField(TFloatSpinEdit* field, const QString& text) { field->LineEdit()->setText(text); }

// A sample ring whose earlywood and latewood add up to its width, with a flag and a comment.
TDataValue ring() {
  TDataValue v;
  v.Value = 1234;
  v.Earlywood = 700;
  v.Latewood = 534;
  v.Count = 1;
  v.Flags = "F";
  v.Comment = "crack";
  return v;
}

}  // namespace

class RingPropertiesTest : public GuiTest {
 protected:
  TfrmVESKRingProperties dialog_;
};

TEST_F(RingPropertiesTest, ScaledWidthsRoundTripAndEditsAreStoredInTheSeriesUnit) {
  struct Case {
    double factor;
    bool earlyLate;
    QString width, early, late;  // typed; empty keeps what is shown
    int64_t value, earlywood, latewood;
  } cases[] = {
      {0.1, true, "", "", "", 1234, 700, 534},       // 123.4 back to 1234
      {0.1, true, "125", "70.05", "", 1250, 700, 534},  // 700.5 ties to even
      {0.1, true, "", "70.15", "", 1234, 702, 534},  // 701.5 ties to even
      {1, false, "99", "1", "1", 99, 700, 534},      // hidden parts stay as they were
      {0.001, true, "2", "", "0.5", 2000, 700, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    TDataValue v = ring();
    dialog_.LoadFields("Insert ring", v, c.factor, c.earlyLate);
    if (!c.width.isEmpty()) setField(dialog_.RingWidthField(), c.width);
    if (!c.early.isEmpty()) setField(dialog_.EarlywoodField(), c.early);
    if (!c.late.isEmpty()) setField(dialog_.LatewoodField(), c.late);
    dialog_.StoreFields(v);
    EXPECT_EQ(v.Value, c.value);
    EXPECT_EQ(v.Earlywood, c.earlywood);
    EXPECT_EQ(v.Latewood, c.latewood);
    EXPECT_EQ(v.Count, 1);
  }
}

TEST_F(RingPropertiesTest, ShowsScaledFieldsCaptionAndEarlyLatewoodOnlyOnRequest) {
  TDataValue v = ring();
  dialog_.LoadFields("Modify ring width and comment", v, 0.1, false);
  EXPECT_EQ(dialog_.windowTitle(), "VESKWin - Modify ring width and comment");
  // 1234 at factor 0.1 shows as 123.4.
  EXPECT_EQ(dialog_.RingWidthField()->LineEdit()->text(), "123.4");
  EXPECT_EQ(dialog_.FlagsField()->text(), "F");
  EXPECT_EQ(dialog_.CommentField()->text(), "crack");
  dialog_.show();
  EXPECT_FALSE(dialog_.EarlywoodField()->isVisible());
  EXPECT_FALSE(dialog_.LatewoodField()->isVisible());
  dialog_.hide();
  dialog_.LoadFields("Insert ring", v, 1, true);
  dialog_.show();
  EXPECT_TRUE(dialog_.EarlywoodField()->isVisible());
  EXPECT_EQ(dialog_.LatewoodField()->LineEdit()->text(), "534");
  dialog_.hide();
}

TEST_F(RingPropertiesTest, EnterConfirmsEscapeDiscardsAndUpDownKeysStep) {
  // Enter in the width field (it has the focus) confirms with the edited texts.
  TDataValue v = ring();
  WhenModal([](QWidget* modal) {
    auto* d = qobject_cast<TfrmVESKRingProperties*>(modal);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->OkButton()->isDefault());
    QWidget* focus = d->focusWidget();
    EXPECT_TRUE(focus == d->RingWidthField() || focus == d->RingWidthField()->LineEdit());
    // At factor 1 each Up step adds 1, so two steps take 1234 to 1236.
    Key(d->RingWidthField(), Qt::Key_Up);
    Key(d->RingWidthField(), Qt::Key_Up);
    d->CommentField()->setText("scar");
    // Return in the focused field triggers the default OK button.
    Key(d->RingWidthField(), Qt::Key_Return);
  });
  ASSERT_TRUE(dialog_.Execute("Modify ring width and comment", v, 1, true));
  EXPECT_EQ(v.Value, 1236);
  EXPECT_EQ(v.Comment, "scar");

  // Esc after editing changes nothing.
  TDataValue before = v;
  WhenModal([](QWidget* modal) {
    auto* d = qobject_cast<TfrmVESKRingProperties*>(modal);
    ASSERT_NE(d, nullptr);
    d->RingWidthField()->LineEdit()->setText("5");
    d->FlagsField()->setText("X");
    Key(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(dialog_.Execute("Insert ring", v, 1, true));
  EXPECT_EQ(v, before);
}
