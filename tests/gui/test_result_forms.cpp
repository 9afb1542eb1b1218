/*
 * Tests the text and table result windows, the progress dialog and the float spin edit. A result
 * form is built from a result record; its save and append actions take file names from the queued
 * save replies. Closing asks first while the form's Changed flag is set. The progress dialog and
 * the spin edit are driven directly, with key and focus events sent to them.
 */
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

#include "GuiTestSupport.h"
#include "base/TextFile.h"
#include "math/VESKResultForms.h"
#include "widgets/FloatSpinEdit.h"
#include "widgets/VESKProgressForm.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

TEST_F(GuiTest, TextResultShowsTextAndAsksBeforeClosingUnsaved) {
  TTextResult result;
  result.Caption = "Statistics";
  result.Text = "only text";
  result.Filename = "stats.txt";
  result.Status = "3 series";
  auto* form = new TfrmTextResultForm(result);
  EXPECT_EQ(form->Editor()->toPlainText(), "only text");
  EXPECT_EQ(form->StatusText(), "3 series");
  // The title joins the caption with the file's full path, `Path("")` giving the folder part.
  EXPECT_EQ(form->windowTitle().toStdString(),
            "VESKWin - Statistics [" + Path("") + "stats.txt]");
  // A No reply to the unsaved-data question makes close return false.
  dialog.Answers = {TDialogAnswer::No};
  EXPECT_FALSE(form->close());
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>({"Data is not saved to disk.\nContinue anyway?"}));

  // Saving writes every line and ends the question.
  result.Lines = {"line 1", "line 2"};
  files.SaveAnswers.push_back({QString::fromStdString(Path("out.txt")), 1});
  form->ActionSaveAs->trigger();
  EXPECT_EQ(files.Requests[0].Title, "Save results");
  EXPECT_EQ(files.Requests[0].Filter, "Textfile (*.txt)|*.txt|All files (*.*)|*.*");
  EXPECT_EQ(read_file_bytes(Path("out.txt")).value_or(""), "only text\r\n");
  EXPECT_FALSE(form->Changed());
  EXPECT_TRUE(form->windowTitle().endsWith("out.txt]"));
  files.SaveAnswers.push_back({QString::fromStdString(Path("out.txt")), 1});
  // Appending to the same file adds a second copy of the text.
  form->ActionAppendTo->trigger();
  EXPECT_EQ(files.Requests[1].Title, "Append results");
  EXPECT_EQ(read_file_bytes(Path("out.txt")).value_or(""), "only text\r\nonly text\r\n");
  dialog.Messages.clear();
  // After a save the form is no longer changed, so close asks nothing.
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(dialog.Messages.empty());
}

TEST_F(GuiTest, TableResultNumbersMissingHeadersAndSavesWithoutEmptyTitle) {
  TTableResult result;
  result.Caption = "Table";
  result.TableHeader = "Year";
  result.ColHeader = {"A"};
  result.RowHeader = {"1900", "1901"};
  // Each inner list is one column: 5 and 6 form column "A", and 7 and 8 form the second column,
  // which has no header.
  result.TableData = {{{5}, {6}}, {{7}, {8}}};
  result.Lines = {"end"};
  TfrmTableResultForm form(result);
  QTableWidget* grid = form.Grid();
  // One extra column for the row headers and one extra row for the column headers give 3 by 3.
  ASSERT_EQ(grid->columnCount(), 3);
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(0, 2)->text(), "2");  // no header given: its number
  EXPECT_EQ(grid->item(2, 2)->text(), "8");
  files.SaveAnswers.push_back({QString::fromStdString(Path("t.txt")), 1});
  form.ActionSaveAs->trigger();
  ASSERT_EQ(files.Requests.size(), 1u);
  EXPECT_EQ(files.Requests[0].Title, "Save results");
  EXPECT_EQ(files.Requests[0].Filter, "Textfile (*.txt)|*.txt");  // no "All files" entry here
  EXPECT_EQ(read_file_bytes(Path("t.txt")).value_or(""),
            "Year\tA\t2\r\n1900\t5\t7\r\n1901\t6\t8\r\nend\r\n");

  form.ActionSelectAll->trigger();
  form.ActionCopy->trigger();
  // Copy takes only the data cells, with rows joined by CRLF and no line end after the last row.
  EXPECT_EQ(QApplication::clipboard()->text(), "5\t7\r\n6\t8");
}

TEST(ProgressForm, GaugeMaximumEscapeAndReset) {
  TfrmVESKProgress progress;
  // With a maximum of 0, any progress shows as 100 percent.
  progress.InitProgress("Cross date", "Calculating", "", 0);
  EXPECT_EQ(progress.windowTitle(), "VESKWin - Cross date");
  EXPECT_EQ(progress.InfoText(), "Calculating");
  EXPECT_EQ(progress.StatusText(), "");
  EXPECT_TRUE(progress.ChangeProgress(1));
  EXPECT_EQ(progress.Percent(), 100);
  EXPECT_TRUE(progress.ChangeProgressAndStatus(0, "1 / 4"));
  EXPECT_EQ(progress.StatusText(), "1 / 4");

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // After Escape, the change calls return false, and they stay false after the key is released
  // until InitProgress starts again.
  QApplication::sendEvent(&progress, &escape);
  EXPECT_FALSE(progress.ChangeStatus("2 / 4"));
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&progress, &up);
  EXPECT_FALSE(progress.ChangeInfo("still stopped"));
  progress.ExitProgress();
  EXPECT_FALSE(progress.isVisible());
  // With a maximum of 10, a progress of 5 gives 50 percent.
  progress.InitProgress("Again", "", "", 10);
  EXPECT_TRUE(progress.ChangeProgress(5));
  EXPECT_EQ(progress.Percent(), 50);
  progress.ExitProgress();
}

TEST(FloatSpinEdit, ClampsParsesAndSteps) {
  TFloatSpinEdit edit;
  EXPECT_EQ(edit.text(), "0");
  struct Case {
    double lo, hi;
    QString typed;
    double value;
    QString shown;
  };
  // Each case checks the value after focus-out: 150 is clamped to 100, a 0..0 range accepts any
  // number, a lone "-" becomes the lower bound 3, and a fraction inside 0..1 is kept.
  const Case cases[] = {{0, 100, "150", 100, "100"},
                        {0, 0, "-12345.5", -12345.5, "-12345.5"},
                        {3, 9, "-", 3, "3"},
                        {0, 1, "0.25", 0.25, "0.25"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    edit.SetRange(c.lo, c.hi);
    edit.LineEdit()->setText(c.typed);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(edit.Value(), c.value);
    EXPECT_EQ(edit.text(), c.shown);
  }
  edit.SetRange(0, 1);
  edit.SetIncrement(0.1);
  edit.SetValue(0.95);
  // 0.95 + 0.1 passes the maximum and is clamped to 1.
  edit.stepBy(1);
  EXPECT_EQ(edit.Value(), 1);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  // A letter is not accepted, so the text stays "1".
  QApplication::sendEvent(&edit, &letter);
  EXPECT_EQ(edit.text(), "1");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(&edit, &down);
  // The Down key steps one increment below 1.
  EXPECT_DOUBLE_EQ(edit.Value(), 0.9);
}
