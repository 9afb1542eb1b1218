/*
 * Edits a series header in a modal, tabbed dialog. Execute calls LoadFields, which fills the line
 * edits, multi-line boxes and the image and user-defined grids from the header, then runs the
 * dialog; on OK, WriteFields stores everything back, and on Cancel the header stays as it was.
 * Keys shown on several pages get one line edit per page, all listed under the key in fields_, and
 * copyToTwins keeps them equal while the user types. The syncing_ flag is shared by copyToTwins,
 * TidyGrid, the user grid's cell handler and LoadFields, so text set by code does not start these
 * handlers again. A fixed-width preview line at the top repeats key code, project, location,
 * species, length and dates.
 */
#include "model/VESKHeaderForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/Text.h"
#include "model/VESKHeaderKeys.h"
#include "model/VESKTreeSpecies.h"
#include "settings/VESKOptions.h"
#include "widgets/GuiCommon.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

namespace {

// Page indices become the "_<index>" suffix of field object names, which Field uses to pick one
// twin. The Math and later pages have no index here because they hold no line edits.
enum { kHeaderPage, kLocationPage, kDatesPage, kTreePage, kTimberPage };

// Choices of the editable combo; because it is editable, other text can still be typed and stored.
const QStringList kDataTypes = {"Ringwidth",        "EarlyLateWood",      "Earlywood",
                                "Latewood",         "Min density",        "Max density",
                                "Earlywood density", "Latewood density", "Pith age",
                                "Weight of ringwidth", "Index"};
const QStringList kWaldKante = {"WKE", "WKL", "WKX", "WK?", "---"};
const QStringList kSeriesParts = {"Ringwidth", "Earlywood", "Latewood"};

// Fields written in step 3 after the fixed ones, page by page in layout order.
const char* const kLocationKeys[] = {
    "Location", "Continent", "Country", "State", "Province", "District", "TownZipCode", "Town",
    "Street", "HouseName", "HouseNo", "SiteCode", "Longitude", "Latitude", "Elev", "Exposition",
    "RelGroundWaterLevel", "SoilType", "SocialStand", "LocationCharacteristics", "FieldNo"};
const char* const kDatesKeys[] = {
    "RingsFromSeedToPith", "DeltaRingsFromSeedToPith", "MissingRingsBefore",
    "DeltaMissingRingsBefore", "InvalidRingsBefore", "Pith", "JuvenileWood", "SapWoodRings",
    "InvalidRingsAfter", "WaldKante", "MissingRingsAfter", "DeltaMissingRingsAfter", "Bark",
    "EstimatedTimePeriod", "AcceptDate", "Client", "ClientNo", "LabotaryCode", "DateOfSampling",
    "Collector", "FirstMeasurementDate", "FirstMeasurementPersID", "LastRevisionDate",
    "LastRevisionPersID", "PersId"};
const char* const kTreeKeys[] = {"Species",        "SpeciesName",   "Circumference",
                                 "SamplingPoint",  "SamplingHeight", "BHD",
                                 "TreeHeight",     "LeaveLoss",     "SocialStand", "Age"};
const char* const kTimberKeys[] = {"Species",     "SpeciesName",  "WoodMaterialType",
                                   "TimberType",  "TimberWidth",  "TimberHeight", "Bundle",
                                   "ShapeOfSample", "WorkTraces", "QualityCode"};

// Grid placement: pairs of label and field, `columns` pairs per row.
struct TPageGrid {
  // Grid the pairs are added to; each pair takes two grid columns, one for the label and one for
  // the field.
  QGridLayout* Layout;
  int Columns;
  // Count of pair slots used so far; slot n sits in row n / Columns at pair column n % Columns.
  int Next = 0;
  void Add(QWidget* label, QWidget* field, int span = 1) {
    // A pair that would run past the row end starts a new row. With Columns 3, Next 2 and span 2:
    // 2 + 2 > 3, so Next becomes 3, the label goes to row 1, column 0, the field spans grid
    // columns 1 to 3, and Next ends at 5.
    if (Next % Columns + span > Columns) Next += Columns - Next % Columns;
    int row = Next / Columns, col = (Next % Columns) * 2;
    Layout->addWidget(label, row, col);
    Layout->addWidget(field, row, col + 1, 1, span * 2 - 1);
    Next += span;
  }
  void NewRow() {
    if (Next % Columns) Next += Columns - Next % Columns;
  }
  // Rows begun so far, rounded up: Next 5 with 3 columns gives 2.
  int Row() const { return (Next + Columns - 1) / Columns; }
};

// Cuts or pads s to exactly n characters, aligned right when right is set, so preview values line
// up under the heading.
QString cut(const QString& s, int n, bool right) {
  QString t = s.left(n);
  return right ? t.rightJustified(n, ' ') : t.leftJustified(n, ' ');
}

// Whitespace-only cells count as blank; columns before firstColumn are not checked.
bool rowBlank(QTableWidget* grid, int row, int firstColumn) {
  for (int c = firstColumn; c < grid->columnCount(); ++c) {
    QTableWidgetItem* item = grid->item(row, c);
    if (item && !item->text().trimmed().isEmpty()) return false;
  }
  return true;
}

QString cellText(QTableWidget* grid, int row, int column) {
  QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

void setCell(QTableWidget* grid, int row, int column, const QString& text) {
  QTableWidgetItem* item = grid->item(row, column);
  // Cells that were never filled have no item, so one is created on first write.
  if (!item) grid->setItem(row, column, item = new QTableWidgetItem);
  item->setText(text);
}

}  // namespace

TfrmVESKHeader::TfrmVESKHeader(QWidget* parent) : QDialog(parent) {
  setObjectName("frmVESKHeader");
  setWindowTitle("Dataset header");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  preview_ = new QLabel(this);
  preview_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  preview_->setTextFormat(Qt::PlainText);
  preview_->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(preview_);
  pages_ = new QTabWidget(this);
  layout->addWidget(pages_, 1);
  buildPages();
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(860, 560);
}

// A non-empty values list gives an editable combo whose line edit is returned, so callers always
// work with a QLineEdit. NoInsert keeps typed text out of the list. The page must come from
// newPage, because its TPageGrid is read from the page's property.
QLineEdit* TfrmVESKHeader::addField(QWidget* page, int pageIndex, const QString& label,
                                    const QString& key, const QStringList& values,
                                    bool readOnly, const QString& suffix) {
  QLineEdit* edit;
  QWidget* widget;
  if (values.isEmpty()) {
    edit = new QLineEdit(page);
    widget = edit;
  } else {
    auto* combo = new QComboBox(page);
    combo->setEditable(true);
    combo->addItems(values);
    combo->setInsertPolicy(QComboBox::NoInsert);
    edit = combo->lineEdit();
    widget = combo;
  }
  // Named "ed<key>_<page>"; Field finds a twin by this suffix. For combos the name sits on the
  // combo and not on its line edit.
  widget->setObjectName(QString("ed%1_%2").arg(key).arg(pageIndex));
  edit->setReadOnly(readOnly);
  // Read back by copyToTwins to find the edit's twins.
  edit->setProperty("HeaderKey", key);
  fields_[key].append(edit);
  auto* grid = static_cast<TPageGrid*>(page->property("PageGrid").value<void*>());
  // With a suffix such as "rings", field and caption are wrapped in one widget that takes the
  // field's grid cell.
  if (!suffix.isEmpty()) {
    auto* box = new QWidget(page);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    widget->setParent(box);
    row->addWidget(widget, 1);
    row->addWidget(new QLabel(suffix, box));
    widget = box;
  }
  grid->Add(new QLabel(label, page), widget);
  // textChanged also fires for text set by code, so changes made by other handlers reach the twins
  // as well.
  connect(edit, &QLineEdit::textChanged, this, [this, edit] { copyToTwins(edit); });
  return edit;
}

void TfrmVESKHeader::buildPages() {
  // Each page sits in a scroll area. Its TPageGrid is kept as a raw pointer in a page property and
  // deleted when the page is destroyed.
  auto newPage = [this](const QString& title, int columns) {
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* layout = new QGridLayout(page);
    layout->setAlignment(Qt::AlignTop);
    auto* grid = new TPageGrid{layout, columns};
    page->setProperty("PageGrid", QVariant::fromValue(static_cast<void*>(grid)));
    connect(page, &QObject::destroyed, [grid] { delete grid; });
    scroll->setWidget(page);
    pages_->addTab(scroll, title);
    return page;
  };
  auto gridOf = [](QWidget* page) {
    return static_cast<TPageGrid*>(page->property("PageGrid").value<void*>());
  };
  auto addSpeciesList = [&](QWidget* page) {
    auto* combo = new QComboBox(page);
    // Numbered in creation order, one list each for the Header, Tree and Timber pages.
    combo->setObjectName(QString("cbSpecies_%1").arg(speciesLists_.size()));
    combo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    speciesLists_.append(combo);
    // Takes two pair slots, with an empty label, so the list is wider than a single field.
    gridOf(page)->Add(new QLabel("", page), combo, 2);
    // activated fires only for a user's choice, not when selectSpeciesRow sets the index.
    connect(combo, &QComboBox::activated, this, [this](int row) { speciesChosen(row); });
  };
  auto speciesFields = [&](QWidget* page, int index) {
    QLineEdit* code = addField(page, index, "Species code:", "Species");
    connect(code, &QLineEdit::textEdited, this, [this](const QString& t) { speciesCodeTyped(t); });
    QLineEdit* name = addField(page, index, "Sp. name:", "SpeciesName");
    connect(name, &QLineEdit::textEdited, this, [this](const QString& t) { speciesNameTyped(t); });
    addSpeciesList(page);
  };
  // Allows only digits and signs in the date fields.
  auto dateValidator = new QRegularExpressionValidator(QRegularExpression("[-+0-9]*"), this);

  // Header
  QWidget* p = newPage("Header", 3);
  QLineEdit* keyCode = addField(p, kHeaderPage, "Keycode:", "KeyCode");
  addField(p, kHeaderPage, "Location:", "Location");
  QLineEdit* keyNo = addField(p, kHeaderPage, "Key number:", "KeyNo");
  addField(p, kHeaderPage, "Project:", "Project");
  gridOf(p)->NewRow();
  speciesFields(p, kHeaderPage);
  gridOf(p)->NewRow();
  addField(p, kHeaderPage, "Tree no.", "TreeNo");
  addField(p, kHeaderPage, "Length:", "Length", {}, true);
  addField(p, kHeaderPage, "Data type:", "DataType", kDataTypes);
  addField(p, kHeaderPage, "Dated:", "Dated", {"Undated", "Dated", "RelDated", "ChronDated"});
  addField(p, kHeaderPage, "Radius no.", "RadiusNo");
  addField(p, kHeaderPage, "Pith:", "Pith", {"P", "-"});
  addField(p, kHeaderPage, "Unit:", "Unit", {"mm", "1/10 mm", "1/100 mm", "1/1000 mm"});
  QLineEdit* dateBegin = addField(p, kHeaderPage, "Date begin:", "DateBegin");
  addField(p, kHeaderPage, "Core no.", "CoreNo");
  addField(p, kHeaderPage, "Sapwood:", "SapWoodRings", {}, false, "rings");
  addField(p, kHeaderPage, "Series type:", "SeriesType", {"Single curve", "Mean curve"});
  QLineEdit* dateEnd = addField(p, kHeaderPage, "Date end:", "DateEnd");
  addField(p, kHeaderPage, "Stem disk no.", "StemDiskNo");
  addField(p, kHeaderPage, "Waldkante:", "WaldKante", kWaldKante);
  addField(p, kHeaderPage, "Series starts with:", "SeriesStart", kSeriesParts);
  addField(p, kHeaderPage, "Series ends with:", "SeriesEnd", kSeriesParts);
  gridOf(p)->NewRow();
  auto* commentLabel = new QLabel("Comment:", p);
  auto* comment = new QLineEdit(p);
  comment->setObjectName("edComment_0");
  comment->setProperty("HeaderKey", "Comment");
  fields_["Comment"].append(comment);
  // The comment line spans all three pairs of the row. It is built by hand and not by addField, so
  // it is not linked to copyToTwins. Its object name still follows the "_0" pattern so Field finds
  // it.
  gridOf(p)->Add(commentLabel, comment, 3);
  dateBegin->setValidator(dateValidator);
  dateEnd->setValidator(dateValidator);
  connect(dateBegin, &QLineEdit::textEdited, this, [this] { dateTyped(true); });
  connect(dateEnd, &QLineEdit::textEdited, this, [this] { dateTyped(false); });
  // textEdited fires only for typing, not for setText, so the locked pair copies one way per
  // keystroke and does not bounce back.
  connect(keyCode, &QLineEdit::textEdited, this, [this, keyNo](const QString& t) {
    if (Preferences().Header.LockCodeAndNumber) keyNo->setText(t);
  });
  connect(keyNo, &QLineEdit::textEdited, this, [this, keyCode](const QString& t) {
    if (Preferences().Header.LockCodeAndNumber) keyCode->setText(t);
  });
  // Only the first edit of each key drives the preview; its twins change it through copyToTwins.
  for (const char* key : {"KeyCode", "Project", "Location", "Species", "DateBegin", "DateEnd"})
    connect(fields_[key].first(), &QLineEdit::textChanged, this, [this] { updatePreview(); });

  // Location
  p = newPage("Location", 2);
  // Entry 0 duplicates the Location field added just below, so the loop skips it and the Continent
  // list comes right after Location.
  const QList<QPair<QString, QString>> locationFields = {
      {"Location:", "Location"},       {"Country:", "Country"},
      {"State:", "State"},             {"Province:", "Province"},
      {"District:", "District"},       {"Town zip code:", "TownZipCode"},
      {"Town:", "Town"},               {"Street:", "Street"},
      {"House name:", "HouseName"},    {"House number:", "HouseNo"},
      {"Site code:", "SiteCode"},      {"Longitude:", "Longitude"},
      {"Latitude:", "Latitude"},       {"Elevation:", "Elev"},
      {"Exposition:", "Exposition"},   {"Rel. ground water level:", "RelGroundWaterLevel"},
      {"Soil type:", "SoilType"},      {"Social stand:", "SocialStand"},
      {"Location characteristics:", "LocationCharacteristics"}, {"Field number:", "FieldNo"}};
  addField(p, kLocationPage, "Location:", "Location");
  addField(p, kLocationPage, "Continent:", "Continent",
           {"Africa", "America", "Asia", "Australia", "Europe", "Oceania"});
  for (int i = 1; i < locationFields.size(); ++i)
    addField(p, kLocationPage, locationFields[i].first, locationFields[i].second);

  // Dates
  p = newPage("Dates", 2);
  addField(p, kDatesPage, "Rings from seed to pith:", "RingsFromSeedToPith");
  addField(p, kDatesPage, "+/-", "DeltaRingsFromSeedToPith");
  addField(p, kDatesPage, "Missing rings from pith:", "MissingRingsBefore");
  addField(p, kDatesPage, "+/-", "DeltaMissingRingsBefore");
  addField(p, kDatesPage, "Invalid rings at begin:", "InvalidRingsBefore");
  addField(p, kDatesPage, "Pith:", "Pith", {"P", "-"});
  addField(p, kDatesPage, "Juvenile rings:", "JuvenileWood");
  addField(p, kDatesPage, "Sapwood rings:", "SapWoodRings");
  addField(p, kDatesPage, "Invalid rings at end:", "InvalidRingsAfter");
  addField(p, kDatesPage, "Waldkante:", "WaldKante", kWaldKante);
  addField(p, kDatesPage, "Missing rings to bark:", "MissingRingsAfter");
  addField(p, kDatesPage, "+/-", "DeltaMissingRingsAfter");
  addField(p, kDatesPage, "Bark:", "Bark", {"B", "-"});
  addField(p, kDatesPage, "Estimated time period:", "EstimatedTimePeriod");
  const QList<QPair<QString, QString>> dateFields = {
      {"Order accept date:", "AcceptDate"},
      {"Client name:", "Client"},
      {"Client number:", "ClientNo"},
      {"Laboratory code:", "LabotaryCode"},
      {"Sampling date:", "DateOfSampling"},
      {"Sampling personal ID:", "Collector"},
      {"First measurement date:", "FirstMeasurementDate"},
      {"First measurement personal ID:", "FirstMeasurementPersID"},
      {"Last revision date:", "LastRevisionDate"},
      {"Last revision personal ID:", "LastRevisionPersID"},
      {"Personal ID:", "PersId"}};
  // Key "SapWoodRings" also appears on the Header page with the "rings" suffix; the two stay
  // twins.
  for (const auto& f : dateFields) addField(p, kDatesPage, f.first, f.second);

  // Tree
  p = newPage("Tree", 2);
  speciesFields(p, kTreePage);
  const QList<QPair<QString, QString>> treeFields = {
      {"Sample height circumference:", "Circumference"},
      {"Sampling point:", "SamplingPoint"},
      {"Sampling height:", "SamplingHeight"},
      {"Breast height diameter:", "BHD"},
      {"Tree height:", "TreeHeight"},
      {"Leave loss:", "LeaveLoss"},
      {"Tree social stand:", "SocialStand"},
      {"Tree age:", "Age"}};
  for (const auto& f : treeFields) addField(p, kTreePage, f.first, f.second);

  // Timber
  p = newPage("Timber", 2);
  speciesFields(p, kTimberPage);
  QLineEdit* material = addField(p, kTimberPage, "Wood material type:", "WoodMaterialType");
  timberList_ = new QComboBox(p);
  timberList_->setObjectName("cbTimberKind");
  timberList_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  gridOf(p)->Add(new QLabel("", p), timberList_);
  connect(timberList_, &QComboBox::activated, this, [this](int row) { timberChosen(row); });
  connect(material, &QLineEdit::textEdited, this, [this](const QString& t) {
    // A typed material selects its list entry, or entry 0 when no kind matches.
    int row = FindTimberKind(S(t), false);
    timberList_->setCurrentIndex(row < 0 ? 0 : row);
  });
  const QList<QPair<QString, QString>> timberFields = {
      {"Timber type:", "TimberType"},         {"Timber width:", "TimberWidth"},
      {"Timber height:", "TimberHeight"},     {"Timber bundle:", "Bundle"},
      {"Sample shape:", "ShapeOfSample"},     {"Working traces:", "WorkTraces"},
      {"Sample quality code:", "QualityCode"}};
  for (const auto& f : timberFields) addField(p, kTimberPage, f.first, f.second);

  // Math
  p = newPage("Math", 1);
  auto addMulti = [&](QWidget* page, const QString& label, const QString& key, bool readOnly) {
    auto* edit = new QPlainTextEdit(page);
    edit->setObjectName("mm" + key);
    edit->setReadOnly(readOnly);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    multi_[key] = edit;
    gridOf(page)->Add(new QLabel(label, page), edit);
    return edit;
  };
  // Math modifications are read-only and are not written back by WriteFields.
  addMulti(p, "Math modifications:", "MathComment", true);
  addMulti(p, "Global math comment:", "GlobalMathComment", false);
  // Chrono member count and keycodes are shown only and never written back.
  chronoCount_ = new QLabel(p);
  chronoMembers_ = new QPlainTextEdit(p);
  chronoMembers_->setReadOnly(true);
  chronoMembers_->setMaximumHeight(60);
  auto* chronoLabel = new QWidget(p);
  auto* cl = new QHBoxLayout(chronoLabel);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->addWidget(new QLabel("Chrono members:", chronoLabel));
  cl->addWidget(chronoCount_);
  gridOf(p)->Add(chronoLabel, chronoMembers_);

  // Images
  p = newPage("Images", 1);
  images_ = new QTableWidget(0, 2, p);
  images_->setObjectName("sgImages");
  images_->setHorizontalHeaderLabels({"Image file", "Image comment"});
  images_->horizontalHeader()->setStretchLastSection(true);
  images_->setColumnWidth(0, 300);
  gridOf(p)->Add(new QLabel("Images:", p), images_);

  p = newPage("Comments", 1);
  addMulti(p, "Comments:", "Comment", false);
  p = newPage("Bibliography", 1);
  addMulti(p, "Bibliography:", "Bibliography", false);

  p = newPage("User defined", 1);
  user_ = new QTableWidget(0, 3, p);
  user_->setObjectName("sgUser");
  user_->setHorizontalHeaderLabels({"Group", "Key", "Value"});
  user_->horizontalHeader()->setStretchLastSection(true);
  user_->setColumnWidth(0, 140);
  user_->setColumnWidth(1, 200);
  gridOf(p)->Add(new QLabel("", p), user_);

  // Clicks, moving the current cell and Return all tidy the grid, so exactly one blank row is kept
  // at its end.
  for (QTableWidget* grid : {images_, user_}) {
    grid->verticalHeader()->setDefaultSectionSize(20);
    connect(grid, &QTableWidget::cellClicked, this, [this, grid] { TidyGrid(grid); });
    connect(grid, &QTableWidget::currentCellChanged, this, [this, grid] { TidyGrid(grid); });
    connect(grid, &QTableWidget::cellChanged, this, [this, grid](int row, int) {
      // A typed key shows its group at once, and typing into the last row opens a new one.
      if (grid == user_ && row >= 0 && !syncing_) {
        // Writing the group cell raises cellChanged again; the flag makes that second call return
        // at once.
        syncing_ = true;
        setCell(user_, row, 0, Q(KeyGroup(S(cellText(user_, row, 1).trimmed()))));
        syncing_ = false;
      }
    });
    grid->installEventFilter(this);
  }
}

// Looks through the key's twins for the one on the given page. When none matches, page 0 falls
// back to the first edit created for the key and any other page gives nullptr; an unknown key also
// gives nullptr.
QLineEdit* TfrmVESKHeader::Field(const QString& key, int page) const {
  const auto it = fields_.find(key);
  if (it == fields_.end()) return nullptr;
  for (QLineEdit* e : *it) {
    // A combo's line edit has no name of its own, so the name is taken from the combo around it.
    QWidget* w = qobject_cast<QComboBox*>(e->parentWidget()) ? e->parentWidget() : e;
    if (w->objectName().endsWith(QString("_%1").arg(page))) return e;
  }
  return page == 0 ? it->first() : nullptr;
}

QString TfrmVESKHeader::FieldText(const QString& key) const {
  QLineEdit* e = Field(key);
  return e ? e->text() : QString();
}

void TfrmVESKHeader::copyToTwins(QLineEdit* source) {
  // Setting a twin raises its own textChanged; the flag stops that from starting another round.
  if (syncing_) return;
  syncing_ = true;
  for (QLineEdit* twin : fields_.value(source->property("HeaderKey").toString()))
    if (twin != source && twin->text() != source->text()) twin->setText(source->text());
  syncing_ = false;
}

// Every species list gets the same items. Filled on each load, before LoadFields selects rows in
// them.
void TfrmVESKHeader::fillPickLists() {
  QStringList species;
  for (const auto& row : vesk::SpeciesPickList()) species << Q(row);
  for (QComboBox* combo : speciesLists_) {
    combo->clear();
    combo->addItems(species);
  }
  timberList_->clear();
  for (const auto& row : TimberKindPickList()) timberList_->addItem(Q(row));
}

void TfrmVESKHeader::selectSpeciesRow(int row) {
  for (QComboBox* combo : speciesLists_) {
    // Blocked so setting the index raises no combo signals.
    QSignalBlocker block(combo);
    // A row outside the list, such as a negative "not found", selects entry 0.
    combo->setCurrentIndex(row < 0 || row >= combo->count() ? 0 : row);
  }
}

void TfrmVESKHeader::speciesCodeTyped(const QString& text) {
  QString upper = text.toUpper();
  if (upper != text) {
    // Codes are capitals whatever is typed.
    for (QLineEdit* e : fields_.value("Species")) {
      int pos = e->cursorPosition();
      if (e->text() == text) {
        e->setText(upper);
        e->setCursorPosition(pos);
      }
    }
  }
  selectSpeciesRow(FindSpeciesByCode(S(upper.trimmed()), false));
}

void TfrmVESKHeader::speciesNameTyped(const QString& text) {
  selectSpeciesRow(FindSpeciesByName(S(text.trimmed()), false));
}

void TfrmVESKHeader::speciesChosen(int row) {
  QString code, name;
  // Row 0 clears code and name. Other rows are split at the fixed width: the first four characters
  // are the code, the rest the name.
  if (row > 0) {
    QString text = speciesLists_.first()->itemText(row);
    code = text.left(4).trimmed();
    name = text.mid(4).trimmed();
  }
  // Only the first twin is set; copyToTwins carries the text to the other pages.
  fields_.value("Species").first()->setText(code);
  fields_.value("SpeciesName").first()->setText(name);
  selectSpeciesRow(row);
}

void TfrmVESKHeader::timberChosen(int row) {
  // Row 0 clears the material; any other row writes that kind's name.
  Field("WoodMaterialType")->setText(row > 0 ? Q(TimberKindName(row)) : QString());
}

void TfrmVESKHeader::dateTyped(bool begin) {
  int length = FieldText("Length").trimmed().toInt();
  // Keeps DateEnd = DateBegin + Length − 1. With Length 100, typing begin 1500 sets end 1599, and
  // typing end 1599 sets begin 1500. An empty or unreadable length counts as 0, so begin and end
  // become equal.
  int k = length != 0 ? length - 1 : 0;
  if (begin) {
    int b = FieldText("DateBegin").trimmed().toInt();
    // setText does not raise textEdited, so writing the other date does not call dateTyped back.
    Field("DateEnd")->setText(QString::number(b + k));
  } else {
    int e = FieldText("DateEnd").trimmed().toInt();
    Field("DateBegin")->setText(QString::number(e - k));
  }
  updatePreview();
}

void TfrmVESKHeader::updatePreview() {
  // Field widths 10, 20, 20, 7, 6, 9 and 7 match the heading's columns, each followed by one
  // space.
  QString values = cut(FieldText("KeyCode"), 10, false) + " " + cut(FieldText("Project"), 20, false) +
                   " " + cut(FieldText("Location"), 20, false) + " " +
                   cut(FieldText("Species"), 7, false) + " " + cut(FieldText("Length"), 6, true) +
                   " " + cut(FieldText("DateBegin"), 9, true) + " " +
                   cut(FieldText("DateEnd"), 7, true);
  preview_->setText(
      "Keycode    Project              Location             Species Length DateBegin DateEnd\n" +
      values);
}

QString TfrmVESKHeader::PreviewText() const { return preview_->text(); }

// Blank rows before the last one are removed from the bottom up, so the rows still to be checked
// keep their indices. A blank last row is then added if the grid is empty or ends in a filled row.
// For example, rows A, blank, B, blank become A, B, blank.
void TfrmVESKHeader::TidyGrid(QTableWidget* grid) {
  if (syncing_) return;
  syncing_ = true;
  // The user grid's group column is derived from the key, so it does not count when deciding
  // whether a row is blank.
  int first = grid == user_ ? 1 : 0;
  for (int r = grid->rowCount() - 2; r >= 0; --r)
    if (rowBlank(grid, r, first)) grid->removeRow(r);
  if (grid->rowCount() == 0 || !rowBlank(grid, grid->rowCount() - 1, first))
    grid->insertRow(grid->rowCount());
  // Every user row gets the group of its key again; rows without a key get an empty group.
  if (grid == user_)
    for (int r = 0; r < grid->rowCount(); ++r) {
      QString key = cellText(grid, r, 1).trimmed();
      setCell(grid, r, 0, key.isEmpty() ? QString() : Q(KeyGroup(S(key))));
    }
  syncing_ = false;
}

void TfrmVESKHeader::LoadFields(const THeader& header) {
  fillPickLists();
  // While loading, copyToTwins and the grid handlers do nothing; all twins get the same value here
  // anyway.
  syncing_ = true;
  for (auto it = fields_.begin(); it != fields_.end(); ++it) {
    QString value = Q(GetHeaderValue(header, S(it.key())));
    for (QLineEdit* e : *it) {
      e->setText(value);
      e->setCursorPosition(0);  // a long text shows its start
    }
  }
  auto setLines = [&](const QString& key, const std::string& countKey) {
    QStringList lines;
    for (const auto& v : GetNumberedEntries(header, S(key), countKey)) lines << Q(v);
    multi_[key]->setPlainText(lines.join('\n'));
  };
  // MathComment is read with an empty count key.
  setLines("MathComment", "");
  setLines("GlobalMathComment", "GlobalMathCommentCount");
  setLines("Comment", "CommentCount");
  setLines("Bibliography", "BibliographyCount");
  chronoCount_->setText(Q(GetHeaderValue(header, "ChronoMemberCount")));
  chronoMembers_->setPlainText(Q(GetHeaderValue(header, "ChronoMemberKeycodes")));

  images_->setRowCount(0);
  // Without an ImageCount, up to 65000 numbered images are read. In both cases reading stops at
  // the first number whose file and comment are both empty.
  int imageCount = HeaderHasKey(header, "ImageCount") ? GetHeaderInt(header, "ImageCount") : 65000;
  for (int i = 1; i <= imageCount; ++i) {
    std::string file = GetHeaderValue(header, "ImageFile" + std::to_string(i));
    std::string comment = GetHeaderValue(header, "ImageComment" + std::to_string(i));
    if (file.empty() && comment.empty()) break;
    int r = images_->rowCount();
    images_->insertRow(r);
    setCell(images_, r, 0, Q(file));
    setCell(images_, r, 1, Q(comment));
  }
  // A trailing blank row for new entries.
  images_->insertRow(images_->rowCount());

  user_->setRowCount(0);
  auto addUserRow = [this](const std::string& key, const std::string& value) {
    int r = user_->rowCount();
    user_->insertRow(r);
    setCell(user_, r, 1, Q(key));
    setCell(user_, r, 2, Q(value));
  };
  const std::string preferred = Preferences().Header.PreferredGroup;
  // With a preferred group, all of that group's catalogue keys are listed, even those absent from
  // the header, followed by header lines of every other group except "VESK-Win". Otherwise all
  // header lines outside "VESK-Win" are listed, in header order.
  if (preferred != "Unknown") {
    for (const auto& entry : HeaderKeyCatalogue())
      if (preferred == entry.Group) addUserRow(entry.Name, GetHeaderValue(header, entry.Name));
    for (const auto& line : header) {
      std::string key = HeaderName(line);
      std::string group = KeyGroup(key);
      if (group != "VESK-Win" && group != preferred) addUserRow(key, HeaderLineValue(line));
    }
  } else {
    for (const auto& line : header) {
      std::string key = HeaderName(line);
      if (KeyGroup(key) != "VESK-Win") addUserRow(key, HeaderLineValue(line));
    }
  }
  syncing_ = false;
  // Fills in the group column, which the cell handler left empty while syncing_ was set.
  TidyGrid(user_);
  TidyGrid(images_);
  // Pick lists follow the loaded species code.
  QString code = FieldText("Species").trimmed();
  // An empty code selects entry 0.
  selectSpeciesRow(code.isEmpty() ? 0 : FindSpeciesByCode(S(code), true));
  int kind = FindTimberKind(S(FieldText("WoodMaterialType")), true);
  timberList_->setCurrentIndex(kind < 0 ? 0 : kind);
  pages_->setCurrentIndex(0);
  updatePreview();
}

void TfrmVESKHeader::WriteFields(THeader& header) {
  auto put = [&](const char* key) { SetHeaderValue(header, key, S(FieldText(key))); };
  for (const char* key : {"KeyNo", "KeyCode", "Project", "Location", "SpeciesName", "Species",
                          "Comment"})
    put(key);
  // Length and end date are written through one call, after the identity keys.
  SetLengthAndDateEnd(header, FieldText("Length").trimmed().toInt(),
                      FieldText("DateEnd").trimmed().toInt());
  for (const char* key : {"Dated", "TreeNo", "RadiusNo", "StemDiskNo", "CoreNo", "Pith",
                          "WaldKante", "SapWoodRings", "Unit", "DataType", "SeriesType",
                          "SeriesStart", "SeriesEnd"})
    put(key);
  // These lists repeat some keys already written above, such as Location, Pith and Species. Twins
  // hold equal text, so the same value is written again.
  for (const char* key : kLocationKeys) put(key);
  for (const char* key : kDatesKeys) put(key);
  for (const char* key : kTreeKeys) put(key);
  for (const char* key : kTimberKeys) put(key);

  // Only non-blank lines are kept, numbered from 1 without gaps, and the count is written even
  // when it is 0. For example, "a", an empty line and " b" give key1 "a", key2 "b" and a count of
  // 2.
  auto putLines = [&](const QString& key, const std::string& countKey) {
    int n = 0;
    for (const QString& line : multi_[key]->toPlainText().split('\n')) {
      QString t = line.trimmed();
      if (t.isEmpty()) continue;
      SetHeaderValue(header, S(key) + std::to_string(++n), S(t));
    }
    SetHeaderInt(header, countKey, n);
  };
  putLines("GlobalMathComment", "GlobalMathCommentCount");
  int n = 0;
  // Image rows are renumbered from 1 the same way, skipping rows that are entirely blank.
  for (int r = 0; r < images_->rowCount(); ++r) {
    QString file = cellText(images_, r, 0).trimmed(), comment = cellText(images_, r, 1).trimmed();
    if (file.isEmpty() && comment.isEmpty()) continue;
    ++n;
    SetHeaderValue(header, "ImageFile" + std::to_string(n), S(file));
    SetHeaderValue(header, "ImageComment" + std::to_string(n), S(comment));
  }
  SetHeaderInt(header, "ImageCount", n);
  putLines("Comment", "CommentCount");
  putLines("Bibliography", "BibliographyCount");
  // User rows come last and are set after all fixed fields. Rows without a key are skipped, and
  // group cells are never written.
  for (int r = 0; r < user_->rowCount(); ++r) {
    std::string key = trim(S(cellText(user_, r, 1)));
    if (!key.empty()) SetHeaderValue(header, key, trim(S(cellText(user_, r, 2))));
  }
}

bool TfrmVESKHeader::Execute(THeader& header) {
  LoadFields(header);
  // Cancel leaves the header unchanged.
  if (exec() != QDialog::Accepted) return false;
  WriteFields(header);
  return true;
}

bool TfrmVESKHeader::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == images_ || watched == user_) && event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    // Return or Enter on the grid itself tidies it and is consumed, so it does not reach the
    // default OK button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // While a cell is edited the key goes to its editor, not to the grid.
      TidyGrid(static_cast<QTableWidget*>(watched));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmVESKHeader::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The preview is refreshed on every show.
  updatePreview();
}

}  // namespace vesk::gui
