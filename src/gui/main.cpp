#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/QtUserDialog.h"
#include "app/VESKMainForm.h"
#include "app/VESKProgressForm.h"
#include "base/Progress.h"
#include "base/UserDialog.h"
#include "settings/VESKOptions.h"

// veskwin [--screenshot FILE] [series files...] [--references series files...]
// Series files go into the sample stack Data stack 1, those after --references into the
// reference stack Data stack 2.
// With --screenshot the program starts as usual, lets the windows settle, writes a picture
// of the main window to FILE and ends.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("VESKWin");
  QApplication::setApplicationVersion(VESK_VERSION);

  QStringList args = QApplication::arguments();
  args.removeFirst();
  QString screenshot;
  int at = static_cast<int>(args.indexOf("--screenshot"));
  if (at >= 0) {
    if (at + 1 >= args.size()) {
      std::fprintf(stderr, "veskwin: --screenshot needs a file name\n");
      return 1;
    }
    screenshot = args[at + 1];
    args.remove(at, 2);
  }

  // A picture is taken without anyone to answer message boxes: messages go to stderr then.
  vesk::gui::TQtUserDialog boxes;
  vesk::TConsoleDialog console;
  vesk::TUserDialogScope dialogScope(screenshot.isEmpty() ? static_cast<vesk::IUserDialog*>(&boxes)
                                                          : &console);
  vesk::StartupLoadOptions();

  QStringList references;
  int refs = static_cast<int>(args.indexOf("--references"));
  if (refs >= 0) {
    references = args.mid(refs + 1);
    args = args.mid(0, refs);
  }

  vesk::gui::TfrmMainForm mainForm;
  boxes.SetParent(&mainForm);
  vesk::TProgressScope progressScope(mainForm.ProgressForm());
  mainForm.SetStartFiles(args);
  mainForm.SetReferenceFiles(references);
  mainForm.show();

  if (!screenshot.isEmpty()) {
    QTimer::singleShot(800, &mainForm, [&] {
      QApplication::processEvents();
      QPixmap picture = mainForm.grab();
      bool ok = picture.save(screenshot, "PNG");
      if (!ok) std::fprintf(stderr, "veskwin: cannot write %s\n", qPrintable(screenshot));
      QApplication::exit(ok ? 0 : 1);
    });
  }
  return app.exec();
}
