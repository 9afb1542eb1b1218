// The stand-alone measuring window hands its series to a data stack of the main window, and
// proposes the series' key code as the name of the file it is saved to.
#include <QDir>
#include <QFileInfo>

#include "base/UserDialog.h"
#include "measure/VESKMeasureForm.h"
#include "settings/VESKOptions.h"
#include "widgets/GuiCommon.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

namespace {

IMainWindow*& MainWindowOfMeasurement() {
  static IMainWindow* main = nullptr;
  return main;
}

// A key code as a file name: characters that cannot stand in a file name become "_".
QString FileNameOfKeycode(const std::string& keycode) {
  QString name = Q(keycode).trimmed();
  for (QChar& c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|' || c.unicode() < 0x20)
      c = '_';
  if (name.isEmpty() || name == "." || name == "..") name = "measurement";
  return name;
}

}  // namespace

void TfrmVESKMeasure::SetMainWindow(IMainWindow* mainWindow) { MainWindowOfMeasurement() = mainWindow; }

void TfrmVESKMeasure::createHandOverAction() {
  ActionHandOverToStack = MakeAction(this, "ActionHandOverToStack", "Hand over to data stack ...",
                                     "Add the series to a data stack of the main window", 0, QKeySequence());
  ActionHandOverToStack->setShortcutContext(Qt::WindowShortcut);
  addAction(ActionHandOverToStack);
  connect(ActionHandOverToStack, &QAction::triggered, this, [this] {
    if (!StandAlone) return;
    StopMeasurement();
    IMainWindow* main = MainWindowOfMeasurement();
    if (!main || main->DataStacks().empty()) {
      UserDialog().Error("No data stack is open to take the series.");
      return;
    }
    if (Series.RingCount() == 0) {
      UserDialog().Error("The measurement has no rings to hand over.");
      return;
    }
    QStringList captions;
    for (PDataStack stack : main->DataStacks()) captions << Q(StackCaption(stack));
    int chosen = 0;
    if (!FileDialogs().ChooseItem(this, "Hand over to data stack", "Add the series to:", captions, chosen)) return;
    if (chosen < 0 || chosen >= static_cast<int>(main->DataStacks().size())) return;
    HandOverTo(main->DataStacks()[static_cast<size_t>(chosen)]);
  });
}

bool TfrmVESKMeasure::HandOverTo(PDataStack stack) {
  if (!stack || Series.RingCount() == 0) {
    UserDialog().Error("The measurement has no rings to hand over.");
    return false;
  }
  PDataSet ds = Series.HandOver(stack, nullptr);
  if (!ds) return false;
  // The copy in the stack is what is not saved yet; the stack window asks for it.
  ds->Changed = true;
  if (stack->Refresh) stack->Refresh();
  Measurement().Changed = false;
  refreshStatus();
  return true;
}

QString TfrmVESKMeasure::ProposedFileName() const {
  if (!Series.Measurement.Filename.empty()) return Q(Series.Measurement.Filename);
  QString folder = saveFileName_.isEmpty() ? Q(Preferences().General.WorkingDirectory)
                                           : QFileInfo(saveFileName_).absolutePath();
  const QString name = FileNameOfKeycode(Series.Measurement.Keycode) + ".fh";
  return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

}  // namespace vesk::gui
