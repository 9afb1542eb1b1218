// The multiple-document main window of the desktop program.
#pragma once

#include <QMainWindow>
#include <QStringList>

class QMdiArea;

namespace vesk::gui {

class TfrmMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMainForm(QWidget* parent = nullptr);
  QMdiArea* MdiArea() const { return mdi_; }
  // Series files named on the command line, loaded once the window is shown.
  void SetStartFiles(const QStringList& files) { startFiles_ = files; }
  const QStringList& StartFiles() const { return startFiles_; }

 private:
  QMdiArea* mdi_ = nullptr;
  QStringList startFiles_;
};

}  // namespace vesk::gui
