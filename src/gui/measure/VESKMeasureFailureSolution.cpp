/*
 * Shows the troubleshooting notes in a read-only, unwrapped, monospaced tool window that stays on
 * top. The constructor builds the text area and loads the notes at once: a "failure.txt" in the
 * current folder is preferred over the copy in the program's resources. LoadText decodes the bytes
 * and normalises line ends. MeasureFailureSolution keeps one instance in a QPointer and builds a
 * new window only after the previous one has been destroyed.
 */
#include "measure/VESKMeasureFailureSolution.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vesk::gui {

namespace {
const char* const kFailureFile = "failure.txt";
const char* const kShippedFailureFile = ":/measure/failure.txt";
}  // namespace

TfrmVESKMeasureFailureSolution::TfrmVESKMeasureFailureSolution(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setWindowTitle("VESKWin - Failure solution");
  setObjectName("frmVESKMeasureFailureSolution");
  setSizeGripEnabled(true);
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  // Falls back to the platform's fixed-width font where Courier New is not installed, so columns
  // in the notes still line up.
  if (!QFontDatabase::hasFamily("Courier New")) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  text_->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);
  resize(640, 480);
  // The relative name is resolved against the process's current directory, not the program folder.
  LoadText(QFileInfo::exists(kFailureFile) ? QString(kFailureFile) : QString(kShippedFailureFile));
}

void TfrmVESKMeasureFailureSolution::LoadText(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    text_->setPlainText("File: failure.txt not found!");
    return;
  }
  // The notes are 8-bit text of the program's code page, or UTF-8 where they were written so.
  QByteArray bytes = f.readAll();
  QString text = QString::fromUtf8(bytes);
  // Bytes that are not valid UTF-8 come out as replacement characters, and the whole text is then
  // decoded again as Latin-1.
  if (text.contains(QChar::ReplacementCharacter)) text = QString::fromLatin1(bytes);
  text.replace("\r\n", "\n");
  text_->setPlainText(text);
}

QString TfrmVESKMeasureFailureSolution::Text() const { return text_->toPlainText(); }

TfrmVESKMeasureFailureSolution* MeasureFailureSolution(QWidget* owner) {
  static QPointer<TfrmVESKMeasureFailureSolution> instance;
  // Parenting to the owner's top-level window lets the dialog stay above it and be destroyed with
  // it.
  if (!instance) instance = new TfrmVESKMeasureFailureSolution(owner ? owner->window() : nullptr);
  return instance;
}

}  // namespace vesk::gui
