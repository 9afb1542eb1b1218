/*
 * Implements two result windows on a common main-window base. The base builds the File and Edit
 * menus, a tool bar and a status bar, and routes Save, Append and Print through the virtual
 * OutputLines and OutputFont, while cut, copy, paste and select-all go to each form's own
 * handlers. The text form shows the result in a plain-text editor and tracks whether it has been
 * saved. The table form fills a grid with a header row and column, with a text area below.
 * ShowTextResult and ShowTableResult create a form and either hand it to the owner or show it on
 * its own.
 */
#include "math/VESKResultForms.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "settings/VESKOptions.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"
#include "widgets/TextPrinting.h"

namespace vesk::gui {

namespace {

// Function-local static, created on first use and shared by every result window, so a page setup
// made in one window applies to later prints from any window.
QPrinter& sharedPrinter() {
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

// Unpacks red from the lowest byte, green from the next and blue from the third; any higher bits
// are ignored, so 0x0000FF gives pure red.
QColor fromTColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Writes (or appends) the lines with CR LF through a temporary file, so that a failure leaves
// the old file as it was.
// Writes (or appends) the lines; false with the reason in `error`. A file that cannot be read
// is never appended to: it would be replaced by the new lines alone.
bool writeLines(const std::string& path, const std::vector<std::string>& lines, bool append,
                std::string& error) {
  // Stays empty unless appending to an existing file, so Save writes only the new lines.
  std::string existing;
  if (append && file_exists(path)) {
    auto bytes = read_file_bytes(path);
    if (!bytes) {
      error = "Cannot read " + path + "; nothing was appended.";
      return false;
    }
    existing = *bytes;
  }
  TAtomicFile file;
  if (!file.Open(path)) {
    error = file.Error();
    return false;
  }
  // The old content goes back first and the new lines after it, so an append rewrites the whole
  // file instead of opening it for appending.
  file.WriteRaw(existing);
  for (const auto& line : lines) file.WriteLine(line);
  if (!file.Commit()) {
    // Commit can fail after every write went through; an empty error text from the file object is
    // replaced by a message naming the path.
    error = file.Error().empty() ? "Cannot write " + path + "." : file.Error();
    return false;
  }
  return true;
}

}  // namespace

TfrmResultBase::TfrmResultBase(QWidget* parent) : QMainWindow(parent) {
  // Qt deletes the window once it closes, so pointers returned by ShowTextResult or
  // ShowTableResult must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  // The status tip is the caption with " ..." removed, so "Save as ..." gets the tip "Save as";
  // the number is passed on to MakeAction as the action's tag.
  auto make = [this](const char* name, const char* caption, int tag, const QKeySequence& key = {}) {
    return AddWindowAction(this, MakeAction(this, name, caption, QString(caption).remove(" ..."), tag, key));
  };
  ActionSaveAs = make("ActionSave", "Save as ...", 461, QKeySequence("Ctrl+S"));
  ActionAppendTo = make("ActionAppend", "Append to ...", 462);
  ActionPrint = make("ActionPrint", "Print ...", 463, QKeySequence("Ctrl+P"));
  ActionPrinterSetup = make("ActionPrinterSetup", "Printer setup", 464);
  ActionClose = make("ActionClose", "Close", 465);
  ActionCut = make("ActionCut", "Cut", 471, QKeySequence("Shift+Del"));
  ActionCopy = make("ActionCopy", "Copy", 472, QKeySequence("Ctrl+Ins"));
  ActionPaste = make("ActionPaste", "Paste", 473, QKeySequence("Shift+Ins"));
  ActionSelectAll = make("ActionSelectAll", "Select all", 474);

  // The menus are not added to this window's own menu bar; MergedMenus hands them out for merging.
  fileMenu_ = new QMenu("&File", this);
  SetTag(fileMenu_, 460);
  fileMenu_->addAction(ActionSaveAs);
  fileMenu_->addAction(ActionAppendTo);
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionPrint);
  fileMenu_->addAction(ActionPrinterSetup);
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionClose);
  editMenu_ = new QMenu("&Edit", this);
  SetTag(editMenu_, 470);
  editMenu_->addAction(ActionCut);
  editMenu_->addAction(ActionCopy);
  editMenu_->addAction(ActionPaste);
  editMenu_->addSeparator();
  editMenu_->addAction(ActionSelectAll);

  toolBar_ = addToolBar("Result");
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->addAction(ActionSaveAs);
  toolBar_->addAction(ActionAppendTo);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionPrint);
  toolBar_->addAction(ActionPrinterSetup);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionCut);
  toolBar_->addAction(ActionCopy);
  toolBar_->addAction(ActionPaste);
  // Runs after all actions are on the tool bar, so every button gets its icon.
  ApplyToolIcons(toolBar_);
  status_ = new QStatusBar(this);
  setStatusBar(status_);

  connect(ActionSaveAs, &QAction::triggered, this, [this] { saveOrAppend(false); });
  connect(ActionAppendTo, &QAction::triggered, this, [this] { saveOrAppend(true); });
  connect(ActionPrint, &QAction::triggered, this, [this] { print(); });
  connect(ActionPrinterSetup, &QAction::triggered, this, [this] {
    // Edits the shared printer, so the chosen page settings persist for later Print commands in
    // any result window.
    QPageSetupDialog dlg(&sharedPrinter(), this);
    dlg.exec();
  });
  connect(ActionClose, &QAction::triggered, this, [this] {
    // When the form sits inside a parent widget, that parent is closed so its frame goes too;
    // otherwise the form closes itself.
    if (auto* sub = qobject_cast<QWidget*>(this->parent())) sub->close(); else close();
  });
  connect(ActionCut, &QAction::triggered, this, [this] { Cut(); });
  connect(ActionCopy, &QAction::triggered, this, [this] { Copy(); });
  connect(ActionPaste, &QAction::triggered, this, [this] { Paste(); });
  connect(ActionSelectAll, &QAction::triggered, this, [this] { SelectAll(); });
}

bool TfrmResultBase::event(QEvent* event) {
  // Status tips go to ForwardStatusTip first; only events it does not consume reach QMainWindow.
  if (ForwardStatusTip(this, event)) return true;
  return QMainWindow::event(event);
}

QString TfrmResultBase::StatusText() const { return status_->currentMessage(); }
void TfrmResultBase::SetStatus(const std::string& text) { status_->showMessage(Q(text)); }
QFont TfrmResultBase::OutputFont() const { return font(); }

void TfrmResultBase::saveOrAppend(bool append) {
  TFileDialogRequest request;
  request.Title = append ? "Append results" : "Save results";
  request.Filter = FileFilter();
  request.DefaultSuffix = "txt";
  // The base returns an empty name; the text form returns its current file name, whose directory
  // becomes the dialog's starting folder.
  std::string preset = DefaultFileName();
  request.FileName = Q(preset);
  request.Directory = Q(extract_file_dir(preset));
  QString chosen = FileDialogs().SaveFile(this, request);
  // A cancelled dialog returns an empty string and nothing is written.
  if (chosen.isEmpty()) return;
  std::string name = S(chosen);
  // Only overwriting asks for confirmation; appending to an existing file never prompts, and
  // yesToAll is local and dropped.
  if (!append) {
    bool yesToAll = false;
    if (!ConfirmOverwrite(name, yesToAll)) return;
  }
  std::string error;
  // On failure Saved is not called, so the text form stays marked as changed.
  if (!writeLines(name, OutputLines(), append, error)) {
    UserDialog().Error(error + "\nThe file on disk was left as it was.");
    return;
  }
  Saved(chosen);
}

void TfrmResultBase::print() {
  QPrintDialog dlg(&sharedPrinter(), this);
  if (dlg.exec() != QDialog::Accepted) return;
  QStringList lines;
  // The lines are collected after the dialog closes, so the printout matches the content at that
  // moment.
  for (const auto& line : OutputLines()) lines << Q(line);
  if (!PrintTextLines(sharedPrinter(), lines, OutputFont())) UserDialog().Error("Error printing text.");
}

// ---------------------------------------------------------------------------------------------

TfrmTextResultForm::TfrmTextResultForm(const TTextResult& result, QWidget* parent)
    : TfrmResultBase(parent) {
  setObjectName("frmTextResultForm");
  SetTag(toolBar_, 450);
  editor_ = new QPlainTextEdit(this);
  // Without wrapping, each result line stays one editor line, so FittingWidth and OutputLines see
  // the same lines.
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Zero means no block limit, so long results are not trimmed.
  editor_->setMaximumBlockCount(0);
  setCentralWidget(editor_);
  SetStatus(result.Status);
  // Lines take precedence over Text when both are filled.
  if (!result.Lines.empty()) {
    QStringList lines;
    for (const auto& line : result.Lines) lines << Q(line);
    editor_->setPlainText(lines.join('\n'));
  } else {
    editor_->setPlainText(Q(result.Text));
  }
  // A new result counts as unsaved until a Save or Append succeeds, so closing asks first.
  changed_ = true;
  title_ = Q(result.Caption);
  filename_ = Q(ComposePath(result.Filename, Preferences().General.WorkingDirectory, "result.txt"));
  // The font is set before the resize because FittingWidth measures with the editor's font.
  RefreshFromSettings();
  resize(FittingWidth(), 450);
}

// Example: a widest line of 800 px plus a 60 px frame on a 1920 px screen gives 860; a 500 px line
// gives the minimum 700; a 3000 px line is held to 1920. On a screen narrower than 700 the upper
// bound is raised to 700, so the lower bound never exceeds it.
int TfrmTextResultForm::FittingWidth() const {
  // The longest line without scrolling sideways, as far as the screen allows.
  const QFontMetrics metrics(editor_->font());
  int widest = 0;
  for (const QString& line : editor_->toPlainText().split('\n'))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  const int frame = 2 * editor_->frameWidth() + 2 * static_cast<int>(editor_->document()->documentMargin()) +
                    editor_->verticalScrollBar()->sizeHint().width() + 24;
  // Before the window is shown screen() can be null; the primary screen is used instead, and with
  // no screen at all the width is taken as 1920 px.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const int room = screen ? screen->availableGeometry().width() : 1920;
  return std::clamp(widest + frame, 700, std::max(700, room));
}

void TfrmTextResultForm::RefreshFromSettings() {
  // The title shows the file name, which is why Saved calls this again after a write.
  setWindowTitle("VESKWin - " + title_ + " [" + filename_ + "]");
  const auto& options = Preferences().TextResult;
  // A size of zero or less in the settings falls back to 10 points.
  QFont f(Q(options.FontName), options.FontSize > 0 ? options.FontSize : 10);
  // The style hint and fixed pitch make Qt pick a monospace font when the named one is missing,
  // keeping columns aligned.
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  editor_->setFont(f);
  QPalette pal = editor_->palette();
  // Only the text colour follows the settings; the background keeps the palette's own.
  pal.setColor(QPalette::Text, fromTColor(options.FontColor));
  editor_->setPalette(pal);
}

std::vector<std::string> TfrmTextResultForm::OutputLines() const {
  std::vector<std::string> out;
  // Splitting on '\n' keeps empty pieces, so "a\nb\n" yields "a", "b" and a final empty line.
  for (const QString& line : editor_->toPlainText().split('\n')) out.push_back(S(line));
  return out;
}

QFont TfrmTextResultForm::OutputFont() const { return editor_->font(); }

void TfrmTextResultForm::Saved(const QString& filename) {
  // Runs after a successful Save or Append alike, so an append also clears the unsaved state and
  // the title then names the appended file.
  changed_ = false;
  filename_ = filename;
  RefreshFromSettings();
}

void TfrmTextResultForm::Cut() { editor_->cut(); }
void TfrmTextResultForm::Copy() { editor_->copy(); }
void TfrmTextResultForm::Paste() { editor_->paste(); }
void TfrmTextResultForm::SelectAll() { editor_->selectAll(); }

std::string TfrmTextResultForm::UnsavedWork() const {
  // An empty string reports nothing unsaved; otherwise the result is named by its title.
  return changed_ ? "Text result \"" + S(title_) + "\"" : std::string();
}

void TfrmTextResultForm::closeEvent(QCloseEvent* event) {
  // discardConfirmed_ lets a caller that has already asked the user close the window without a
  // second question.
  if (changed_ && !discardConfirmed_ &&
      UserDialog().YesNo("Data is not saved to disk.\nContinue anyway?") != TDialogAnswer::Yes) {
    event->ignore();
    return;
  }
  event->accept();
}

// ---------------------------------------------------------------------------------------------

TfrmTableResultForm::TfrmTableResultForm(const TTableResult& result, QWidget* parent)
    : TfrmResultBase(parent) {
  setObjectName("frmTableResultForm");
  SetTag(toolBar_, 451);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  title_ = new QLabel(Q(result.Title), central);
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  grid_ = new QTableWidget(central);
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  text_ = new QPlainTextEdit(central);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setMaximumHeight(120);
  layout->addWidget(title_);
  layout->addWidget(grid_, 1);
  layout->addWidget(text_);
  setCentralWidget(central);
  setWindowTitle(Q(result.Caption));
  SetStatus(result.Status);

  const auto& data = result.TableData;
  // Each inner vector of TableData is one column, and one extra row and column hold the headers: 3
  // columns of 5 values give 4 columns by 6 rows. The row count comes from the first column only;
  // empty data gives a 1 by 1 grid holding only the table header.
  int cols = static_cast<int>(data.size()) + 1;
  int rows = data.empty() ? 1 : static_cast<int>(data[0].size()) + 1;
  grid_->setColumnCount(cols);
  grid_->setRowCount(rows);
  // Header cells get the button brush and lose the editable flag, which Cut relies on to leave
  // them alone.
  QBrush fixed = palette().brush(QPalette::Button);
  auto setFixed = [&](int r, int c, const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setBackground(fixed);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid_->setItem(r, c, item);
  };
  setFixed(0, 0, Q(result.TableHeader));
  // Missing column names are numbered instead: with two names for four columns, the last two read
  // "3" and "4".
  for (int c = 1; c < cols; ++c)
    setFixed(0, c, c - 1 < static_cast<int>(result.ColHeader.size()) ? Q(result.ColHeader[c - 1])
                                                                     : QString::number(c));
  for (int r = 1; r < rows; ++r)
    setFixed(r, 0, r - 1 < static_cast<int>(result.RowHeader.size()) ? Q(result.RowHeader[r - 1])
                                                                     : QString::number(r));
  for (int c = 1; c < cols; ++c)
    for (int r = 1; r < rows; ++r) {
      const auto& column = data[static_cast<size_t>(c - 1)];
      // A column shorter than the first one gets empty cells for its missing rows.
      const bool present = r - 1 < static_cast<int>(column.size());
      auto* item = new QTableWidgetItem(present ? Q(TableCellText(column[static_cast<size_t>(r - 1)])) : QString());
      if (present && column[static_cast<size_t>(r - 1)].Marked) {
        // Cells the result points out (flagged segments) in red.
        item->setForeground(QColor(180, 0, 0));
        item->setBackground(QColor(255, 225, 225));
      }
      grid_->setItem(r, c, item);
    }
  if (!result.Lines.empty()) {
    QStringList lines;
    for (const auto& line : result.Lines) lines << Q(line);
    text_->setPlainText(lines.join('\n'));
  } else {
    text_->setPlainText(Q(result.Text));
  }
  // A fixed starting size; unlike the text form, the width does not follow the content.
  resize(700, 450);
}

QString TfrmTableResultForm::TitleLine() const { return title_->text(); }

std::vector<std::string> TfrmTableResultForm::OutputLines() const {
  std::vector<std::string> out;
  // The title is written only when not empty; each grid row, header row included, becomes one line
  // of tab-separated cells.
  if (!title_->text().isEmpty()) out.push_back(S(title_->text()));
  for (int r = 0; r < grid_->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < grid_->columnCount(); ++c) {
      QTableWidgetItem* item = grid_->item(r, c);
      cells << (item ? item->text() : QString());
    }
    out.push_back(S(cells.join('\t')));
  }
  // The check avoids one blank line for an empty text area, since splitting an empty string still
  // yields one empty piece.
  if (!text_->toPlainText().isEmpty())
    for (const QString& line : text_->toPlainText().split('\n')) out.push_back(S(line));
  return out;
}

void TfrmTableResultForm::Copy() {
  // With ContiguousSelection there is at most one range, so only the first is copied.
  QList<QTableWidgetSelectionRange> ranges = grid_->selectedRanges();
  if (ranges.isEmpty()) return;
  const auto& range = ranges.first();
  QStringList rows;
  for (int r = range.topRow(); r <= range.bottomRow(); ++r) {
    QStringList cells;
    for (int c = range.leftColumn(); c <= range.rightColumn(); ++c) {
      QTableWidgetItem* item = grid_->item(r, c);
      cells << (item ? item->text() : QString());
    }
    rows << cells.join('\t');
  }
  // Cells are joined by tabs and rows by CR LF, so the clipboard holds one tab-separated block.
  QApplication::clipboard()->setText(rows.join("\r\n"));
}

void TfrmTableResultForm::Cut() {
  Copy();
  // Header cells are not editable and keep their text; only data cells are emptied.
  for (QTableWidgetItem* item : grid_->selectedItems())
    if (item->flags() & Qt::ItemIsEditable) item->setText(QString());
}

void TfrmTableResultForm::Paste() {
  int r = grid_->currentRow(), c = grid_->currentColumn();
  if (r < 0 || c < 0) return;
  QTableWidgetItem* item = grid_->item(r, c);
  // A cell without an item gets a new one before the clipboard text goes in as a single value.
  if (!item) grid_->setItem(r, c, item = new QTableWidgetItem);
  item->setText(QApplication::clipboard()->text());
}

void TfrmTableResultForm::SelectAll() {
  // The selection starts at row 1 and column 1, leaving the headers out; a grid with no data cells
  // is left untouched.
  if (grid_->rowCount() < 2 || grid_->columnCount() < 2) return;
  grid_->clearSelection();
  grid_->setRangeSelected(QTableWidgetSelectionRange(1, 1, grid_->rowCount() - 1,
                                                     grid_->columnCount() - 1),
                          true);
}

TfrmTextResultForm* ShowTextResult(IMainWindow* owner, const TTextResult& result) {
  // Created without a parent: an owner takes the form as a child window, otherwise it opens as a
  // top-level window.
  auto* form = new TfrmTextResultForm(result);
  if (owner) owner->AddChildWindow(form); else form->show();
  return form;
}

TfrmTableResultForm* ShowTableResult(IMainWindow* owner, const TTableResult& result) {
  auto* form = new TfrmTableResultForm(result);
  if (owner) owner->AddChildWindow(form); else form->show();
  return form;
}

}  // namespace vesk::gui
