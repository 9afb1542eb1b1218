#include "app/VESKMainForm.h"

#include <QMdiArea>
#include <QStatusBar>

namespace vesk::gui {

TfrmMainForm::TfrmMainForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("VESKWin");
  mdi_ = new QMdiArea(this);
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  statusBar();
  resize(1024, 720);
}

}  // namespace vesk::gui
