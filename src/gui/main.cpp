#include <QApplication>

#include "app/VESKMainForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("VESKWin");
  QApplication::setApplicationVersion(VESK_VERSION);
  vesk::gui::TfrmMainForm mainForm;
  QStringList files = QApplication::arguments();
  files.removeFirst();
  mainForm.SetStartFiles(files);
  mainForm.show();
  return app.exec();
}
