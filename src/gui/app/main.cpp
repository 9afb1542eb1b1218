#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/DesktopCommandLine.h"
#include "app/VESKMainForm.h"
#include "base/Progress.h"
#include "base/UserDialog.h"
#include "model/VESKTreeSpecies.h"
#include "settings/VESKOptions.h"
#include "widgets/QtUserDialog.h"
#include "widgets/VESKProgressForm.h"

// The desktop command line is described in app/DesktopCommandLine.h. Series files go into the sample
// stack Data stack 1, those after --references into the reference stack Data stack 2.
// With --screenshot or --export the program starts as usual, opens the view, lets it run,
// writes the picture and the export and ends.
namespace {

int fail(const QString& text) {
  std::fprintf(stderr, "veskwin: %s\n", qPrintable(text));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("VESKWin");
  QApplication::setApplicationVersion(VESK_VERSION);

  QStringList args = QApplication::arguments();
  args.removeFirst();
  vesk::gui::TDesktopRequest request;
  QString error;
  if (!vesk::gui::ParseDesktopArgs(args, request, error)) return fail(error);
  const bool unattended = !request.screenshot.isEmpty() || !request.exportFile.isEmpty();

  // A picture or export is made without anyone to answer message boxes: messages go to stderr.
  vesk::gui::TQtUserDialog boxes;
  vesk::TConsoleDialog console;
  vesk::TUserDialogScope dialogScope(unattended ? static_cast<vesk::IUserDialog*>(&console) : &boxes);
  if (!request.optionsFile.isEmpty() && !QFileInfo(request.optionsFile).isFile())
    return fail("options file " + request.optionsFile + " not found");
  vesk::StartupLoadOptions(request.optionsFile.toStdString());
  if (!request.sets.isEmpty()) {
    std::vector<std::string> sets;
    for (const QString& set : request.sets) sets.push_back(set.toStdString());
    std::string setError;
    vesk::TPreferences& prefs = vesk::Preferences();
    // For this run: saving the options keeps what the options file had, unless the user changes it.
    if (!vesk::ApplyOneOffAssignments(prefs, sets, setError)) return fail(QString::fromStdString(setError));
    vesk::ParseMotorParams(prefs.Motor);
    vesk::BuildSpeciesTable(prefs.Header.UseStandardSpeciesCodes, prefs.Header.UseEUSpeciesCodes);
  }

  vesk::gui::TfrmMainForm mainForm;
  boxes.SetParent(&mainForm);
  vesk::TProgressScope progressScope(mainForm.ProgressForm());
  mainForm.SetStartFiles(request.files);
  mainForm.SetReferenceFiles(request.references);
  mainForm.show();  // loads the start files

  vesk::gui::TOpenedView opened;
  if (request.view != "main") {
    opened = (*vesk::gui::FindDesktopView(request.view))(mainForm, request);
    if (!opened.window)
      return fail(opened.error.isEmpty() ? "the view " + request.view + " could not be opened" : opened.error);
  }

  if (unattended) {
    int wait = request.waitMs >= 0 ? request.waitMs : 800;
    QTimer::singleShot(wait, &mainForm, [&] {
      QApplication::processEvents();
      int status = 0;
      if (!request.screenshot.isEmpty()) {
        QWidget* subject = opened.window && opened.isDialog ? opened.window : &mainForm;
        if (!subject->grab().save(request.screenshot, "PNG")) {
          fail("cannot write " + request.screenshot);
          status = 1;
        }
      }
      if (!request.exportFile.isEmpty()) {
        QString exportError;
        if (!opened.exportTo) {
          fail("the view " + request.view + " has nothing to export");
          status = 1;
        } else if (!opened.exportTo(request.exportFile, exportError)) {
          fail(exportError.isEmpty() ? "cannot write " + request.exportFile : exportError);
          status = 1;
        }
      }
      QApplication::exit(status);
    });
  }
  return app.exec();
}
