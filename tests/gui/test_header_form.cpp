/*
 * Checks the header editor: it loads a header's key=value lines into fields, mirrors twin fields
 * across pages and lists entries without a field of their own in an editable grid. WriteFields
 * puts the edits back, dropping cleared keys and renumbering numbered entries. DateBegin is
 * derived from DateEnd and Length. Typing is simulated key by key, because completion and linked
 * fields react to edits as a user makes them.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

#include "GuiTestSupport.h"
#include "model/VESKHeaderForm.h"
#include "model/VESKHeaderKeys.h"
#include "model/VESKTreeSpecies.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

QString cell(QTableWidget* grid, int row, int column) {
  QTableWidgetItem* item = grid->item(row, column);
  // A missing item reads as an empty string, so an untouched blank row compares equal to "".
  return item ? item->text() : QString();
}

// Types into a field key by key, as a user does.
void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  for (QChar c : text) {
    // The key code is 0 and only the text is given; the line edit inserts the event's text, so no
    // real key code is needed.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &release);
  }
}

}  // namespace

class HeaderFormTest : public GuiTest {
 protected:
  // TotalMean and Remark have no field of their own, so they appear in the user grid; Length=10
  // drives the date arithmetic below.
  THeader header = {"KeyCode=OAK1", "Project=Bridge", "Location=Mill", "Length=10",
                    "DateBegin=1980", "DateEnd=1989", "Comment1=first", "Comment2=second",
                    "Comment3=third", "CommentCount=3", "TotalMean=250", "Remark=dry",
                    "ImageFile1=a.jpg", "ImageComment1=bark", "ImageCount=1"};
  TfrmVESKHeader editor;
};

TEST_F(HeaderFormTest, WritesBackInOrderWithDeletionsDatesAndNumberedEntries) {
  editor.LoadFields(header);
  editor.Field("Project")->clear();
  // The typed begin is ignored: WriteFields derives it from DateEnd and Length, 2000 - 10 + 1 =
  // 1991.
  editor.Field("DateBegin")->setText("1234");  // the begin field itself is never written
  editor.Field("DateEnd")->setText("2000");
  auto* comments = editor.MultiLine("Comment");
  ASSERT_EQ(comments->toPlainText(), "first\nsecond\nthird");
  // The blank middle line is dropped, so the comments are renumbered to first and third with a
  // count of 2.
  comments->setPlainText("first\n\nthird");
  editor.WriteFields(header);
  // A cleared field removes its key instead of leaving an empty value.
  EXPECT_FALSE(HeaderHasKey(header, "Project"));
  EXPECT_EQ(GetHeaderValue(header, "DateBegin"), "1991");
  EXPECT_EQ(GetHeaderValue(header, "DateEnd"), "2000");
  EXPECT_EQ(GetHeaderValue(header, "Comment1"), "first");
  EXPECT_EQ(GetHeaderValue(header, "Comment2"), "third");
  EXPECT_EQ(GetHeaderValue(header, "CommentCount"), "2");
  EXPECT_EQ(GetNumberedEntries(header, "Comment", "CommentCount"),
            std::vector<std::string>({"first", "third"}));
  EXPECT_EQ(GetHeaderValue(header, "ImageFile1"), "a.jpg");
  EXPECT_EQ(GetHeaderValue(header, "ImageCount"), "1");
  EXPECT_EQ(GetHeaderValue(header, "Remark"), "dry");
}

TEST_F(HeaderFormTest, UserGridShowsForeignEntriesWithTheirGroupAndWritesTypedKeys) {
  editor.LoadFields(header);
  QTableWidget* grid = editor.UserGrid();
  // One row for each foreign entry and a trailing blank row for typing a new key.
  ASSERT_EQ(grid->rowCount(), 3);  // TotalMean, Remark and the blank row
  // The first column shows the catalogue group of the key, and "Unknown" for keys the catalogue
  // lacks, such as Remark.
  EXPECT_EQ(cell(grid, 0, 0), "Catras file");
  EXPECT_EQ(cell(grid, 0, 1), "TotalMean");
  EXPECT_EQ(cell(grid, 1, 0), "Unknown");
  EXPECT_EQ(cell(grid, 1, 2), "dry");
  EXPECT_EQ(cell(grid, 2, 1), "");

  // Blank rows above the last disappear; a new key gets a new blank row below it.
  grid->item(0, 1)->setText("");
  grid->item(0, 2)->setText("");
  grid->setItem(2, 1, new QTableWidgetItem("Quality"));
  grid->setItem(2, 2, new QTableWidgetItem("  good  "));
  // TidyGrid removes the emptied row 0, and because the last blank row now holds a key, it adds a
  // new blank row below it.
  editor.TidyGrid(grid);
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(cell(grid, 0, 1), "Remark");
  EXPECT_EQ(cell(grid, 1, 1), "Quality");
  EXPECT_EQ(cell(grid, 2, 1), "");
  editor.WriteFields(header);
  // Surrounding spaces are trimmed from grid values when they are written.
  EXPECT_EQ(GetHeaderValue(header, "Quality"), "good");
}

TEST_F(HeaderFormTest, PreferredGroupListsItsCatalogueKeysFirst) {
  Preferences().Header.PreferredGroup = "Catras file";
  editor.LoadFields(header);
  QTableWidget* grid = editor.UserGrid();
  std::vector<std::string> catras;
  for (const auto& e : HeaderKeyCatalogue())
    if (std::string(e.Group) == "Catras file") catras.push_back(e.Name);
  ASSERT_FALSE(catras.empty());
  // The preferred group lists all its catalogue keys in catalogue order, even those without a
  // value; then come the remaining foreign entries (Remark) and the blank row. TotalMean belongs
  // to the group, so it adds no extra row.
  ASSERT_EQ(grid->rowCount(), static_cast<int>(catras.size()) + 2);
  for (size_t i = 0; i < catras.size(); ++i)
    EXPECT_EQ(cell(grid, static_cast<int>(i), 1).toStdString(), catras[i]);
  EXPECT_EQ(cell(grid, static_cast<int>(catras.size()), 1), "Remark");
}

TEST_F(HeaderFormTest, TwinFieldsSpeciesCompletionAndTypedDates) {
  BuildSpeciesTable(true, false);
  editor.LoadFields(header);
  // The second argument picks the page; twin fields on different pages mirror each other.
  editor.Field("Location", 1)->setText("Old mill");
  EXPECT_EQ(editor.Field("Location", 0)->text(), "Old mill");
  editor.Field("SocialStand", 3)->setText("dominant");
  EXPECT_EQ(editor.Field("SocialStand", 1)->text(), "dominant");

  typeInto(editor.Field("Species", 0), "qu");
  // Typed lowercase, the code appears upper-cased in the twin field.
  EXPECT_EQ(editor.Field("Species", 3)->text(), "QU");
  int row = FindSpeciesByCode("QU", false);
  // Row 0 of the pick lists is the empty entry, which clears the fields when chosen, so a real
  // match lies above it.
  ASSERT_GT(row, 0);
  for (int page = 0; page < 3; ++page) EXPECT_EQ(editor.SpeciesPickList(page)->currentIndex(), row);
  // Emitting activated stands for a user pick; unlike setting the index, it fills the species ID
  // and name.
  emit editor.SpeciesPickList(1)->activated(row);
  EXPECT_EQ(editor.Field("Species", 4)->text().toStdString(), SpeciesTable()[row].ID);
  EXPECT_EQ(editor.Field("SpeciesName", 0)->text().toStdString(), SpeciesTable()[row].Name);
  emit editor.SpeciesPickList(2)->activated(0);
  EXPECT_EQ(editor.FieldText("Species"), "");
  EXPECT_EQ(editor.FieldText("SpeciesName"), "");

  // Timber kinds: the pick list fills the material field, typing picks the kind.
  emit editor.TimberPickList()->activated(1);
  EXPECT_EQ(editor.FieldText("WoodMaterialType").toStdString(), TimberKindName(1));
  editor.Field("WoodMaterialType")->clear();
  // The first four letters of a kind's name select it in the pick list by prefix search.
  typeInto(editor.Field("WoodMaterialType"), QString::fromStdString(TimberKindName(2)).left(4));
  EXPECT_EQ(editor.TimberPickList()->currentIndex(), FindTimberKind(TimberKindName(2).substr(0, 4), false));
  emit editor.TimberPickList()->activated(0);
  EXPECT_EQ(editor.FieldText("WoodMaterialType"), "");

  // A typed date end moves date begin by the length.
  editor.Field("DateEnd")->clear();
  typeInto(editor.Field("DateEnd"), "2000");
  // 2000 - 10 + 1 = 1991, the same rule that WriteFields applies.
  EXPECT_EQ(editor.FieldText("DateBegin"), "1991");
  // The preview is a fixed-width table whose row ends with length, begin and end.
  EXPECT_TRUE(editor.PreviewText().endsWith("     10      1991    2000"));
  EXPECT_TRUE(editor.PreviewText().startsWith(
      "Keycode    Project              Location             Species Length DateBegin DateEnd\n"
      "OAK1       Bridge               Old mill                 "));
}

TEST_F(HeaderFormTest, KeycodeAndKeyNumberFollowEachOtherWhenLocked) {
  Preferences().Header.LockCodeAndNumber = true;
  editor.LoadFields(header);
  // The cursor is moved to the end so that "X" is appended; with the lock set, KeyNo takes the
  // whole new keycode.
  editor.Field("KeyCode")->end(false);
  typeInto(editor.Field("KeyCode"), "X");
  EXPECT_EQ(editor.FieldText("KeyNo"), "OAK1X");
}

TEST_F(HeaderFormTest, CancelLeavesTheHeaderUntouched) {
  THeader before = header;
  // The callback runs on the modal dialog opened by Execute: it edits a field, then rejects, so
  // Execute returns false and the header must equal its earlier copy.
  WhenModal([](QWidget* modal) {
    static_cast<TfrmVESKHeader*>(modal)->Field("KeyCode")->setText("CHANGED");
    static_cast<QDialog*>(modal)->reject();
  });
  EXPECT_FALSE(editor.Execute(header));
  EXPECT_EQ(header, before);
}
