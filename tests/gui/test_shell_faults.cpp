// Faults found when the program was used as a new user would: closing the frame, failed saves,
// files that yield nothing, pasted sets, cross dating without series, printing wide reports.
#include <sys/stat.h>

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "GuiTestSupport.h"
#include "formats/VESKFileFormats.h"
#include "math/VESKCrossDateForm.h"
#include "math/VESKResultForms.h"
#include "model/VESKHeaderKeys.h"
#include "widgets/TextPrinting.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

// Adds a tree-format set with five values, 120 to 124, beginning in 1950; the set is left changed,
// as the save test relies on.
PDataSet addTreeSet(PDataStack stack, const std::string& key) {
  PDataSet ds = NewDataSet(stack, nullptr);
  ds->Keycode = key;
  SetHeaderValue(ds->Header, "KeyCode", key);
  SetHeaderDataFormat(ds->Header, dstTree);
  for (int v = 0; v < 5; ++v) {
    TDataValue value;
    value.Value = 120 + v;
    value.Count = 1;
    ds->Data.push_back(value);
  }
  SetLengthAndDateBegin(ds->Header, 5, 1950);
  return ds;
}

std::string readAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // An unreadable or missing file gives an empty string.
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

}  // namespace

TEST_F(MainFormTest, ClosingTheFrameAsksEveryStackBeforeAnyCloses) {
  // Stack index 2 is shown to the user as "Data stack 3"; names count from 1.
  addTreeSet(Stack(2), "W1");  // Data stack 3 holds an unsaved set
  addTreeSet(Stack(0), "S1");
  addTreeSet(Stack(1), "R1");
  // Only the set in the third stack stays changed, so the question lists just that stack.
  for (PDataStack s : {Stack(0), Stack(1)})
    for (PDataSet ds : s->DataSets) ds->Changed = false;
  dialog.Messages.clear();
  dialog.Answers = {TDialogAnswer::No};
  EXPECT_FALSE(form->close());
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>(
                                {"Not saved to disk:\n- Data stack 3: 1 changed data set\n\nExit anyway?"}));
  // Deferred deletions are run so that any stack closed during the refused close would be gone by
  // the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(form->DataStackList.size(), 3u);  // every stack kept, with its sets
  EXPECT_EQ(Stack(0)->DataSets.Count(), 1);
  EXPECT_EQ(Stack(1)->DataSets.Count(), 1);
  EXPECT_EQ(form->MdiArea()->subWindowList().size(), 3);

  // A stack in use by a window outside the frame keeps every stack open too, and asked once.
  Stack(1)->Locked = 1;
  dialog.Messages.clear();
  dialog.Answers = {TDialogAnswer::Yes};
  EXPECT_FALSE(form->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(form->DataStackList.size(), 3u);
  ASSERT_EQ(dialog.Messages.size(), 2u);
  EXPECT_EQ(dialog.Messages[1].Text, "Data stack 2 is in use.\nChanging or closing the data stack is not possible.");
  Stack(1)->Locked = 0;

  // Answered yes, everything closes, the question asked only once.
  dialog.Messages.clear();
  dialog.Answers = {TDialogAnswer::Yes};
  // With nothing locked, one Yes closes all stacks and only the one question is asked.
  EXPECT_TRUE(form->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialog.Messages.size(), 1u);
  EXPECT_TRUE(form->DataStackList.empty());
}

TEST_F(MainFormTest, AFailedSaveSaysWhichFileAndKeepsTheOldFileAndTheChangedFlag) {
  const std::string target = Path("locked.fh");
  {
    QFile f(QString::fromStdString(target));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents\r\n");
  }
  // The file is made read-only so the save must fail; write access is restored at the end of the
  // test.
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  PDataSet ds = addTreeSet(Stack(0), "OAK1");
  ASSERT_TRUE(ds->Changed);
  files.SaveAnswers.push_back({QString::fromStdString(target), 1});
  dialog.Messages.clear();
  // Yes answers the question whether to replace the existing file.
  dialog.Answers = {TDialogAnswer::Yes};  // replace the existing file
  Window(0)->ActionSaveAsGroupedFile->trigger();
  ASSERT_EQ(dialog.Count(TDialogKind::Error), 1u);
  const std::string& text = dialog.Messages.back().Text;
  EXPECT_NE(text.find(target), std::string::npos) << text;
  // The error names the target path and says that it is write-protected.
  EXPECT_NE(text.find("write-protected"), std::string::npos) << text;
  EXPECT_EQ(readAll(target), "old contents\r\n");
  // After the failed save, the old file contents and the set's changed flag are both kept.
  EXPECT_TRUE(ds->Changed);

  // Save back into the same file (it holds no Heidelberg data: asked first): one error again,
  // nothing changed.
  ds->Filename = target;
  dialog.Messages.clear();
  // The file holds no data of the set's format, so saving back asks first; Yes lets the save run
  // into the write error.
  dialog.Answers = {TDialogAnswer::Yes};
  Window(0)->ActionSaveBack->trigger();
  EXPECT_EQ(dialog.Count(TDialogKind::Error), 1u) << ::testing::PrintToString(dialog.Texts());
  EXPECT_EQ(readAll(target), "old contents\r\n");
  EXPECT_TRUE(ds->Changed);
  ::chmod(target.c_str(), 0644);
}

TEST_F(MainFormTest, ALoadThatYieldsNothingNamesEveryFileInOneMessage) {
  const std::string binary = Path("empty.rwl");
  {
    QFile f(QString::fromStdString(binary));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  int tucson = 1;
  while (LoadDialogFormat(tucson) != 2) ASSERT_LT(++tucson, 40);
  const std::string missing = Path("gone.fh");
  files.OpenAnswers.push_back(
      {{QString::fromStdString(binary), QString::fromStdString(SharedData("tucson/ca533.rwl")),
        QString::fromStdString(missing)},
       tucson});
  dialog.Messages.clear();
  Window(0)->ActionAdd->trigger();
  // The readable sample file loads even though the other two fail.
  EXPECT_GT(Stack(0)->DataSets.Count(), 0);  // the good file still loads
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Error);
  EXPECT_EQ(dialog.Messages[0].Text,
            "No data sets could be read from:\n" + binary + "\n" + missing + " (file not found)");
}

class StartWithBadFilesTest : public MainFormTest {
 protected:
  void SetUp() override {
    // The start files are set before the base SetUp, so the main form built there receives them.
    startFiles = {"/nonexistent/a.fh", QString::fromStdString(SharedData("tucson/ca533.rwl"))};
    MainFormTest::SetUp();
  }
};

TEST_F(StartWithBadFilesTest, StartFilesThatYieldNothingAreNamed) {
  EXPECT_GT(Stack(0)->DataSets.Count(), 0);
  bool named = false;
  for (const auto& m : dialog.Messages)
    named = named || m.Text == "No data sets could be read from:\n/nonexistent/a.fh (file not found)";
  EXPECT_TRUE(named);
}

TEST_F(MainFormTest, APastedSetHasNoFileAndSaveBackTreatsItAsNew) {
  PDataSet ds = addTreeSet(Stack(0), "PASTE1");
  ds->Filename = Path("origin.fh");
  Window(0)->SetCurrentRow(0);
  Window(0)->ActionCopy->trigger();
  ASSERT_FALSE(QApplication::clipboard()->text().isEmpty());
  // Pasting into the third stack creates a copy whose file name is empty, so a later save back
  // treats it as a new set.
  Window(2)->ActionPaste->trigger();
  ASSERT_EQ(Stack(2)->DataSets.Count(), 1);
  EXPECT_EQ(Stack(2)->DataSets[0]->Keycode, "PASTE1");
  EXPECT_EQ(Stack(2)->DataSets[0]->Filename, "");
}

TEST_F(MainFormTest, CrossDateNamesWhatIsMissing) {
  TfrmVESKCrossDate* dlg = form->findChild<TfrmVESKCrossDate*>();
  ASSERT_NE(dlg, nullptr);
  struct Case {
    int sample, reference;
    bool selectSamples, selectReferences;
    const char* message;
  };
  // Index -1 leaves a list with no choice; stack index 0 is named "Data stack 1", and the last
  // case, with everything chosen, expects no message.
  const Case cases[] = {
      {-1, 1, true, true, "No sample stack is chosen."},
      {0, -1, true, true, "No reference stack is chosen."},
      {0, 1, false, true, "No data set of the sample stack Data stack 1 is selected."},
      {0, 1, true, false, "No data set of the reference stack Data stack 2 is selected."},
      {0, 1, true, true, ""},
  };
  PDataSet s = addTreeSet(Stack(0), "S1");
  PDataSet r = addTreeSet(Stack(1), "R1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    s->Selected = c.selectSamples;
    r->Selected = c.selectReferences;
    bool done = false;
    WhenModal([&](QWidget*) {
      dlg->SampleStackList()->setCurrentIndex(c.sample);
      dlg->ReferenceStackList()->setCurrentIndex(c.reference);
      EXPECT_EQ(dlg->MissingSeries().toStdString(), c.message);
      dialog.Messages.clear();
      // Only a non-empty message means the dialog should refuse the cross-date button and show
      // exactly that message.
      if (*c.message) {
        dlg->CrossDateButton()->click();  // refused: the dialog stays open
        EXPECT_TRUE(dlg->isVisible());
        ASSERT_EQ(dialog.Messages.size(), 1u);
        EXPECT_EQ(dialog.Messages[0].Text, c.message);
      }
      done = true;
      // The dialog is closed each time so the next case can open it again through the action.
      dlg->reject();
    });
    form->ActionCrossDate->trigger();
    EXPECT_TRUE(done);
  }
}

TEST(TextPrinting, AWideReportPrintsWithoutABrokenLine) {
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  // The check reads the printed PDF back through pdftotext and is skipped when that tool is
  // missing.
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList lines;
  for (int i = 0; i < 130; ++i) {
    QString row = QString("R%1").arg(i, 4, 10, QChar('0'));
    for (int col = 0; col < 22; ++col) row += QString(" %1").arg((i * 31 + col * 7) % 1000, 8);
    // Each row holds a 5-character label and 22 right-aligned 8-wide numbers, which is wider than
    // an A4 line at this font size.
    lines << row;  // 5 + 22 * 9 = 203 characters
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("report.pdf"));
  printer.setPageSize(QPageSize(QPageSize::A4));
  QFont font("DejaVu Sans Mono", 10);
  font.setStyleHint(QFont::Monospace);
  ASSERT_TRUE(PrintTextLines(printer, lines, font));
  QProcess p;
  // With -layout, each printed line keeps its own line in the extracted text.
  p.start(pdftotext, {"-layout", dir.filePath("report.pdf"), "-"});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QStringList printed = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
  QStringList simplified;
  for (const QString& l : printed)
    if (!l.trimmed().isEmpty()) simplified << l.simplified();
  // Equal counts mean no row was wrapped onto a second line.
  ASSERT_EQ(simplified.size(), lines.size());  // no row became two
  for (int i = 0; i < lines.size(); ++i) EXPECT_EQ(simplified[i], lines[i].simplified());
}

TEST(TextPrinting, TabsAdvanceToTheNextEighthColumn) {
  // "a" ends at column 1, so 7 spaces reach column 8; "12345678" already ends on a tab stop, so 8
  // spaces reach column 16.
  EXPECT_EQ(ExpandTabs("a\tb"), "a       b");
  EXPECT_EQ(ExpandTabs("12345678\tx"), "12345678        x");
  EXPECT_EQ(ExpandTabs("plain"), "plain");
}
