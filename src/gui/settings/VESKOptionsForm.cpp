/*
 * Builds the modal Options dialog: six tabbed pages whose controls are each tied to one option key
 * by a TBinding that holds a Read and a Write function. loadControls writes each key's text from
 * Preferences into its control and records what it showed. Ok validates the motor grids, then
 * reads every binding back into a copy of the preferences, checking each value through
 * SetOptionValue, and only when all pass replaces the record, rebuilds the species table and
 * saves. TColorComboBox and TFontPanel hold colour and font values that stock widgets lack. While
 * the dialog exists it is reachable through OptionsForm and desktop views, and it supplies the
 * save-options action and the options-file caption to the core.
 */
#include "settings/VESKOptionsForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "math/FellingDate.h"
#include "math/MathFunc.h"
#include "measure/MeasurementDevice.h"
#include "measure/MeasurementSeries.h"
#include "model/VESKHeaderForm.h"
#include "model/VESKTreeSpecies.h"
#include "settings/HeaderPattern.h"
#include "settings/LocaleFormat.h"
#include "settings/MultiLanguage.h"
#include "widgets/DesktopViews.h"
#include "widgets/FloatSpinEdit.h"
#include "widgets/GuiCommon.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

namespace {

// Set by the constructor and cleared by the destructor; holds nullptr while no options dialog
// exists.
TfrmVESKOptions*& instance() {
  static TfrmVESKOptions* form = nullptr;
  return form;
}

// TColor packs red in the low byte, green in the next and blue in the third. For example, 0xFF8000
// gives red 0x00, green 0x80 and blue 0xFF. fromQColor packs the same way and leaves the top byte
// 0.
QColor toQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor fromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// A 28×14 swatch, matching the combo's icon size. drawRect(0, 0, 27, 13) with a one-pixel pen
// covers 28×14 pixels, so the black frame lies on the pixmap's edge.
QIcon swatch(TColor c) {
  QPixmap pm(28, 14);
  pm.fill(toQColor(c));
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.drawRect(0, 0, 27, 13);
  return QIcon(pm);
}

QStringList commaItems(const std::string& text) {
  QStringList items;
  for (const auto& item : split_comma_text(text)) items << Q(item);
  return items;
}

// Accelerated, so holding an arrow speeds up stepping through wide ranges such as ±999999.
QSpinBox* spin(int lo, int hi, int step = 1) {
  auto* s = new QSpinBox;
  s->setRange(lo, hi);
  s->setSingleStep(step);
  s->setAccelerated(true);
  s->setMaximumWidth(120);
  return s;
}

QComboBox* combo(const QStringList& items) {
  auto* c = new QComboBox;
  c->addItems(items);
  return c;
}

// Labels carry a Tag so the translation walk can replace their text.
QLabel* label(const QString& text, int tag) {
  auto* l = new QLabel(text);
  SetTag(l, tag);
  return l;
}

template <class W>
W* tagged(W* w, int tag) {
  SetTag(w, tag);
  return w;
}

QGroupBox* group(const QString& title, int tag) { return tagged(new QGroupBox(title), tag); }

// Titles of the file dialogs in the current language (number = the dialog's Tag).
QString dialogTitle(int tag, const char* english) { return Q(Lookup(std::to_string(tag), english)); }

// The folder browser's text is a comma list whose first item is its title.
QString folderBrowserTitle() {
  // Lookup returns a comma list; its first item is the title. The default is a one-item quoted
  // list, so without language text the English title comes through, and an empty list also falls
  // back to it.
  std::vector<std::string> items = split_comma_text(Lookup("532", "\"Select working directory\""));
  return items.empty() ? QString("Select working directory") : Q(items[0]);
}

// Cells of the motor grids: digits only, up to `digits` of them.
class TDigitsDelegate : public QStyledItemDelegate {
 public:
  // One maximum digit count per column.
  TDigitsDelegate(const std::vector<int>& digits, QObject* parent)
      : QStyledItemDelegate(parent), digits_(digits) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      // Columns beyond the list reuse its last entry. With digits {5, 3}, column 1 gets the
      // pattern \d{0,3}. Zero digits are allowed, so a cell can be cleared.
      int n = digits_[static_cast<size_t>(std::min<int>(index.column(), static_cast<int>(digits_.size()) - 1))];
      edit->setValidator(new QRegularExpressionValidator(
          QRegularExpression(QString("\\d{0,%1}").arg(n)), edit));
    }
    return editor;
  }

 private:
  std::vector<int> digits_;
};

}  // namespace

// nullptr when no options dialog has been built.
TfrmVESKOptions* OptionsForm() { return instance(); }

// ---- Colour field ------------------------------------------------------------------------------

const std::vector<TColor>& TColorComboBox::FixedColors() {
  // The swatches offered before any custom colour, each a packed TColor used as the item's data.
  static const std::vector<TColor> colors = {
      0,       8421504,  10789024, 12632256, 16777215, 128,      255,      33023,
      10930928, 32768,   65280,    8421376,  12639424, 8388608,  16711680, 16776960,
      16773328, 32896,   65535,    14548991, 8388736,  16711935, 16761087};
  return colors;
}

// "Custom ..." is added last with no data. indexOf, Color and chosen all treat the final item as
// that entry, so it must stay last. activated fires only on user choice, not when SetColor changes
// the index.
TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent) {
  setIconSize(QSize(28, 14));
  for (TColor c : FixedColors()) addItem(swatch(c), "", c);
  addItem("Custom ...");
  setMinimumWidth(110);
  connect(this, &QComboBox::activated, this, [this](int index) { chosen(index); });
}

// Searches every item but the final "Custom ..." entry; returns -1 when the colour is not listed.
int TColorComboBox::indexOf(TColor color) const {
  for (int i = 0; i + 1 < count(); ++i)
    if (itemData(i).toInt() == color) return i;
  return -1;
}

TColor TColorComboBox::Color() const {
  int i = currentIndex();
  // When "Custom ..." or nothing is current, the last colour set or chosen is returned instead.
  return i >= 0 && i + 1 < count() ? itemData(i).toInt() : last_;
}

void TColorComboBox::SetColor(TColor color) {
  // Only 24 bits are kept.
  color &= 0xFFFFFF;
  int i = indexOf(color);
  // An unlisted colour is inserted just before "Custom ...". For example, with 23 fixed colours it
  // goes in at index 23 and "Custom ..." moves to 24, so the list grows by one entry per new
  // colour.
  if (i < 0) {
    i = count() - 1;
    insertItem(i, swatch(color), "", color);
  }
  setCurrentIndex(i);
  last_ = color;
}

void TColorComboBox::chosen(int index) {
  // Picking any real colour only records it.
  if (index != count() - 1) {
    last_ = Color();
    return;
  }
  QColorDialog dialog(toQColor(last_), this);
  dialog.setWindowTitle("Color");
  // The extra colours are offered as custom colours.
  int custom = 0;
  // The extra colours, those between the fixed ones and "Custom ...", seed QColorDialog's
  // application-wide custom slots, up to the number of slots there are.
  for (int i = static_cast<int>(FixedColors().size()); i + 1 < count() && custom < QColorDialog::customCount(); ++i)
    QColorDialog::setCustomColor(custom++, toQColor(itemData(i).toInt()));
  // Cancel re-selects the previous colour, so the combo never stays on "Custom ...".
  if (dialog.exec() == QDialog::Accepted && dialog.selectedColor().isValid())
    SetColor(fromQColor(dialog.selectedColor()));
  else
    SetColor(last_);
}

// ---- Font field --------------------------------------------------------------------------------

TFontPanel::TFontPanel(QWidget* parent) : QWidget(parent) {
  // The button shows the font's name and size in that font, with the colour combo beside it.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  button_ = new QPushButton(this);
  button_->setMinimumWidth(150);
  color_ = new TColorComboBox(this);
  row->addWidget(button_, 1);
  row->addWidget(color_);
  connect(button_, &QPushButton::clicked, this, [this] { choose(); });
  // A colour change repaints the button's text colour.
  connect(color_, &QComboBox::currentIndexChanged, this, [this] { show_(); });
}

TColor TFontPanel::FontColor() const { return color_->Color(); }

void TFontPanel::SetFont(const QString& name, int size, TColor color) {
  name_ = name;
  size_ = size;
  color_->SetColor(color);
  // Called explicitly because a name or size change alone does not change the combo's index.
  show_();
}

void TFontPanel::show_() {
  QFont f(name_);
  // For example, size 24 is drawn at 14 pt, while the caption still reads "…, 24".
  f.setPointSize(std::clamp(size_, 6, 14));  // the panel stays readable; the text gives the size
  button_->setFont(f);
  button_->setText(QString("%1, %2").arg(name_).arg(size_));
  QPalette pal = button_->palette();
  pal.setColor(QPalette::ButtonText, toQColor(color_->Color()));
  button_->setPalette(pal);
}

void TFontPanel::choose() {
  QFont current(name_);
  current.setPointSize(size_);
  bool ok = false;
  QFont chosen = QFontDialog::getFont(&ok, current, this, "Font");
  if (!ok) return;
  name_ = chosen.family();
  // pointSize() is -1 for a pixel-sized font; the old size is then kept.
  if (chosen.pointSize() > 0) size_ = chosen.pointSize();
  show_();
}

// ---- The dialog --------------------------------------------------------------------------------

template <class W>
W* TfrmVESKOptions::bind(W* widget, const char* section, const char* key) {
  // Each bound widget gets the object name "Section.Key". Read and Write are chosen at compile
  // time by widget type; for any other type they stay empty.
  const TOptionKey* k = FindOptionKey(section, key);
  Q_ASSERT(k);
  widget->setObjectName(QString("%1.%2").arg(section, key));
  TBinding b{k, widget, {}, {}};
  if constexpr (std::is_same_v<W, QCheckBox>) {
    b.Read = [widget] { return std::string(widget->isChecked() ? "1" : "0"); };
    // The value is stored as "1" or "0".
    b.Write = [widget](const std::string& v) { widget->setChecked(str_to_int_def(v) != 0); };
  } else if constexpr (std::is_same_v<W, QSpinBox>) {
    b.Read = [widget] { return std::to_string(widget->value()); };
    b.Write = [widget](const std::string& v) { widget->setValue(str_to_int_def(v)); };
  } else if constexpr (std::is_same_v<W, TColorComboBox>) {
    b.Read = [widget] { return std::to_string(widget->Color()); };
    b.Write = [widget](const std::string& v) { widget->SetColor(str_to_int_def(v)); };
  } else if constexpr (std::is_same_v<W, QComboBox>) {
    // A plain combo stores its index.
    b.Read = [widget] { return std::to_string(widget->currentIndex()); };
    b.Write = [widget](const std::string& v) {
      int i = str_to_int_def(v);
      // An index out of range selects the first item.
      widget->setCurrentIndex(i >= 0 && i < widget->count() ? i : 0);
    };
  } else if constexpr (std::is_same_v<W, QLineEdit>) {
    b.Read = [widget] { return S(widget->text()); };
    b.Write = [widget](const std::string& v) { widget->setText(Q(v)); };
  } else if constexpr (std::is_same_v<W, TFloatSpinEdit>) {
    // Floats use the locale's format in both directions.
    b.Read = [widget] { return FormatLocaleFloat(widget->Value()); };
    b.Write = [widget](const std::string& v) {
      // Text that does not parse leaves the field's value unchanged.
      if (auto d = ParseLocaleFloat(v)) widget->SetValue(*d);
    };
  }
  // The binding order fixes the order in which shown_ and Ok compare values.
  bindings_.push_back(std::move(b));
  return widget;
}

TfrmVESKOptions::TfrmVESKOptions(QWidget* parent, TfrmVESKHeader* headerEditor)
    : QDialog(parent), headerEditor_(headerEditor) {
  // Registers itself as the dialog that OptionsForm and the desktop views reach.
  instance() = this;
  setObjectName("frmVESKOptions");
  setWindowTitle("VESKWin - Options");
  // Tag 500 lets the translation walk rename the window title.
  SetTag(this, 500);
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  auto* file = tagged(bar->addMenu("File"), 501);
  QAction* load = MakeAction(this, "ActionLoadOptions", "Load options", "Load options", 502, QKeySequence("Ctrl+O"));
  QAction* save = MakeAction(this, "ActionSaveOptions", "Save options", "Save options", 503, QKeySequence("Ctrl+S"));
  file->addAction(load);
  file->addAction(save);
  // Added to the dialog as well as the menu, so Ctrl+O and Ctrl+S work in the dialog while the
  // menu is closed.
  addAction(load);
  addAction(save);
  connect(load, &QAction::triggered, this, [this] { LoadOptionsAction(); });
  connect(save, &QAction::triggered, this, [this] { SaveOptionsAction(); });
  layout->setMenuBar(bar);

  pages_ = new QTabWidget(this);
  layout->addWidget(pages_);
  // The build order sets the tab indexes that Prepare, pgMotor and the desktop view names depend
  // on.
  buildGeneralPage();
  buildMathGraphPage();
  buildFileFormatPage();
  buildGraphListPage();
  buildMeasurePage();
  buildMotorPage();

  auto* buttons = new QHBoxLayout;
  auto* ok = tagged(new QPushButton("&OK", this), 504);
  auto* cancel = tagged(new QPushButton("&Cancel", this), 505);
  ok->setObjectName("btnOK");
  cancel->setObjectName("btnCancel");
  ok->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Without a remembered options file the settings are stored through "Save options".
  SetSaveOptionsAction([this] { return SaveOptionsAction(); });
  // The window title follows the options file caption the core reports.
  SetOptionFileListener([this](const std::string& caption) { setWindowTitle(Q(caption)); });
  std::string remembered = RememberedOptionFile();
  // A remembered file is used only if it still exists.
  if (!remembered.empty() && file_exists(remembered)) {
    defaultOptionsFile_ = Q(remembered);
    setWindowTitle(Q(OptionsDialogCaption(remembered)));
  }
}

TfrmVESKOptions::~TfrmVESKOptions() {
  // Only the registered dialog clears the hooks, so an older dialog destroyed after a newer one
  // was built leaves the newer one connected.
  if (instance() == this) {
    instance() = nullptr;
    SetSaveOptionsAction(nullptr);
    SetOptionFileListener(nullptr);
  }
}

// The pages -------------------------------------------------------------------------------------

void TfrmVESKOptions::buildGeneralPage() {
  auto* page = tagged(new QWidget, 510);
  auto* grid = new QGridLayout(page);

  auto* folders = group("Folders", 511);
  auto* ff = new QGridLayout(folders);
  const std::pair<const char*, const char*> folderKeys[] = {
      {"Working folder:", "WorkingDirectory"}, {"Sample folder:", "SampleDirectory"},
      {"Reference folder:", "ReferenceDirectory"}};
  int row = 0;
  // One row per folder key; the labels get tags 512 to 514 in row order.
  for (auto [text, key] : folderKeys) {
    auto* edit = bind(new QLineEdit, "General", key);
    edit->setMinimumWidth(260);
    auto* browse = new QPushButton("...");
    browse->setFixedWidth(32);
    browse->setToolTip(folderBrowserTitle());
    // The edit pointer is captured, so the browse button fills its own row.
    connect(browse, &QPushButton::clicked, this, [this, edit] { chooseFolder(edit); });
    ff->addWidget(label(text, 512 + row), row, 0);
    ff->addWidget(edit, row, 1);
    ff->addWidget(browse, row, 2);
    ++row;
  }

  auto* margins = group("Print margins", 515);
  auto* mf = new QFormLayout(margins);
  const std::pair<const char*, const char*> marginKeys[] = {
      {"Top [mm]:", "BorderTop"}, {"Bottom [mm]:", "BorderBottom"}, {"Left [mm]:", "BorderLeft"},
      {"Right [mm]:", "BorderRight"}};
  int tag = 516;
  // Four margin rows with label tags 516 to 519, each limited to 0 to 500 mm.
  for (auto [text, key] : marginKeys) mf->addRow(label(text, tag++), bind(spin(0, 500), "Printer", key));

  auto* header = group("Header", 520);
  auto* hl = new QVBoxLayout(header);
  hl->addWidget(tagged(bind(new QCheckBox("Use standard species codes"), "Header", "UseStandardSpeciesCodes"), 521));
  hl->addWidget(tagged(bind(new QCheckBox("Use EU species codes"), "Header", "UseEUSpeciesCodes"), 522));
  hl->addWidget(tagged(bind(new QCheckBox("Keycode = Keynumber"), "Header", "LockCodeAndNumber"), 523));
  auto* loadPattern = tagged(new QPushButton("&Load header pattern"), 524);
  auto* savePattern = tagged(new QPushButton("&Save header pattern"), 525);
  auto* editPattern = tagged(new QPushButton("&Edit header pattern"), 526);
  loadPattern->setObjectName("btnLoadHeaderPattern");
  savePattern->setObjectName("btnSaveHeaderPattern");
  editPattern->setObjectName("btnEditHeaderPattern");
  for (QPushButton* b : {loadPattern, savePattern, editPattern}) hl->addWidget(b);
  connect(loadPattern, &QPushButton::clicked, this, [this] { LoadHeaderPatternAction(); });
  connect(savePattern, &QPushButton::clicked, this, [this] { SaveHeaderPatternAction(); });
  connect(editPattern, &QPushButton::clicked, this, [this] { EditHeaderPatternAction(); });

  auto* textResult = group("Text result", 530);
  auto* tl = new QFormLayout(textResult);
  auto* textFont = new TFontPanel;
  textFont->setObjectName("TextResult.Font");
  tl->addRow(label("Text", 531), textFont);
  // One panel stands for three keys. Each Write keeps the other two parts, so the keys can be
  // written in any order.
  bindings_.push_back({FindOptionKey("TextResult", "FontName"), textFont, [textFont] { return S(textFont->FontName()); },
                       [textFont](const std::string& v) { textFont->SetFont(Q(v), textFont->FontSize(), textFont->FontColor()); }});
  bindings_.push_back({FindOptionKey("TextResult", "FontSize"), textFont, [textFont] { return std::to_string(textFont->FontSize()); },
                       [textFont](const std::string& v) { textFont->SetFont(textFont->FontName(), str_to_int_def(v), textFont->FontColor()); }});
  bindings_.push_back({FindOptionKey("TextResult", "FontColor"), textFont, [textFont] { return std::to_string(textFont->FontColor()); },
                       [textFont](const std::string& v) { textFont->SetFont(textFont->FontName(), textFont->FontSize(), str_to_int_def(v)); }});

  // How much the steps of Edit > Undo may keep, all windows together.
  auto* undo = group("Undo", 533);
  auto* ul = new QFormLayout(undo);
  ul->addRow(label("Memory for undo [MB]:", 534), bind(spin(1, 65536), "General", "UndoMemory"));

  auto* lang = group("Language", 535);
  auto* ll = new QVBoxLayout(lang);
  language_ = new QComboBox;
  language_->setObjectName("General.Language");
  ll->addWidget(tagged(new QLabel("Language:"), 536));
  ll->addWidget(language_);
  ll->addWidget(tagged(new QLabel("Note: The language changes after"), 537));
  ll->addWidget(tagged(new QLabel("a restart of the VESKWin software"), 538));
  ll->addStretch();
  // One language name per line; empty lines are dropped.
  for (const QString& name : Q(LanguageNames()).split('\n', Qt::SkipEmptyParts)) language_->addItem(name);
  bindings_.push_back({FindOptionKey("General", "Language"), language_,
                       [this] { return std::to_string(language_->currentIndex() < 0 ? Preferences().General.Language
                                                                                      : language_->currentIndex()); },
                       [this](const std::string& v) {
                         // A value outside the list leaves the combo with no selection rather than
                         // a wrong language.
                         int i = str_to_int_def(v, -1);
                         language_->setCurrentIndex(i >= 0 && i < language_->count() ? i : -1);
                       }});

  auto* cross84 = new QHBoxLayout;
  cross84->addWidget(label("Cross-dating program command:", 539));
  cross84->addWidget(bind(new QLineEdit, "General", "Cross84Command"), 1);

  // Felling dates: the sapwood data set and distribution (the felling-date dialog's last
  // choice) and the credible mass of every interval.
  auto* felling = group("Felling dates", 1740);
  auto* fl = new QFormLayout(felling);
  fl->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  auto* sapwood = new QComboBox;
  sapwood->setObjectName("Felling.SapwoodModel");
  // Item data holds the data set's name, and the name, not the index, is what gets stored.
  for (const TSapwoodDataSet& d : SapwoodDataSets()) sapwood->addItem(Q(d.Name + " - " + d.Region), Q(d.Name));
  bindings_.push_back({FindOptionKey("Felling", "SapwoodModel"), sapwood,
                       [sapwood] { return S(sapwood->currentData().toString()); },
                       [sapwood](const std::string& v) {
                         const TSapwoodDataSet* d = FindSapwoodDataSet(v);
                         // An unknown name selects the default set, and a missing default selects
                         // the first item.
                         sapwood->setCurrentIndex(std::max(0, sapwood->findData(Q(d ? d->Name : kDefaultSapwoodDataSet))));
                       }});
  auto* density = new QComboBox;
  density->setObjectName("Felling.DensityFunction");
  // Items are added in enum order, so an item's index equals its TSapwoodDensity value.
  for (int32_t i = 0; i < kSapwoodDensityCount; ++i) density->addItem(SapwoodDensityName(static_cast<TSapwoodDensity>(i)));
  bindings_.push_back({FindOptionKey("Felling", "DensityFunction"), density, [density] { return S(density->currentText()); },
                       [density](const std::string& v) {
                         // An unparsable name falls back to the lognormal item.
                         density->setCurrentIndex(static_cast<int>(ParseSapwoodDensity(v).value_or(sdLognormal)));
                       }});
  auto* mass = bind(new TFloatSpinEdit, "Felling", "CredibleMass");
  // Credible mass ranges from 0.5 to 0.999, in steps of 0.01.
  mass->SetRange(0.5, 0.999);
  mass->SetIncrement(0.01);
  mass->setFixedWidth(80);
  fl->addRow(label("Sapwood data set:", 1741), sapwood);
  fl->addRow(label("Distribution:", 1742), density);
  fl->addRow(label("Credible mass:", 1743), mass);

  grid->addWidget(folders, 0, 0, 1, 2);
  grid->addWidget(margins, 1, 0);
  grid->addWidget(header, 1, 1);
  auto* left = new QVBoxLayout;
  left->addWidget(textResult);
  left->addWidget(undo);
  grid->addLayout(left, 2, 0);
  grid->addWidget(lang, 2, 1);
  grid->addWidget(felling, 3, 0, 1, 2);
  grid->addLayout(cross84, 4, 0, 1, 2);
  grid->setRowStretch(5, 1);
  pages_->addTab(page, "General");
}

void TfrmVESKOptions::buildMathGraphPage() {
  auto* page = tagged(new QWidget, 540);
  auto* grid = new QGridLayout(page);
  // Builds one axis box. Its controls take tags from tag + 1 to tag + 12, which gives 541 to 553
  // for the abscissa and 555 to 567 for the ordinate. Keys are the prefix plus a name, for example
  // "Abscissa" + "Size" gives "AbscissaSize".
  auto axisGroup = [this](TAxis& axis, const char* prefix, const QString& title, int tag) {
    auto* box = group(title, tag);
    auto* g = new QGridLayout(box);
    auto key = [prefix](const char* name) { return QByteArray(prefix) + name; };
    axis.fitted = tagged(new QRadioButton("Fitted range:"), tag + 1);
    axis.fixed = tagged(new QRadioButton("Fixed range:"), tag + 2);
    // The button group makes fitted and fixed exclusive, so checking one in Write clears the
    // other.
    auto* choice = new QButtonGroup(box);
    choice->addButton(axis.fitted, 0);
    choice->addButton(axis.fixed, 1);
    axis.fitted->setObjectName(QString("MathGraph.%1Range").arg(prefix));
    const TOptionKey* rangeKey = FindOptionKey("MathGraph", key("Range").toStdString());
    QRadioButton* fitted = axis.fitted;
    QRadioButton* fixed = axis.fixed;
    // "1" means fitted; any other value checks fixed.
    bindings_.push_back({rangeKey, fitted, [fitted] { return std::string(fitted->isChecked() ? "1" : "0"); },
                         [fitted, fixed](const std::string& v) {
                           (str_to_int_def(v) != 0 ? fitted : fixed)->setChecked(true);
                         }});
    axis.size = bind(spin(0, 100), "MathGraph", key("Size"));
    axis.fitTo = bind(combo({"Selected series", "All series"}), "MathGraph", key("FitTo"));
    SetTag(axis.fitTo, tag + 5);
    axis.autoFit = tagged(bind(new QCheckBox("Automatic series fit"), "MathGraph", key("AutoFit")), tag + 6);
    axis.low = bind(spin(-999999, 999999), "MathGraph", key("LimitLow"));
    axis.high = bind(spin(-999999, 999999), "MathGraph", key("LimitHigh"));
    // The delta label is not bound; updateEnabled fills it with high minus low.
    axis.delta = new QLabel;
    axis.centerTo = bind(combo({"None", "Selected series", "All series"}), "MathGraph", key("CenterTo"));
    SetTag(axis.centerTo, tag + 11);
    axis.autoShift = tagged(bind(new QCheckBox("Automatic series shift"), "MathGraph", key("AutoShift")), tag + 12);
    int r = 0;
    g->addWidget(axis.fitted, r++, 0, 1, 3);
    g->addWidget(label("Size [%]:", tag + 3), r, 1);
    g->addWidget(axis.size, r++, 2);
    g->addWidget(label("Fit to:", tag + 4), r, 1);
    g->addWidget(axis.fitTo, r++, 2);
    g->addWidget(axis.autoFit, r++, 1, 1, 2);
    g->addWidget(axis.fixed, r++, 0, 1, 3);
    g->addWidget(label("Limit low:", tag + 7), r, 1);
    g->addWidget(axis.low, r++, 2);
    g->addWidget(label("Limit high:", tag + 8), r, 1);
    g->addWidget(axis.high, r++, 2);
    g->addWidget(label("Delta:", tag + 9), r, 1);
    g->addWidget(axis.delta, r++, 2);
    g->addWidget(label("Center to:", tag + 10), r, 1);
    g->addWidget(axis.centerTo, r++, 2);
    g->addWidget(axis.autoShift, r++, 1, 1, 2);
    g->setColumnMinimumWidth(0, 16);
    // Every change that affects which fields apply, or the delta, calls updateEnabled.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(axis.fitted), static_cast<QAbstractButton*>(axis.fixed),
                               static_cast<QAbstractButton*>(axis.autoFit), static_cast<QAbstractButton*>(axis.autoShift)})
      connect(b, &QAbstractButton::toggled, this, [this] { updateEnabled(); });
    connect(axis.centerTo, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });
    connect(axis.low, &QSpinBox::valueChanged, this, [this] { updateEnabled(); });
    connect(axis.high, &QSpinBox::valueChanged, this, [this] { updateEnabled(); });
    // The layout is returned so the caller can append rows after the last one.
    return std::pair{box, g};
  };
  auto [abscissaBox, ag] = axisGroup(abscissa_, "Abscissa", "Abscissa (x-axis)", 541);
  auto [ordinateBox, og] = axisGroup(ordinate_, "Ordinate", "Ordinate (y-axis)", 555);
  (void)ag;
  // The ordinate box alone gets a Scale row below its existing rows.
  int r = og->rowCount();
  og->addWidget(label("Scale:", 569), r, 0, 1, 2);
  auto* scale = tagged(bind(combo({"linear", "logarithmic"}), "MathGraph", "OrdinateScale"), 570);
  og->addWidget(scale, r, 2);

  auto* graphs = group("Graphs", 575);
  auto* gg = new QGridLayout(graphs);
  const std::pair<const char*, const char*> colours[] = {
      {"Background color:", "BackgroundColor"}, {"Label color:", "LabelColor"},
      {"Axis color:", "AxisColor"},             {"Grid color:", "GridColor"},
      {"Default color:", "DefaultColor"},       {"Chrono color:", "ChronoColor"},
      {"Selection color:", "SelectionColor"},   {"Average color:", "AverageColor"},
      {"Mark area color:", "MarkAreaColor"},    {"Trend color:", "TrendColor"},
      {"Comment color:", "CommentColor"},       {"Earlywood color:", "EarlywoodColor"},
      {"Latewood color:", "LatewoodColor"}};
  // Thirteen colour rows take label tags 576 to 588; the size rows continue at 589 to 591 because
  // i keeps counting.
  int i = 0;
  for (auto [text, key] : colours) {
    gg->addWidget(label(text, 576 + i), i, 0);
    gg->addWidget(bind(new TColorComboBox, "MathGraph", key), i, 1);
    ++i;
  }
  const std::pair<const char*, const char*> sizes[] = {{"Standard line size:", "StandardLineSize"},
                                                        {"Chrono line size:", "ChronoLineSize"},
                                                        {"Average line size:", "AverageLineSize"}};
  for (auto [text, key] : sizes) {
    gg->addWidget(label(text, 576 + i), i, 0);
    gg->addWidget(bind(spin(1, 99999), "MathGraph", key), i, 1);
    ++i;
  }

  auto* font = group("Axis font", 595);
  auto* fl = new QVBoxLayout(font);
  auto* chartFont = new TFontPanel;
  chartFont->setObjectName("MathGraph.ChartFont");
  fl->addWidget(chartFont);
  // The same three-key pattern as the text font: each Write changes one part and keeps the other
  // two.
  bindings_.push_back({FindOptionKey("MathGraph", "ChartFontName"), chartFont, [chartFont] { return S(chartFont->FontName()); },
                       [chartFont](const std::string& v) { chartFont->SetFont(Q(v), chartFont->FontSize(), chartFont->FontColor()); }});
  bindings_.push_back({FindOptionKey("MathGraph", "ChartFontColor"), chartFont, [chartFont] { return std::to_string(chartFont->FontColor()); },
                       [chartFont](const std::string& v) { chartFont->SetFont(chartFont->FontName(), chartFont->FontSize(), str_to_int_def(v)); }});
  bindings_.push_back({FindOptionKey("MathGraph", "ChartFontSize"), chartFont, [chartFont] { return std::to_string(chartFont->FontSize()); },
                       [chartFont](const std::string& v) { chartFont->SetFont(chartFont->FontName(), str_to_int_def(v), chartFont->FontColor()); }});

  grid->addWidget(abscissaBox, 0, 0);
  grid->addWidget(ordinateBox, 0, 1);
  grid->addWidget(graphs, 0, 2, 2, 1);
  grid->addWidget(font, 1, 0, 1, 2);
  grid->setRowStretch(2, 1);
  pages_->addTab(page, "Math graph");
}

void TfrmVESKOptions::buildFileFormatPage() {
  auto* page = tagged(new QWidget, 600);
  auto* grid = new QGridLayout(page);
  // One list serves both the matrix and the Access combos, so they store the same index for the
  // same delimiter.
  const QStringList delimiters = {"Blank", "Tab", "Comma ,", "Semicolon ;", "Vertical line | (ANSI)",
                                  "Vertical line | (DOS)"};

  auto* heidelberg = group("Heidelberg", 601);
  auto* hl = new QVBoxLayout(heidelberg);
  hl->addWidget(tagged(bind(new QCheckBox("Save data as block (no comments and flags)"), "FileFormat", "HeidelbergAsBlock"), 602));
  hl->addWidget(tagged(bind(new QCheckBox("Save VESK-DOS compatible"), "FileFormat", "HeidelbergVESKDOSCompatible"), 603));

  auto* tucson = group("Tucson", 605);
  auto* tg = new QGridLayout(tucson);
  // Captures the grid layout by reference; a row is label, 0–100 spin, then the standard-width
  // note.
  auto widthRow = [&](int r, const char* text, int tag, const char* key, const char* note, int noteTag) {
    tg->addWidget(label(text, tag), r, 0);
    tg->addWidget(bind(spin(0, 100), "FileFormat", key), r, 1);
    tg->addWidget(label(note, noteTag), r, 2);
  };
  tg->addWidget(label("Tucson 100/1000", 606), 0, 0, 1, 3);
  widthRow(1, "Keycode column width:", 607, "Tucson100KeycodeWidth", "(Standard: 8)", 608);
  widthRow(2, "Date column width:", 609, "Tucson100DateWidth", "(Standard: 4)", 610);
  tg->addWidget(label("Tucson Chrono", 611), 3, 0, 1, 3);
  widthRow(4, "Keycode column width:", 612, "TucsonChronoKeycodeWidth", "(Standard: 6)", 613);
  widthRow(5, "Date column width:", 614, "TucsonChronoDateWidth", "(Standard: 4)", 615);

  auto* matrix = group("Matrix", 620);
  auto* ml = new QFormLayout(matrix);
  ml->addRow(label("Delimiter:", 621), tagged(bind(combo(delimiters), "FileFormat", "MatrixDelimiter"), 622));

  auto* catras = group("Catras", 625);
  auto* cl = new QFormLayout(catras);
  cl->addRow(label("Century:", 626), bind(spin(-999, 999), "FileFormat", "CatrasCentury"));

  auto* access = group("Access/Excel-DB", 630);
  auto* al = new QFormLayout(access);
  al->addRow(label("Delimiter:", 631), tagged(bind(combo(delimiters), "FileFormat", "AccessDelimiter"), 632));
  al->addRow(tagged(bind(new QCheckBox("Include column keys"), "FileFormat", "AccessIncludeKeys"), 633));
  al->addRow(tagged(bind(new QCheckBox("Split header and data in different files"), "FileFormat", "AccessSplitHeaderData"), 634));

  grid->addWidget(heidelberg, 0, 0);
  grid->addWidget(tucson, 1, 0, 2, 1);
  grid->addWidget(matrix, 0, 1);
  grid->addWidget(catras, 1, 1);
  grid->addWidget(access, 2, 1);
  grid->setRowStretch(3, 1);
  pages_->addTab(page, "File formats");
}

void TfrmVESKOptions::buildGraphListPage() {
  auto* page = tagged(new QWidget, 640);
  auto* grid = new QGridLayout(page);

  auto* general = group("General", 641);
  auto* g = new QGridLayout(general);
  fixedNumber_ = tagged(new QRadioButton("Fixed number of graphs"), 642);
  fixedHeight_ = tagged(new QRadioButton("Fixed height of graphs"), 643);
  auto* mode = new QButtonGroup(general);
  mode->addButton(fixedNumber_, 0);
  mode->addButton(fixedHeight_, 1);
  fixedNumber_->setObjectName("GraphList.GraphMode");
  // "1" means fixed height; any other value checks fixed number.
  bindings_.push_back({FindOptionKey("GraphList", "GraphMode"), fixedNumber_,
                       [this] { return std::string(fixedHeight_->isChecked() ? "1" : "0"); },
                       [this](const std::string& v) { (str_to_int_def(v) == 1 ? fixedHeight_ : fixedNumber_)->setChecked(true); }});
  graphsPerPage_ = bind(spin(1, 20), "GraphList", "GraphsPerPage");
  graphHeight_ = bind(spin(1, 100), "GraphList", "GraphHeight");
  fixedScale_ = tagged(bind(new QCheckBox("Use fixed graph scale"), "GraphList", "UseFixedGraphScale"), 646);
  scaleFactor_ = bind(new TFloatSpinEdit, "GraphList", "GraphScaleFactor");
  scaleFactor_->SetRange(0.05, 20);
  scaleFactor_->SetIncrement(0.1);
  centerGraph_ = tagged(bind(new QCheckBox("Center"), "GraphList", "CenterGraph"), 648);
  // Index 2, "none", disables the title and subtitle fields in updateEnabled.
  printTitle_ = tagged(bind(combo({"at first page", "at all pages", "none"}), "GraphList", "PrintTitle"), 650);
  title_ = bind(new QLineEdit, "GraphList", "Title");
  subtitle_ = bind(new QLineEdit, "GraphList", "Subtitle");
  int r = 0;
  g->addWidget(fixedNumber_, r, 0);
  g->addWidget(label("Number:", 644), r, 1);
  g->addWidget(graphsPerPage_, r++, 2);
  g->addWidget(fixedHeight_, r, 0);
  g->addWidget(label("Height [%]:", 645), r, 1);
  g->addWidget(graphHeight_, r++, 2);
  g->addWidget(fixedScale_, r, 0);
  g->addWidget(label("Scale factor:", 647), r, 1);
  g->addWidget(scaleFactor_, r++, 2);
  g->addWidget(centerGraph_, r++, 1, 1, 2);
  g->addWidget(label("Print title:", 649), r, 0);
  g->addWidget(printTitle_, r++, 1, 1, 2);
  g->addWidget(label("Title:", 651), r, 0);
  g->addWidget(title_, r++, 1, 1, 2);
  g->addWidget(label("Subtitle:", 652), r, 0);
  g->addWidget(subtitle_, r++, 1, 1, 2);
  g->addWidget(tagged(bind(new QCheckBox("Print one-line header"), "GraphList", "PrintOneLineHeader"), 653), r++, 0, 1, 3);
  g->addWidget(tagged(bind(new QCheckBox("Show grid"), "GraphList", "ShowGrid"), 654), r++, 0, 1, 3);
  g->addWidget(tagged(bind(new QCheckBox("View dating"), "GraphList", "ViewDating"), 655), r++, 0, 1, 3);
  g->addWidget(label("Abscissa label:", 656), r, 0);
  g->addWidget(bind(new QLineEdit, "GraphList", "AbscissaLabel"), r++, 1, 1, 2);
  g->addWidget(label("Ordinate label:", 657), r, 0);
  g->addWidget(bind(new QLineEdit, "GraphList", "OrdinateLabel"), r++, 1, 1, 2);
  const QStringList scaling = {"Automatic maximize", "Use math graph settings"};
  g->addWidget(label("Abscissa scaling:", 658), r, 0);
  g->addWidget(tagged(bind(combo(scaling), "GraphList", "Abscissa"), 659), r++, 1, 1, 2);
  g->addWidget(label("Ordinate scaling:", 660), r, 0);
  g->addWidget(tagged(bind(combo(scaling), "GraphList", "Ordinate"), 661), r++, 1, 1, 2);
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(fixedNumber_), static_cast<QAbstractButton*>(fixedHeight_),
                             static_cast<QAbstractButton*>(fixedScale_)})
    connect(b, &QAbstractButton::toggled, this, [this] { updateEnabled(); });
  connect(printTitle_, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });

  auto* fonts = group("Fonts && Colors", 665);
  auto* fg = new QGridLayout(fonts);
  struct FontKeys {
    const char* text;
    int tag;
    const char* prefix;
  };
  // The prefix plus "Name", "Color" or "Size" gives a font's three keys, for example
  // "TitleFontName".
  const FontKeys fontKeys[] = {{"Title", 666, "TitleFont"}, {"Subtitle", 667, "SubTitleFont"},
                               {"Axis", 668, "ChartFont"}, {"One line header", 669, "OneLineHeaderFont"}};
  r = 0;
  for (const auto& f : fontKeys) {
    auto* panel = new TFontPanel;
    panel->setObjectName(QString("GraphList.") + f.prefix);
    fg->addWidget(label(f.text, f.tag), r, 0);
    fg->addWidget(panel, r++, 1);
    std::string p = f.prefix;
    // One panel per font, bound to three keys like the other font panels.
    bindings_.push_back({FindOptionKey("GraphList", p + "Name"), panel, [panel] { return S(panel->FontName()); },
                         [panel](const std::string& v) { panel->SetFont(Q(v), panel->FontSize(), panel->FontColor()); }});
    bindings_.push_back({FindOptionKey("GraphList", p + "Color"), panel, [panel] { return std::to_string(panel->FontColor()); },
                         [panel](const std::string& v) { panel->SetFont(panel->FontName(), panel->FontSize(), str_to_int_def(v)); }});
    bindings_.push_back({FindOptionKey("GraphList", p + "Size"), panel, [panel] { return std::to_string(panel->FontSize()); },
                         [panel](const std::string& v) { panel->SetFont(panel->FontName(), str_to_int_def(v), panel->FontColor()); }});
  }
  const std::pair<const char*, const char*> colours[] = {{"Background color:", "BackgroundColor"},
                                                          {"Series color:", "SeriesColor"},
                                                          {"Grid color:", "GridColor"},
                                                          {"Axis color:", "AxisColor"}};
  // Colour label tags continue at 670 to 673.
  int tag = 670;
  for (auto [text, key] : colours) {
    fg->addWidget(label(text, tag++), r, 0);
    fg->addWidget(bind(new TColorComboBox, "GraphList", key), r++, 1);
  }
  fg->setRowStretch(r, 1);

  grid->addWidget(general, 0, 0);
  grid->addWidget(fonts, 0, 1);
  grid->setRowStretch(1, 1);
  pages_->addTab(page, "Graph list");
}

void TfrmVESKOptions::buildMeasurePage() {
  auto* page = tagged(new QWidget, 680);
  auto* grid = new QGridLayout(page);

  auto* measurement = group("Measurement", 681);
  auto* ml = new QFormLayout(measurement);
  QStringList units;
  // Four units; a unit's index in the combo is its number for LengthUnitName and LengthUnitFactor.
  for (int32_t i = 0; i < 4; ++i) units << Q(LengthUnitName(i));
  lengthUnit_ = bind(combo(units), "Measure", "LengthUnit");
  tableMovement_ = tagged(bind(combo({"right to left <<<", "left to right >>>"}), "Measure", "TableMovement"), 684);
  ml->addRow(label("Length unit:", 682), lengthUnit_);
  ml->addRow(label("Sample movement:", 683), tableMovement_);
  ml->addRow(label("Measuring direction:", 685),
             tagged(bind(combo({"pith to bark", "bark to pith"}), "Measure", "MeasurementDirection"), 686));
  ml->addRow(tagged(bind(new QCheckBox("Add first border automatically"), "Measure", "AutoAddFirstBorder"), 687));
  ml->addRow(tagged(bind(new QCheckBox("Set to last ring border/zero position when opening measure form"), "Measure", "AutoZero"), 688));
  ml->addRow(label("Rings per beep:", 689), bind(spin(1, 9999), "Measure", "RingsPerBeep"));
  ml->addRow(label("Rings per big beep:", 690), bind(spin(1, 9999), "Measure", "RingsPerBigBeep"));
  ml->addRow(label("Show header:", 691),
             tagged(bind(combo({"none", "before measurement", "after measurement", "before/after measurement"}),
                         "Measure", "ShowHeader"), 692));
  ml->addRow(tagged(bind(new QCheckBox("Show keyboard input box"), "Measure", "ShowKeyboardInput"), 693));

  auto* device = group("Measurement device", 695);
  auto* dl = new QFormLayout(device);
  counterType_ = bind(new QComboBox, "Measure", "CounterType");
  // The counter types come from the device model list, so the stored index follows that list's
  // order.
  counterType_->addItems(commaItems(DeviceModelListText()));
  measurePort_ = new QComboBox;
  measurePort_->setObjectName("Measure.COMPort");
  measurePort_->setMinimumWidth(220);
  // Read takes the port number from the shown text, falling back to the stored port. Write
  // rebuilds the whole list, with refresh set, so every load re-reads the ports.
  bindings_.push_back({FindOptionKey("Measure", "COMPort"), measurePort_,
                       [this] { return std::to_string(PortNumberFromText(S(measurePort_->currentText()), Preferences().Measure.COMPort)); },
                       [this](const std::string& v) { fillPorts(measurePort_, str_to_int_def(v), true); }});
  comSettings_ = new QLabel;
  comSettings_->setObjectName("lblCOMSettings");
  dl->addRow(label("Counter type:", 696), counterType_);
  dl->addRow(label("COM port:", 697), measurePort_);
  dl->addRow(label("COM settings:", 698), comSettings_);
  dl->addRow(tagged(bind(new QCheckBox("Use external switch"), "Measure", "UseExternalSwitch"), 699));
  dl->addRow(tagged(bind(new QCheckBox("Use PC mouse"), "Measure", "UsePCMouse"), 700));
  dl->addRow(tagged(bind(new QCheckBox("Change buttons"), "Measure", "ChangeButtons"), 701));
  connect(counterType_, &QComboBox::currentIndexChanged, this, [this] {
    updateEnabled();
    // The warning appears only on a user change, not while loadControls sets the stored type.
    if (!loading_)
      UserDialog().Warning("To prevent measurement errors use only the driver settings given by the manufacturer!\n"
                           "Otherwise the measurement values will be wrong!");
  });

  auto* graph = group("Graph", 705);
  auto* gl = new QFormLayout(graph);
  const QStringList ranges = {"fitted", "fixed"};
  measureAbscissaRange_ = tagged(bind(combo(ranges), "Measure", "AbscissaRange"), 708);
  measureOrdinateRange_ = tagged(bind(combo(ranges), "Measure", "OrdinateRange"), 714);
  measureAbscissaLow_ = bind(spin(-999999, 999999), "Measure", "AbscissaLimitLow");
  measureAbscissaHigh_ = bind(spin(-999999, 999999), "Measure", "AbscissaLimitHigh");
  measureOrdinateLow_ = bind(spin(0, 9999999), "Measure", "OrdinateLimitLow");
  measureOrdinateHigh_ = bind(spin(0, 9999999), "Measure", "OrdinateLimitHigh");
  // The unit of the two ordinate limits follows the length unit.
  ordinateLowLabel_ = new QLabel;
  ordinateHighLabel_ = new QLabel;
  // Puts the unit label in front of a limit field.
  auto unitRow = [](QLabel* unit, QSpinBox* field) {
    auto* row = new QHBoxLayout;
    row->addWidget(unit);
    row->addWidget(field, 1);
    return row;
  };
  gl->addRow(label("Measurement length [mm]:", 706), bind(spin(10, 1000, 10), "Measure", "MeasurementLength"));
  gl->addRow(label("Abscissa range (x-axis):", 707), measureAbscissaRange_);
  gl->addRow(label("Abscissa limit (low):", 709), measureAbscissaLow_);
  gl->addRow(label("Abscissa limit (high):", 710), measureAbscissaHigh_);
  gl->addRow(label("Ordinate scale (y-axis):", 711), tagged(bind(combo({"linear", "log"}), "Measure", "OrdinateScale"), 712));
  gl->addRow(label("Ordinate range (y-axis):", 713), measureOrdinateRange_);
  gl->addRow(label("Ordinate limit (low)", 715), unitRow(ordinateLowLabel_, measureOrdinateLow_));
  gl->addRow(label("Ordinate limit (high)", 716), unitRow(ordinateHighLabel_, measureOrdinateHigh_));
  gl->addRow(tagged(bind(new QCheckBox("Show earlywood/latewood borders"), "Measure", "ShowEarlyLatewood"), 717));
  gl->addRow(tagged(bind(new QCheckBox("Show cumulated graph"), "Measure", "ShowSum"), 718));
  gl->addRow(tagged(bind(new QCheckBox("Export/copy as metafile"), "Measure", "CopyAsMetafile"), 719));
  connect(measureAbscissaRange_, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });
  connect(measureOrdinateRange_, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });
  connect(lengthUnit_, &QComboBox::currentIndexChanged, this, [this] { updateMeasureUnit(true); });
  // The limits are kept in 1/1000 mm, so that switching units back and forth loses nothing.
  connect(measureOrdinateLow_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!loading_) keptOrdinateLow_ = Round(v / LengthUnitFactor(shownUnit_));
  });
  connect(measureOrdinateHigh_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!loading_) keptOrdinateHigh_ = Round(v / LengthUnitFactor(shownUnit_));
  });

  grid->addWidget(measurement, 0, 0);
  grid->addWidget(device, 1, 0);
  grid->addWidget(graph, 0, 1, 2, 1);
  grid->setRowStretch(2, 1);
  pages_->addTab(page, "Measure");
}

void TfrmVESKOptions::buildMotorPage() {
  auto* page = tagged(new QWidget, 720);
  auto* grid = new QGridLayout(page);

  auto* motor = group("Motor", 721);
  auto* ml = new QFormLayout(motor);
  motorPort_ = new QComboBox;
  motorPort_->setObjectName("Motor.COMPort");
  motorPort_->setMinimumWidth(220);
  // The same pattern as the measurement port, but Write does not refresh the port list.
  bindings_.push_back({FindOptionKey("Motor", "COMPort"), motorPort_,
                       [this] { return std::to_string(PortNumberFromText(S(motorPort_->currentText()), Preferences().Motor.COMPort)); },
                       [this](const std::string& v) { fillPorts(motorPort_, str_to_int_def(v), false); }});
  ml->addRow(tagged(bind(new QCheckBox("Use motor"), "Motor", "UseMotor"), 722));
  ml->addRow(label("Motor COM port:", 723), motorPort_);
  ml->addRow(tagged(bind(new QCheckBox("Alternate motor control (not recommended)"), "Motor", "AlternateControl"), 724));
  ml->addRow(tagged(bind(new QCheckBox("Use joystick"), "Motor", "UseJoystick"), 725));
  auto* calibrate = tagged(new QPushButton("Calibrate &joystick"), 726);
  // Only points to the desktop's settings; nothing is calibrated here.
  connect(calibrate, &QPushButton::clicked, this, [] {
    UserDialog().Information("The game controller settings are part of the desktop's system settings.\n"
                             "Please calibrate the joystick there.");
  });
  ml->addRow(calibrate);
  auto* stepUntil = new QHBoxLayout;
  stepUntil->addWidget(bind(spin(0, 99999), "Motor", "SingleStepUntil"));
  stepUntil->addWidget(new QLabel("ms"));
  ml->addRow(label("Single step until:", 727), stepUntil);
  auto* slowSpeed = new QHBoxLayout;
  slowSpeed->addWidget(bind(spin(0, 100), "Motor", "SlowSpeed"));
  slowSpeed->addWidget(new QLabel("%"));
  ml->addRow(label("Slow speed:", 728), slowSpeed);

  // Ten rows numbered 1 to 10; cell input is limited to the given digit counts.
  auto makeGrid = [this](const QStringList& headings, const std::vector<int>& digits, const char* name) {
    auto* t = new QTableWidget(10, headings.size());
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headings);
    QStringList rows;
    for (int i = 1; i <= 10; ++i) rows << QString::number(i);
    t->setVerticalHeaderLabels(rows);
    t->setItemDelegate(new TDigitsDelegate(digits, t));
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wide enough for every heading, whatever the layout around it wants.
    int width = t->fontMetrics().horizontalAdvance("100") + 16 + 2 * t->frameWidth();
    for (const QString& h : headings) width += t->fontMetrics().horizontalAdvance(h) + 24;
    t->setMinimumWidth(width);
    // Eleven rows high, the header plus ten data rows, since both scroll bars are off.
    t->setMinimumHeight(11 * (t->fontMetrics().height() + 6) + 2 * t->frameWidth());
    return t;
  };
  auto* standard = group("Standard motor control", 730);
  auto* sl = new QVBoxLayout(standard);
  // Time takes up to 5 digits and speed up to 3.
  standardGrid_ = tagged(makeGrid({"Time [ms]", "Speed [%]"}, {5, 3}, "gridStandardMotor"), 731);
  sl->addWidget(standardGrid_);
  auto* alternate = group("Alternate motor control", 735);
  auto* al = new QVBoxLayout(alternate);
  // Time up to 5 digits, step up to 6, speed up to 3.
  alternateGrid_ = tagged(makeGrid({"Time [ms]", "Step [µm]", "Speed [%]"}, {5, 6, 3}, "gridAlternateMotor"), 737);
  al->addWidget(alternateGrid_);
  auto* slowSteps = new QHBoxLayout;
  slowSteps->addWidget(label("Slow steps:", 736));
  slowSteps->addWidget(bind(spin(0, 99999), "Motor", "SlowSteps"));
  slowSteps->addWidget(new QLabel("µm"));
  slowSteps->addStretch();
  al->addLayout(slowSteps);

  grid->addWidget(motor, 0, 0);
  grid->addWidget(standard, 0, 1);
  grid->addWidget(alternate, 0, 2);
  grid->setRowStretch(1, 1);
  pages_->addTab(page, "KAVRON motor");
}

// Showing --------------------------------------------------------------------------------------

void TfrmVESKOptions::fillPorts(QComboBox* box, int32_t port, bool refresh) {
  // Replaces the items with the port list built for the given port and always selects the first
  // item.
  box->clear();
  box->addItems(commaItems(PortListText(port, "None", "Available:", refresh)));
  box->setCurrentIndex(0);
}

void TfrmVESKOptions::fillGrid(QTableWidget* grid, const std::string& params) {
  // Clears the cells first. Rows beyond 10 and fields beyond the grid's columns are dropped, and
  // each value is trimmed.
  grid->clearContents();
  auto rows = MotorParamRows(params);
  for (int r = 0; r < 10 && r < static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < grid->columnCount() && c < static_cast<int>(rows[static_cast<size_t>(r)].size()); ++c)
      grid->setItem(r, c, new QTableWidgetItem(Q(trim(rows[static_cast<size_t>(r)][static_cast<size_t>(c)]))));
}

void TfrmVESKOptions::loadControls() {
  // loading_ stops the counter-type warning and the kept ordinate limits from reacting while the
  // controls are written.
  loading_ = true;
  TPreferences& prefs = Preferences();
  for (const auto& b : bindings_) b.Write(OptionValueText(prefs, *b.Key));
  fillGrid(standardGrid_, prefs.Motor.StandardMotorParams);
  fillGrid(alternateGrid_, prefs.Motor.AlternateMotorParams);
  shownUnit_ = prefs.Measure.LengthUnit;
  // The kept limits are computed from the stored values and the stored unit, not from the rounded
  // numbers the spin boxes show.
  keptOrdinateLow_ = Round(prefs.Measure.OrdinateLimitLow / LengthUnitFactor(shownUnit_));
  keptOrdinateHigh_ = Round(prefs.Measure.OrdinateLimitHigh / LengthUnitFactor(shownUnit_));
  headerPattern_ = prefs.Header.HeaderPattern;
  counterChanged_ = false;
  tableMovementChanged_ = false;
  // false: the spin boxes already hold the stored values, so only the unit labels change.
  updateMeasureUnit(false);
  updateEnabled();
  loading_ = false;
  // Taken after loading_ is cleared and in binding order. Ok compares against it to tell which
  // one-off settings were left alone.
  shown_.clear();
  for (const auto& b : bindings_) shown_.push_back(b.Read());
}

void TfrmVESKOptions::updateMeasureUnit(bool convert) {
  // An empty unit combo (index -1) changes nothing.
  int unit = lengthUnit_->currentIndex();
  if (unit < 0) return;
  if (convert) {
    const bool wasLoading = loading_;
    // The valueChanged handlers would otherwise overwrite the kept values with rounded ones.
    loading_ = true;  // the kept values stay as they are
    measureOrdinateLow_->setValue(static_cast<int>(Round(keptOrdinateLow_ * LengthUnitFactor(unit))));
    measureOrdinateHigh_->setValue(static_cast<int>(Round(keptOrdinateHigh_ * LengthUnitFactor(unit))));
    loading_ = wasLoading;
  }
  shownUnit_ = unit;
  QString text = "[" + Q(LengthUnitName(unit)) + "]:";
  ordinateLowLabel_->setText(text);
  ordinateHighLabel_->setText(text);
}

void TfrmVESKOptions::updateEnabled() {
  for (TAxis* axis : {&abscissa_, &ordinate_}) {
    // Fitted enables size, fit-to and auto-fit; fixed enables the limits, delta and center-to.
    bool fitted = axis->fitted->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(axis->size), static_cast<QWidget*>(axis->fitTo),
                       static_cast<QWidget*>(axis->autoFit)})
      w->setEnabled(fitted);
    for (QWidget* w : {static_cast<QWidget*>(axis->low), static_cast<QWidget*>(axis->high),
                       static_cast<QWidget*>(axis->delta), static_cast<QWidget*>(axis->centerTo)})
      w->setEnabled(!fitted);
    // Auto-shift applies only to a fixed range whose center-to is not "None" (index 0).
    axis->autoShift->setEnabled(!fitted && axis->centerTo->currentIndex() > 0);
    // For example, low 10 and high 250 show a delta of 240.
    axis->delta->setText(QString::number(axis->high->value() - axis->low->value()));
  }
  graphsPerPage_->setEnabled(fixedNumber_->isChecked());
  graphHeight_->setEnabled(fixedHeight_->isChecked());
  title_->setEnabled(printTitle_->currentIndex() != 2);
  subtitle_->setEnabled(printTitle_->currentIndex() != 2);
  scaleFactor_->setEnabled(fixedScale_->isChecked());
  centerGraph_->setEnabled(fixedScale_->isChecked());
  // Index 1 is "fixed" in both measurement range combos.
  bool abscissaFixed = measureAbscissaRange_->currentIndex() == 1;
  bool ordinateFixed = measureOrdinateRange_->currentIndex() == 1;
  measureAbscissaLow_->setEnabled(abscissaFixed);
  measureAbscissaHigh_->setEnabled(abscissaFixed);
  measureOrdinateLow_->setEnabled(ordinateFixed);
  measureOrdinateHigh_->setEnabled(ordinateFixed);
  // Shows the serial settings for the selected counter type.
  comSettings_->setText(Q(SerialSettingsText(counterType_->currentIndex())));
}

void TfrmVESKOptions::Prepare(int page) {
  loadControls();
  // A page outside the tab range opens the first page.
  pages_->setCurrentIndex(page >= 0 && page < pages_->count() ? page : 0);
}

bool TfrmVESKOptions::Execute(int page) {
  // Modal; true only when Ok accepted the dialog.
  Prepare(page);
  return exec() == QDialog::Accepted;
}

void TfrmVESKOptions::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus goes to the open page, not to a control on another page.
  if (QWidget* w = pages_->currentWidget()) w->setFocus();
}

// OK ----------------------------------------------------------------------------------------------

bool TfrmVESKOptions::gridRows(QTableWidget* grid, const char* title,
                               std::vector<std::vector<std::string>>& rows) {
  // Every cell must be digits only; empty and missing cells are allowed and collected as empty
  // strings. At the first bad cell it opens the Motor page, selects the cell, reports it with a
  // 1-based row number and returns false, leaving rows partly filled.
  rows.clear();
  for (int r = 0; r < grid->rowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < grid->columnCount(); ++c) {
      QTableWidgetItem* item = grid->item(r, c);
      std::string v = item ? trim(S(item->text())) : std::string();
      for (char ch : v)
        if (ch < '0' || ch > '9') {
          pages_->setCurrentIndex(pgMotor);
          grid->setCurrentCell(r, c);
          UserDialog().Error(sformat("%s, row %d: \"%s\" is not a valid number.\nPlease enter digits only.",
                                     title, r + 1, v.c_str()));
          return false;
        }
      row.push_back(v);
    }
    rows.push_back(std::move(row));
  }
  return true;
}

bool TfrmVESKOptions::Ok() {
  std::vector<std::vector<std::string>> standardRows, alternateRows;
  // The grids are checked first, so a bad cell leaves the preferences and the dialog untouched.
  if (!gridRows(standardGrid_, "Standard motor control", standardRows) ||
      !gridRows(alternateGrid_, "Alternate motor control", alternateRows))
    return false;
  TPreferences& prefs = Preferences();
  // A counter change is either a new type or a port number that differs from the stored one.
  counterChanged_ = counterType_->currentIndex() != prefs.Measure.CounterType ||
                    PortNumberFromText(S(measurePort_->currentText()), prefs.Measure.COMPort) != prefs.Measure.COMPort;
  tableMovementChanged_ = tableMovement_->currentIndex() != prefs.Measure.TableMovement;
  // Everything is checked into a copy first: a refused value leaves the record as it was.
  TPreferences edited = prefs;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const auto& b = bindings_[i];
    const std::string value = b.Read();
    // A value given once for this run and left alone here stays one-off.
    const bool untouched = i < shown_.size() && value == shown_[i];
    if (IsOneOffSetting(b.Key->Section, b.Key->Key)) {
      if (untouched) continue;
      // An edited one-off setting becomes a normal setting and is stored.
      ForgetOneOffSetting(b.Key->Section, b.Key->Key);
    }
    std::string error;
    if (!SetOptionValue(edited, b.Key->Section, b.Key->Key, value, error)) {
      UserDialog().Error(error);
      // The first refused value stops everything. The copy is discarded and the dialog stays open.
      return false;
    }
  }
  edited.Motor.StandardMotorParams = MotorParamsText(standardRows);
  edited.Motor.AlternateMotorParams = MotorParamsText(alternateRows);
  // The grid rows are turned back into text and parsed again, so the motor record matches what was
  // typed.
  ParseMotorParams(edited.Motor);
  // The header pattern is the dialog's working copy; loading or editing it takes effect only here.
  edited.Header.HeaderPattern = headerPattern_;
  prefs = std::move(edited);
  // The species table follows the new species code choices.
  BuildSpeciesTable(prefs.Header.UseStandardSpeciesCodes, prefs.Header.UseEUSpeciesCodes);
  SaveCurrentOptions();
  accept();
  return true;
}

// Files ------------------------------------------------------------------------------------------

void TfrmVESKOptions::chooseFolder(QLineEdit* edit) {
  QString dir = QFileDialog::getExistingDirectory(this, folderBrowserTitle(), edit->text());
  // A cancelled browser returns an empty string, and the field keeps its text.
  if (!dir.isEmpty()) edit->setText(dir);
}

bool TfrmVESKOptions::LoadOptionsAction() {
  TFileDialogRequest request;
  request.Title = dialogTitle(506, "Load options");
  request.Filter = "VESKWin options (*.opt)|*.opt";
  request.FileName = defaultOptionsFile_;
  // Opens in the folder of the remembered options file, if there is one.
  request.Directory = defaultOptionsFile_.isEmpty() ? QString() : QFileInfo(defaultOptionsFile_).path();
  QStringList chosen = FileDialogs().OpenFiles(this, request, false);
  if (chosen.isEmpty()) return false;
  // A failed load changes nothing in the dialog.
  if (!LoadOptionsAndRemember(S(chosen.first()))) return false;
  defaultOptionsFile_ = Q(RememberedOptionFile());
  BuildSpeciesTable(Preferences().Header.UseStandardSpeciesCodes, Preferences().Header.UseEUSpeciesCodes);
  // The controls are reloaded from the new preferences, so edits not yet confirmed with OK are
  // replaced.
  loadControls();
  return true;
}

bool TfrmVESKOptions::SaveOptionsAction() {
  TFileDialogRequest request;
  request.Title = dialogTitle(507, "Save options");
  // Also run for other windows that store their choices while this dialog is hidden.
  QWidget* parent = isVisible() ? this : QApplication::activeWindow();
  request.Filter = "VESKWin options (*.opt)|*.opt";
  request.DefaultSuffix = "opt";
  request.FileName = defaultOptionsFile_;
  request.Directory = defaultOptionsFile_.isEmpty() ? QString() : QFileInfo(defaultOptionsFile_).path();
  QString chosen = FileDialogs().SaveFile(parent, request);
  if (chosen.isEmpty()) return false;
  if (!SaveOptionsAndRemember(S(chosen))) return false;
  defaultOptionsFile_ = Q(RememberedOptionFile());
  return true;
}

void TfrmVESKOptions::LoadHeaderPatternAction() {
  TFileDialogRequest request;
  request.Title = dialogTitle(508, "Load header pattern");
  request.Filter = "Heidelberg (*.fh)|*.fh";
  QStringList chosen = FileDialogs().OpenFiles(this, request, false);
  if (chosen.isEmpty()) return;
  // The file is read into the working copy only; the preferences change at OK.
  LoadHeaderPatternFile(S(chosen.first()), headerPattern_);
}

void TfrmVESKOptions::SaveHeaderPatternAction() {
  TFileDialogRequest request;
  request.Title = dialogTitle(509, "Save header pattern");
  request.Filter = "Heidelberg (*.fh)|*.fh";
  request.DefaultSuffix = "fh";
  QString chosen = FileDialogs().SaveFile(this, request);
  if (chosen.isEmpty()) return;
  if (!SaveHeaderPatternFile(S(chosen), headerPattern_)) UserDialog().Error("Error while saving header pattern to file!");
}

void TfrmVESKOptions::EditHeaderPatternAction() {
  TfrmVESKHeader* editor = headerEditor_;
  std::unique_ptr<TfrmVESKHeader> own;
  // Uses the shared header editor when one was given, otherwise a temporary one owned here.
  if (!editor) {
    own = std::make_unique<TfrmVESKHeader>(this);
    editor = own.get();
  }
  // The editor works on a copy, so Cancel leaves the pattern as it was.
  THeader header = headerPattern_;
  if (editor->Execute(header)) headerPattern_ = header;
}

// Desktop command line: `--show options` opens the dialog on its first page, `--show
// options-measure` and the like on one of the others.
namespace {

TOpenedView OpenOptionsView(int page) {
  TOpenedView opened;
  TfrmVESKOptions* form = OptionsForm();
  // The view reports an error instead of building a dialog.
  if (!form) {
    opened.error = "the options dialog does not exist";
    return opened;
  }
  form->Prepare(page);
  // Shown without exec, so the caller gets the window back at once.
  form->show();
  opened.window = form;
  opened.isDialog = true;
  return opened;
}

// Runs at static initialisation. The names follow the tab order, so "options-measure" opens page
// 4.
const bool registered = [] {
  const char* pages[] = {"general", "mathgraph", "fileformats", "graphlist", "measure", "motor"};
  RegisterDesktopView("options", [](IMainWindow&, const TDesktopRequest&) { return OpenOptionsView(0); });
  for (int i = 0; i < 6; ++i)
    RegisterDesktopView(QString("options-") + pages[i],
                        [i](IMainWindow&, const TDesktopRequest&) { return OpenOptionsView(i); });
  return true;
}();

}  // namespace

}  // namespace vesk::gui
