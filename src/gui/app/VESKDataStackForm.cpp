/*
 * A data stack window: a 17-column grid that shows each data set of one stack as a row, with
 * actions wired into the File, Edit and Graph menus and a toolbar. RefreshGrid sorts the stack and
 * rebuilds every cell from it, and redrawMarkers only recolours rows after the Selected flags
 * change. Most edits run inside recordEdit, which receives the stacks and sets involved and a step
 * that returns its own description. The constructor gives the stack Form, Refresh and SaveCheck
 * hooks so code holding only the stack can reach this window. Dragging sets between windows goes
 * through the shared DataStackDragState and an event filter on the grid's viewport.
 */
#include "app/VESKDataStackForm.h"
#include "graphs/VESKGraphModule.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>

#include "app/VESKMainForm.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "graphs/VESKFellingForm.h"
#include "graphs/VESKGraphs.h"
#include "graphs/VESKMathGraph.h"
#include "graphs/VESKStandardPlotForm.h"
#include "math/VESKMathFunctions.h"
#include "measure/VESKMeasureForm.h"
#include "model/VESKHeaderForm.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"
#include "widgets/EditHistory.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

// A function-local static shared by every stack window, holding the source stack and the operation
// of the drag in progress. startDrag resets it when the drag ends, and the destructor resets it if
// its window's stack is the source.
TDataStackDragState& DataStackDragState() {
  static TDataStackDragState state;
  return state;
}

namespace {

// Marks a drag as data sets from a stack window. The payload is the source stack's Number, but a
// drop takes the source from DataStackDragState instead.
constexpr const char* kDragMime = "application/x-veskwin-datasets";

// Widths and sort codes of the 17 columns; their headings are language texts (ColumnHeadings).
struct TColumn {
  int Width;
  TVESKDataStackColumn Code;
};

// The index here is the grid column: RefreshGrid's cells array follows the same order, and
// headingClicked maps a clicked column to its sort code through this table.
const TColumn kColumns[17] = {
    {20, dscSaved},      {70, dscKeycode},  {70, dscDataFormat}, {47, dscLength},
    {64, dscDateBegin},  {59, dscDateEnd},  {53, dscDated},      {90, dscDataType},
    {34, dscPith},       {63, dscSapwood},  {65, dscWaldkante},  {34, dscBark},
    {52, dscSpeciesCode}, {125, dscLocation}, {134, dscProject}, {126, dscFilename},
    {250, dscFilepath},
};

// Paints the rows: fixed colour in column 0, yellow on the current row, the text in the row's
// selection colour (red for selected data sets).
class TStackGridDelegate : public QStyledItemDelegate {
 public:
  explicit TStackGridDelegate(QTableWidget* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  // Paints over the view's own selection highlight, so only the current row (yellow) and the
  // foreground colour set by RefreshGrid show the state. Column 0 text is always black, whatever
  // its item's foreground.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QColor background = index.column() == 0            ? option.palette.color(QPalette::Button)
                        : index.row() == grid_->currentRow() ? QColor(Qt::yellow)
                                                             : option.palette.color(QPalette::Base);
    painter->fillRect(option.rect, background);
    QColor text = Qt::black;
    if (index.column() != 0) {
      QVariant fg = index.data(Qt::ForegroundRole);
      if (fg.canConvert<QBrush>()) text = fg.value<QBrush>().color();
    }
    painter->setPen(text);
    painter->setFont(option.font);
    int c = index.column();
    // Columns 3, 4, 5 and 9 are Length, DateBegin, DateEnd and Sapwood in kColumns; their numbers
    // line up on the right.
    bool right = c == 3 || c == 4 || c == 5 || c == 9;
    // A 2-pixel inset on the left, top and right keeps the text off the grid lines.
    QRect r = option.rect.adjusted(2, 2, -2, 0);
    painter->drawText(r, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
  }

 private:
  QTableWidget* grid_;
};

}  // namespace

TfrmDataStackForm::TfrmDataStackForm(PDataStack stack, std::vector<PDataStack>* stackList,
                                     TfrmMainForm* mainForm, QWidget* parent)
    : QMainWindow(parent), dataStack_(stack), stackList_(stackList), mainForm_(mainForm) {
  setObjectName("frmDataStackForm");
  // Closing the window deletes it, so the destructor runs and unhooks the stack.
  setAttribute(Qt::WA_DeleteOnClose);
  grid_ = new QTableWidget(this);
  grid_->setObjectName("StringGrid1");
  SetTag(grid_, kStackGridTag);
  grid_->setColumnCount(17);
  // The grid keeps at least one row. RefreshGrid sets the count to max(1, sets), and an empty
  // stack shows one blank row.
  grid_->setRowCount(1);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(18);
  grid_->verticalHeader()->setMinimumSectionSize(10);
  grid_->setShowGrid(true);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The view's selection only follows the current row. Which data sets are selected is their
  // Selected flag, which the right mouse button and the selection actions set.
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->horizontalHeader()->setSectionsClickable(true);
  grid_->horizontalHeader()->setHighlightSections(false);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid_->setItemDelegate(new TStackGridDelegate(grid_));
  // The column widths are those of a small dialog font; keep the texts inside them.
  QFont gridFont = grid_->font();
  // Only ever shrinks the font: a 9-point desktop font becomes 8, and a 7-point one stays 7.
  gridFont.setPointSizeF(std::min(gridFont.pointSizeF(), 8.0));
  grid_->setFont(gridFont);
  grid_->horizontalHeader()->setFont(gridFont);
  // Every heading fits with its sort mark in the font in use, whatever the desktop's font; the
  // last column takes the rest of the window.
  const QFontMetrics headingMetrics(gridFont);
  for (int c = 0; c < 17; ++c) {
    // The room a heading needs is its text plus the " >" sort mark plus 14 pixels. The column gets
    // the wider of that and its table width, so a 20-pixel column widens if its heading is longer.
    const int heading = headingMetrics.horizontalAdvance(ColumnHeadings().value(c) + " >") + 14;
    grid_->setColumnWidth(c, std::max(kColumns[c].Width, heading));
  }
  grid_->horizontalHeader()->setStretchLastSection(true);
  // The window runs its own drag and drop of data sets (the view's would move cells).
  grid_->setDragDropMode(QAbstractItemView::NoDragDrop);
  grid_->setAcceptDrops(true);
  grid_->viewport()->setAcceptDrops(true);
  // Filters on the grid itself (keys) and on its viewport (mouse, drag and drop); eventFilter
  // tells the two apart by `watched`.
  grid_->installEventFilter(this);
  grid_->viewport()->installEventFilter(this);
  setCentralWidget(grid_);
  status_ = new QStatusBar(this);
  setStatusBar(status_);

  connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TfrmDataStackForm::headingClicked);
  // The delegate paints the current row yellow, so the whole viewport is repainted when it moves.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) {
    grid_->viewport()->update();
    updateStatus();
  });

  // Must come before createMenusAndToolBar, which adds these actions and history_'s undo and redo
  // actions to the menus.
  createActions();
  createHistory();
  createMenusAndToolBar();

  // The destructor clears these hooks, but only while the stack still names this window as its
  // Form.
  dataStack_->Form = this;
  dataStack_->Refresh = [this] { RefreshGrid(); };
  dataStack_->SaveCheck = [this] { return CanCloseStack(); };
  const auto& general = Preferences().General;
  // The starting folder depends on the stack type; InitWorkingDirectory falls back to the
  // process's current directory when the chosen preference is empty.
  InitWorkingDirectory(stack->StackType == dsttSamples      ? general.SampleDirectory
                       : stack->StackType == dsttReferences ? general.ReferenceDirectory
                                                            : general.WorkingDirectory);
  updateCaption();
  // Three stack windows fit below each other into the frame at start.
  resize(700, 234);
  RefreshGrid();
}

TfrmDataStackForm::~TfrmDataStackForm() {
  // A drag whose source is this stack cannot outlive the window, so the shared state is reset.
  if (DataStackDragState().Source == dataStack_) DataStackDragState() = {};
  if (dataStack_ && dataStack_->Form == this) {
    dataStack_->Refresh = nullptr;
    dataStack_->SaveCheck = nullptr;
  }
  if (mainForm_) mainForm_->DataStackFormDestroyed(this);
}

void TfrmDataStackForm::InitWorkingDirectory(const std::string& directory) {
  workingDirectory_ = directory.empty() ? S(QDir::currentPath()) : directory;
}

void TfrmDataStackForm::createActions() {
  // Creates each action and registers it with the window. The tags group the actions by menu
  // (101–111 File, 121–131 Edit, 141–151 Graph), matching the menu tags 100, 120 and 140.
  auto make = [this](const char* name, const char* caption, const char* hint, int tag,
                     const QKeySequence& key = {}) {
    return AddWindowAction(this, MakeAction(this, name, caption, hint, tag, key));
  };
  ActionClear = make("ActionClear", "Clear datastack", "Clear datastack", 101, QKeySequence("Ctrl+N"));
  ActionLoad = make("ActionLoad", "Load ...", "Load datasets", 102, QKeySequence("Ctrl+O"));
  // Ctrl+A selects all, as in every list; adding opens the file dialog like loading, with Shift.
  ActionAdd = make("ActionAdd", "Add ...", "Add datasets", 103, QKeySequence("Ctrl+Shift+O"));
  ActionSaveBack = make("ActionSaveBack", "Save back", "Save back selected datasets", 104,
                        QKeySequence("Ctrl+S"));
  ActionSaveAsGroupedFile = make("ActionSaveAsGroupedFile", "Save grouped as ...",
                                 "Save selected datasets grouped as ...", 106);
  ActionSaveAsSeparateFiles = make("ActionSaveAsSeparateFiles", "Save separate as ...",
                                   "Save selected datasets separate as ...", 107);
  ActionAppend = make("ActionAppend", "Append to ...", "Append selected datasets to ...", 108);
  ActionNewMeasurement = make("ActionNewMeasurement", "New measurement", "New measurement", 109,
                              QKeySequence("Ctrl+M"));
  ActionModifyMeasurement =
      make("ActionModifyMeasurement", "Modify measurement", "Modify measurement", 110);
  WindowClose1 = make("WindowClose1", "Close", "Close", 111);
  ActionCut = make("ActionCut", "Cut", "Cut dataset", 121, QKeySequence("Shift+Del"));
  ActionCopy = make("ActionCopy", "Copy", "Copy dataset", 122, QKeySequence("Ctrl+Ins"));
  ActionPaste = make("ActionPaste", "Paste", "Paste dataset", 123, QKeySequence("Shift+Ins"));
  ActionSelectAll = make("ActionSelectAll", "Select all", "Select all (+)", 124,
                         QKeySequence(Qt::Key_Plus));
  // Replaces the single Plus shortcut given by make with both Plus and the platform's standard
  // Select All.
  ActionSelectAll->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence::SelectAll});
  ActionSelectNone = make("ActionSelectNone", "Select none", "Select none (-)", 125,
                          QKeySequence(Qt::Key_Minus));
  ActionSelectDuplicates =
      make("ActionSelectDuplicates", "Select duplicates", "Select duplicates", 126);
  ActionSelectInvert = make("ActionSelectInvert", "Invert selection", "Invert selection", 127,
                            QKeySequence(Qt::Key_Insert));
  ActionRemove = make("ActionRemove", "Remove", "Remove dataset(s)", 128,
                      QKeySequence(Qt::Key_Delete));
  ActionChangeFilename = make("ActionChangeFilename", "Change filename", "Change filename", 129,
                              QKeySequence("Ctrl+F"));
  ActionChangeStackname =
      make("ActionChangeStackname", "Change data stack name", "Change data stack name", 130);
  ActionEditHeader = make("ActionEditHeader", "Header", "Edit dataset header", 131,
                          QKeySequence("Ctrl+H"));
  ActionGraphList = make("ActionGraphList", "Graph list", "Graph list", 141);
  ActionGraphModule = make("ActionGraphModule", "Graph module", "Graph module", 142);
  ActionStandardPlot = make("ActionStandardPlot", "Standard plot", "Standard plot", 147);
  ActionMathGraph = make("ActionMathGraph", "Math graph", "Math graph", 150);
  ActionFellingDate = make("ActionFellingDate", "Felling date ...", "Felling date of the marked timbers from their sapwood",
                           151);

  connect(ActionClear, &QAction::triggered, this, [this] { doClear(); });
  // The same dialog and reading serve both: true replaces the stack's sets, false appends to them.
  connect(ActionLoad, &QAction::triggered, this, [this] { doLoad(true); });
  connect(ActionAdd, &QAction::triggered, this, [this] { doLoad(false); });
  connect(ActionSaveBack, &QAction::triggered, this, [this] { doSaveBack(); });
  connect(ActionSaveAsGroupedFile, &QAction::triggered, this, [this] { doSaveGrouped(); });
  connect(ActionSaveAsSeparateFiles, &QAction::triggered, this, [this] { doSaveSeparate(); });
  connect(ActionAppend, &QAction::triggered, this, [this] { doAppend(); });
  connect(ActionNewMeasurement, &QAction::triggered, this, [this] {
    recordEdit({dataStack_}, {}, [this] {
      // Whether a set was added is judged by the count before and after. With no new set the step
      // text is empty; otherwise it names the last set, where a new measurement lands.
      const int before = dataStack_->DataSets.Count();
      MeasureForm(this)->Execute(dataStack_, nullptr);
      RefreshGrid();
      const bool added = dataStack_->DataSets.Count() > before;
      return added ? StepText("917", "measure %1", Q(dataStack_->DataSets.back()->Keycode)) : QString();
    });
  });
  connect(ActionModifyMeasurement, &QAction::triggered, this, [this] { doModifyMeasurement(); });
  connect(WindowClose1, &QAction::triggered, this, [this] {
    // Closes the parent widget when there is one (the window's container), else the window itself.
    if (auto* sub = qobject_cast<QWidget*>(parent())) sub->close(); else close();
  });
  connect(ActionCut, &QAction::triggered, this, [this] { doCut(); });
  connect(ActionCopy, &QAction::triggered, this, [this] { doCopy(); });
  connect(ActionPaste, &QAction::triggered, this, [this] { doPaste(); });
  connect(ActionSelectAll, &QAction::triggered, this, [this] { doSelect(1); });
  connect(ActionSelectNone, &QAction::triggered, this, [this] { doSelect(0); });
  connect(ActionSelectInvert, &QAction::triggered, this, [this] { doSelect(2); });
  connect(ActionSelectDuplicates, &QAction::triggered, this, [this] { doSelectDuplicates(); });
  connect(ActionRemove, &QAction::triggered, this, [this] { doRemove(); });
  connect(ActionChangeFilename, &QAction::triggered, this, [this] { doChangeFilename(); });
  connect(ActionChangeStackname, &QAction::triggered, this, [this] { doChangeStackname(); });
  connect(ActionEditHeader, &QAction::triggered, this, [this] { doEditHeader(); });
  connect(ActionGraphList, &QAction::triggered, this, [this] { ShowGraphList(mainForm_, dataStack_); });
  connect(ActionStandardPlot, &QAction::triggered, this,
          [this] { ShowStandardPlot(mainForm_, dataStack_); });
  connect(ActionGraphModule, &QAction::triggered, this, [this] {
    // The graph module gets every open stack when the list is known, otherwise only this one, with
    // this stack as the current one.
    ShowGraphModule(mainForm_, stackList_ ? *stackList_ : std::vector<PDataStack>{dataStack_}, dataStack_, 0,
                    nullptr);
  });
  connect(ActionMathGraph, &QAction::triggered, this,
          [this] { ShowStackGraph(mainForm_, dataStack_); });
  connect(ActionFellingDate, &QAction::triggered, this,
          [this] { ShowFellingDate(mainForm_, dataStack_, currentDataSet()); });
}

void TfrmDataStackForm::createMenusAndToolBar() {
  fileMenu_ = new QMenu("&File", this);
  SetTag(fileMenu_, 100);
  fileMenu_->addAction(ActionClear);
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionLoad);
  fileMenu_->addAction(ActionAdd);
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionSaveBack);
  saveAsMenu_ = fileMenu_->addMenu("Save as ...");
  SetTag(saveAsMenu_, 105);
  saveAsMenu_->addAction(ActionSaveAsGroupedFile);
  saveAsMenu_->addAction(ActionSaveAsSeparateFiles);
  fileMenu_->addAction(ActionAppend);
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionNewMeasurement);
  fileMenu_->addAction(ActionModifyMeasurement);
  fileMenu_->addSeparator();
  fileMenu_->addAction(WindowClose1);

  editMenu_ = new QMenu("&Edit", this);
  SetTag(editMenu_, 120);
  editMenu_->addActions({history_->UndoAction(), history_->RedoAction()});
  editMenu_->addSeparator();
  for (QAction* a : {ActionCut, ActionCopy, ActionPaste}) editMenu_->addAction(a);
  editMenu_->addSeparator();
  for (QAction* a : {ActionSelectAll, ActionSelectNone, ActionSelectDuplicates, ActionSelectInvert})
    editMenu_->addAction(a);
  editMenu_->addSeparator();
  for (QAction* a : {ActionRemove, ActionChangeFilename, ActionChangeStackname})
    editMenu_->addAction(a);
  editMenu_->addSeparator();
  editMenu_->addAction(ActionEditHeader);

  graphMenu_ = new QMenu("&Graph", this);
  SetTag(graphMenu_, 140);
  for (QAction* a : {ActionGraphList, ActionGraphModule, ActionStandardPlot})
    graphMenu_->addAction(a);
  graphMenu_->addSeparator();
  graphMenu_->addAction(ActionMathGraph);
  graphMenu_->addSeparator();
  graphMenu_->addAction(ActionFellingDate);

  toolBar_ = addToolBar("Data stack");
  toolBar_->setObjectName("ToolBar1");
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolBar_->setIconSize(QSize(16, 16));
  // Each inner list is one toolbar group; a separator goes before every group but the first.
  const QList<QList<QAction*>> groups = {
      {ActionClear},
      {ActionNewMeasurement, ActionModifyMeasurement},
      {ActionLoad, ActionAdd},
      {ActionSaveBack, ActionSaveAsGroupedFile, ActionSaveAsSeparateFiles, ActionAppend},
      {history_->UndoAction(), history_->RedoAction()},
      {ActionCut, ActionCopy, ActionPaste},
      {ActionSelectAll, ActionSelectNone, ActionSelectDuplicates, ActionSelectInvert},
      {ActionRemove},
      {ActionEditHeader},
      {ActionGraphList, ActionGraphModule, ActionMathGraph, ActionStandardPlot},
      {ActionFellingDate}};
  for (int g = 0; g < groups.size(); ++g) {
    if (g) toolBar_->addSeparator();
    for (QAction* a : groups[g]) toolBar_->addAction(a);
  }
  ApplyToolIcons(toolBar_);
}

void TfrmDataStackForm::updateCaption() { setWindowTitle(TranslatedCaption(dataStack_)); }

int TfrmDataStackForm::CurrentRow() const { return grid_->currentRow(); }

void TfrmDataStackForm::SetCurrentRow(int row) { grid_->setCurrentCell(row, 1); }

QString TfrmDataStackForm::Heading(int column) const {
  QTableWidgetItem* item = grid_->horizontalHeaderItem(column);
  return item ? item->text() : QString();
}

// Returns null for no current row (-1) and for the blank placeholder row of an empty stack, since
// rows index DataSets directly.
PDataSet TfrmDataStackForm::currentDataSet() const {
  int row = grid_->currentRow();
  if (row < 0 || row >= dataStack_->DataSets.Count()) return nullptr;
  return dataStack_->DataSets[static_cast<size_t>(row)];
}

void TfrmDataStackForm::RefreshGrid() {
  // Sorting first makes row r show DataSets[r], which currentDataSet, redrawMarkers and rowAt all
  // rely on.
  SortDataStack(dataStack_);
  for (int c = 0; c < 17; ++c) {
    QString heading = ColumnHeadings().value(c);
    // For example, a stack sorted ascending by keycode shows the keycode heading followed by " >";
    // an unsorted stack shows plain headings.
    if (dataStack_->Sorted != dssNone && dataStack_->SortByColumn == kColumns[c].Code)
      heading += dataStack_->Sorted == dssAscending ? " >" : " <";
    grid_->setHorizontalHeaderItem(c, new QTableWidgetItem(heading));
  }
  int count = dataStack_->DataSets.Count();
  int current = grid_->currentRow();
  grid_->setRowCount(std::max(1, count));
  // Row 0 is blanked first so that an empty stack shows an empty row rather than the cells of a
  // set that was removed.
  for (int c = 0; c < 17; ++c) grid_->setItem(0, c, new QTableWidgetItem());
  const std::string dir = include_trailing_separator(workingDirectory_);
  for (int r = 0; r < count; ++r) {
    PDataSet ds = dataStack_->DataSets[static_cast<size_t>(r)];
    // Changes the set itself: a bare file name gets the working directory in front, so later saves
    // and the folder column see a full path.
    if (!ds->Filename.empty() && extract_file_dir(ds->Filename).empty())
      ds->Filename = dir + ds->Filename;
    int32_t length = 0, begin = 0, end = 0;
    HeaderSpan(ds->Header, length, begin, end);
    const THeader& h = ds->Header;
    // One cell per column, in the kColumns order. Column 0 shows "  !" for a changed set, and the
    // last two split the path into name and folder.
    const std::string cells[17] = {
        ds->Changed ? "  !" : "",
        ds->Keycode,
        DataFormatName(ds->DataFormat),
        std::to_string(length),
        std::to_string(begin),
        std::to_string(end),
        DatedState(h),
        GetHeaderValue(h, "DataType"),
        GetHeaderValue(h, "Pith"),
        GetHeaderValue(h, "SapWoodRings"),
        GetHeaderValue(h, "WaldKante"),
        GetHeaderValue(h, "Bark"),
        GetHeaderValue(h, "Species"),
        GetHeaderValue(h, "Location"),
        GetHeaderValue(h, "Project"),
        extract_file_name(ds->Filename),
        extract_file_dir(ds->Filename),
    };
    QBrush marker(ds->Selected ? Qt::red : Qt::black);
    for (int c = 0; c < 17; ++c) {
      auto* item = new QTableWidgetItem(Q(cells[c]));
      item->setForeground(marker);
      grid_->setItem(r, c, item);
    }
  }
  // Keeps the current row inside the new row count. Row 5 with 3 sets left becomes row 2, and an
  // empty stack uses row 0. The column is at least 1, skipping the saved-marker column.
  if (current < 0) current = 0;
  if (current >= grid_->rowCount()) current = grid_->rowCount() - 1;
  grid_->setCurrentCell(current, std::max(1, grid_->currentColumn()));
  grid_->viewport()->update();
  updateStatus();
}

// Recolours existing items without sorting or rebuilding the rows, so the rows must still match
// the stack's order from the last RefreshGrid.
void TfrmDataStackForm::redrawMarkers() {
  int count = dataStack_->DataSets.Count();
  for (int r = 0; r < count && r < grid_->rowCount(); ++r) {
    QBrush marker(dataStack_->DataSets[static_cast<size_t>(r)]->Selected ? Qt::red : Qt::black);
    for (int c = 0; c < 17; ++c)
      if (QTableWidgetItem* item = grid_->item(r, c)) item->setForeground(marker);
  }
  grid_->viewport()->update();
}

QString TfrmDataStackForm::StatusText() const { return status_->currentMessage(); }

void TfrmDataStackForm::updateStatus() {
  PDataSet ds = currentDataSet();
  if (!ds) {
    status_->clearMessage();
    return;
  }
  // The position is 1-based: the first row shows as 1 of the count.
  status_->showMessage(StatusLine(grid_->currentRow() + 1, dataStack_->DataSets.Count(), ds));
}

void TfrmDataStackForm::headingClicked(int column) {
  if (column < 0 || column >= 17) return;
  const TVESKDataStackColumn code = kColumns[column].Code;
  // A new column, or an unsorted stack, sorts ascending; clicking the sorted column again toggles
  // between ascending and descending. A click never returns the stack to unsorted.
  const TVESKDataStackSorting sorted =
      code != dataStack_->SortByColumn || dataStack_->Sorted == dssNone ? dssAscending
      : dataStack_->Sorted == dssAscending                             ? dssDescending
                                                                       : dssAscending;
  QString heading = Heading(column);
  // Strips the sort mark RefreshGrid added, so the step names the bare heading. An empty heading
  // gives the "sort by changed state" text instead.
  heading.remove(QRegularExpression(" [<>]$"));
  recordEdit({dataStack_}, {}, [this, code, sorted, &heading] {
    dataStack_->Sorted = sorted;
    dataStack_->SortByColumn = code;
    RefreshGrid();
    return heading.isEmpty() ? StepText("911", "sort by changed state") : StepText("910", "sort by %1", heading);
  });
}

bool TfrmDataStackForm::refusedIfLocked() {
  // Locked is a count, and any value above zero means the stack is in use elsewhere.
  if (dataStack_->Locked <= 0) return false;
  UserDialog().Error(dataStack_->Name + " is in use.\n" +
                     "Changing or closing the data stack is not possible.");
  return true;
}

// The lock is checked first, so a locked stack refuses without asking about unsaved sets.
bool TfrmDataStackForm::CanCloseStack() { return !refusedIfLocked() && ConfirmUnsaved(); }

bool TfrmDataStackForm::ConfirmUnsaved() {
  // Asks at most once: the first changed set decides, and the answer covers the whole stack.
  for (PDataSet ds : dataStack_->DataSets)
    if (ds->Changed)
      return UserDialog().YesNo(dataStack_->Name + " contains unsaved/changed data sets.\n" +
                                "Continue anyway?") == TDialogAnswer::Yes;
  return true;
}

bool TfrmDataStackForm::RefusedIfLocked() { return refusedIfLocked(); }

// Returns empty when nothing is changed; two changed sets give the stack name, ": 2", and "
// changed data sets".
std::string TfrmDataStackForm::UnsavedWork() const {
  int changed = 0;
  for (PDataSet ds : dataStack_->DataSets) changed += ds->Changed;
  if (changed == 0) return {};
  return dataStack_->Name + ": " + std::to_string(changed) + (changed == 1 ? " changed data set" : " changed data sets");
}

void TfrmDataStackForm::closeEvent(QCloseEvent* event) {
  // With closeConfirmed_ set, only the lock is checked and the unsaved question is skipped. Once
  // closing_ is set, later close events pass whatever the check says.
  const bool mayClose = closeConfirmed_ ? !refusedIfLocked() : CanCloseStack();
  if (!closing_ && !mayClose) {
    event->ignore();
    return;
  }
  closing_ = true;
  // No window can take back what it did to this stack any more.
  ForgetStackHistory(dataStack_);
  // The stack's sets are cleared along with the window, after its history is dropped.
  ClearDataStack(dataStack_);
  event->accept();
}

void TfrmDataStackForm::doClear() {
  // Refuses a locked stack and asks about unsaved sets before anything is cleared.
  if (!CanCloseStack()) return;
  recordEdit({dataStack_}, {}, [this] {
    ClearDataStack(dataStack_);
    RefreshGrid();
    return StepText("915", "clear data stack");
  });
}

void TfrmDataStackForm::doModifyMeasurement() {
  if (refusedIfLocked()) return;
  if (!currentDataSet()) {
    UserDialog().Error("Please mark a dataset to modify!");
    return;
  }
  PDataSet ds = currentDataSet();
  // The set being modified is passed to recordEdit along with the stack.
  recordEdit({dataStack_}, {ds}, [this, ds] {
    MeasureForm(this)->Execute(dataStack_, ds);
    RefreshGrid();
    return StepText("918", "modify measurement %1", Q(ds->Keycode));
  });
}

void TfrmDataStackForm::doCut() {
  if (refusedIfLocked()) return;
  // Copies to the clipboard first; removeSets(true) then removes without asking about unsaved
  // data.
  doCopy();
  removeSets(true);
}

void TfrmDataStackForm::doSelect(int how) {
  // `how` is 0 for none, 1 for all and 2 to invert each set's flag.
  for (PDataSet ds : dataStack_->DataSets) ds->Selected = how == 2 ? !ds->Selected : how == 1;
  redrawMarkers();
}

void TfrmDataStackForm::doSelectDuplicates() {
  const auto& sets = dataStack_->DataSets;
  for (PDataSet ds : sets) ds->Selected = false;
  // Compares every pair, ignoring case, and marks both sets of each match. The count is all sets
  // in duplicate groups: "A", "a" and "A" give 3.
  for (size_t i = 0; i < sets.size(); ++i)
    for (size_t j = i + 1; j < sets.size(); ++j)
      if (iequals(sets[i]->Keycode, sets[j]->Keycode)) sets[i]->Selected = sets[j]->Selected = true;
  int n = 0;
  for (PDataSet ds : sets) n += ds->Selected;
  redrawMarkers();
  UserDialog().Information(std::to_string(n) + " duplicate(s) selected.");
}

void TfrmDataStackForm::doRemove() { removeSets(false); }

void TfrmDataStackForm::removeSets(bool cut) {
  if (refusedIfLocked()) return;
  recordEdit({dataStack_}, {}, [this, cut] {
    int removed = 0;
    std::string removedKey;
    // Removes set i unless the user declines for a changed set. removedKey keeps the last removed
    // keycode for the one-set step text.
    auto removeIfAgreed = [this, cut, &removed, &removedKey](int i) {
      PDataSet ds = dataStack_->DataSets[static_cast<size_t>(i)];
      // What is cut lies on the clipboard (and the cut can be taken back): no question.
      if (!cut && ds->Changed &&
          UserDialog().YesNo("Data set " + ds->Keycode + " contains unsaved/changed data.\n" +
                             "Continue anyway?") == TDialogAnswer::No)
        return;
      removedKey = ds->Keycode;
      RemoveDataSet(dataStack_, i);
      ++removed;
    };
    bool any = false;
    // Walks backwards so removing index i does not shift the indices of selected sets not yet
    // visited; removedKey therefore ends on the lowest-index set removed.
    for (int i = dataStack_->DataSets.Count() - 1; i >= 0; --i) {
      if (!dataStack_->DataSets[static_cast<size_t>(i)]->Selected) continue;
      any = true;
      removeIfAgreed(i);
    }
    // With no set selected, the current row's set is removed instead, if there is one.
    if (!any && currentDataSet()) removeIfAgreed(grid_->currentRow());
    RefreshGrid();
    return cut ? StepTextCounted("903", "cut data set %1", "902", "cut %1 data sets", removed, Q(removedKey))
               : StepTextCounted("901", "delete data set %1", "900", "delete %1 data sets", removed, Q(removedKey));
  });
}

void TfrmDataStackForm::doChangeStackname() {
  QString name = Q(dataStack_->Name);
  // The rename is not recorded as an edit step. Cancelling the dialog leaves the name and caption
  // as they are.
  if (!FileDialogs().InputText(this, "Change data stack name", "Please enter new data stack name:",
                               name))
    return;
  dataStack_->Name = S(name);
  updateCaption();
}

void TfrmDataStackForm::doChangeFilename() {
  if (refusedIfLocked()) return;
  PDataSet ds = currentDataSet();
  if (!ds) return;
  TFileDialogRequest request;
  request.Title = "Change datasets file name and file format to";
  request.Filter = "Heidelberg (*.fh)|*.fh";
  // Starts in the set's own folder, or in the working directory when its file name has none.
  request.Directory = Q(extract_file_dir(ds->Filename));
  if (request.Directory.isEmpty()) request.Directory = Q(workingDirectory_);
  request.FileName = Q(ds->Filename);
  request.AnyName = true;  // the new name need not exist yet
  QStringList files = FileDialogs().OpenFiles(this, request, false);
  if (files.isEmpty()) return;
  recordEdit({dataStack_}, {ds}, [this, ds, &files] {
    ds->Filename = S(files.first());
    RefreshGrid();
    return StepText("916", "change file name of %1", Q(ds->Keycode));
  });
}

void TfrmDataStackForm::doEditHeader() {
  PDataSet ds = currentDataSet();
  if (!ds || !mainForm_) return;
  recordEdit({dataStack_}, {ds}, [this, ds] {
    // If the editor is cancelled, nothing is changed and the step text is empty.
    if (!mainForm_->HeaderEditor()->Execute(ds->Header)) return QString();
    // The keycode follows the header's KeyCode, and "unknown" stands in when it is empty. The set
    // is marked changed, so its column 0 shows "!".
    ds->Keycode = GetHeaderValue(ds->Header, "KeyCode");
    if (ds->Keycode.empty()) ds->Keycode = "unknown";
    ds->Changed = true;
    RefreshGrid();
    return StepText("908", "edit header of %1", Q(ds->Keycode));
  });
}

void TfrmDataStackForm::DropFrom(PDataStack source, bool copy) {
  // A drop onto its own stack, or a drag with no selected sets, does nothing.
  if (!source || source == dataStack_) return;
  TIntegerArray indices;
  SelectedIndices(source, indices);
  if (indices.empty()) return;
  // The data operations "Copy and append" and "Move and append" of the catalogue.
  TMathOperationArgs args;
  args.MathID = copy ? 1203 : 1201;
  args.Source1 = source;
  args.Indices1 = indices;
  args.Destination1 = dataStack_;
  // One step in both windows: taken back, the sets return to where they came from.
  recordEdit({source, dataStack_}, {}, [this, source, copy, &args] {
    const long long n = static_cast<long long>(args.Indices1.size());
    // The name or count is taken before the operation runs, since a move takes the sets out of the
    // source.
    const QString what = n == 1 ? Q(source->DataSets[static_cast<size_t>(args.Indices1[0])]->Keycode)
                                : QString::number(n);
    TOperationResult result;
    args.Result = &result;
    RunMathOperation(args);
    // The source window redraws through its stack's hook, if one is set.
    if (source->Refresh) source->Refresh();
    RefreshGrid();
    const char* key = copy ? (n == 1 ? "907" : "906") : (n == 1 ? "905" : "904");
    const char* english = copy ? (n == 1 ? "copy data set %1 to %2" : "copy %1 data sets to %2")
                               : (n == 1 ? "move data set %1 to %2" : "move %1 data sets to %2");
    // %1 is the keycode or count and %2 the name of the receiving stack.
    return StepText(key, english, what).arg(Q(dataStack_->Name));
  });
}

void TfrmDataStackForm::startDrag() {
  auto& state = DataStackDragState();
  // -1 means no window has offered a drop yet; DragEnter and DragMove over a stack grid set 1201
  // or 1203.
  state.Operation = -1;
  state.Source = dataStack_;
  auto* mime = new QMimeData;
  mime->setData(kDragMime, QByteArray::number(dataStack_->Number));
  auto* drag = new QDrag(grid_);
  drag->setMimeData(mime);
  // exec blocks until the drag ends. Move is the default action, and Control makes it a copy.
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  // Resets the shared state once the drag is over, whether or not it was dropped.
  state = {};
}

bool TfrmDataStackForm::event(QEvent* event) {
  if (ForwardStatusTip(this, event)) return true;
  return QMainWindow::event(event);
}

bool TfrmDataStackForm::eventFilter(QObject* watched, QEvent* event) {
  // Key presses on the grid itself: Return or Enter opens the header editor, and "+" or "-" select
  // all or none by the typed text.
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ActionEditHeader->trigger();
      return true;
    }
    if (key->text() == "+") {
      ActionSelectAll->trigger();
      return true;
    }
    if (key->text() == "-") {
      ActionSelectNone->trigger();
      return true;
    }
    if (selectionKey(key)) return true;
  }
  if (watched != grid_->viewport()) return QMainWindow::eventFilter(watched, event);
  // Returns -1 for points below the last data set, including the blank placeholder row.
  auto rowAt = [this](const QPoint& pos) {
    int row = grid_->rowAt(pos.y());
    return row >= 0 && row < dataStack_->DataSets.Count() ? row : -1;
  };
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // A right press toggles the set under the mouse and remembers its new state, which a sweep
      // with the button held then gives to every row it crosses.
      if (mouse->button() == Qt::RightButton) {
        int row = rowAt(mouse->position().toPoint());
        if (row >= 0) {
          PDataSet ds = dataStack_->DataSets[static_cast<size_t>(row)];
          ds->Selected = !ds->Selected;
          selectState_ = ds->Selected;
          sweeping_ = true;
          redrawMarkers();
        }
        return true;
      }
      if (mouse->button() == Qt::LeftButton) {
        leftPressSelects(mouse);
        TIntegerArray selected;
        SelectedIndices(dataStack_, selected);
        // A drag can start only if some set is selected at the press.
        dragPending_ = !selected.empty();
        dragStart_ = mouse->position().toPoint();
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (sweeping_ && (mouse->buttons() & Qt::RightButton)) {
        int row = rowAt(mouse->position().toPoint());
        if (row >= 0) {
          PDataSet ds = dataStack_->DataSets[static_cast<size_t>(row)];
          if (ds->Selected != selectState_) {
            ds->Selected = selectState_;
            redrawMarkers();
          }
        }
        return true;
      }
      // A drag starts after a 3-pixel move with the left button. pendingRelease_ is cleared so the
      // release after the drag does no selection work.
      if (dragPending_ && (mouse->buttons() & Qt::LeftButton) &&
          (mouse->position().toPoint() - dragStart_).manhattanLength() >= 3) {
        dragPending_ = false;
        pendingRelease_ = TPendingRelease::None;
        startDrag();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::RightButton) {
        sweeping_ = false;
        return true;
      }
      if (mouse->button() == Qt::LeftButton) leftReleaseSelects();
      dragPending_ = false;
      break;
    }
    case QEvent::ContextMenu:
      // Swallowed, because the right button selects sets here.
      return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!drag->mimeData()->hasFormat(kDragMime)) break;
      auto& state = DataStackDragState();
      // Control makes it a copy (1203), otherwise a move (1201), and the choice is stored for the
      // drop.
      bool copy = drag->modifiers() & Qt::ControlModifier;
      state.Operation = copy ? 1203 : 1201;
      drag->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!drop->mimeData()->hasFormat(kDragMime)) break;
      auto& state = DataStackDragState();
      // A copy if Control is held at the drop or the last drag move chose copy.
      bool copy = (drop->modifiers() & Qt::ControlModifier) || state.Operation == 1203;
      PDataStack source = state.Source;
      drop->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
      drop->accept();
      // The drag owns the data until exec() returns; run the transfer after it.
      QMetaObject::invokeMethod(
          this, [this, source, copy] {
            // The call runs after exec returns, so the source stack is checked first to make sure
            // it is still open in the main window.
            if (mainForm_ && mainForm_->HasDataStack(source)) DropFrom(source, copy);
          },
          Qt::QueuedConnection);
      return true;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace vesk::gui
