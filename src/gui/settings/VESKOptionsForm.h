// The options dialog: every setting of the record on six pages, loading and saving options
// files, and the header pattern of new measurements. Created once by the main window; shown
// modally from the main window and the measuring window.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "settings/VESKOptions.h"

class QLabel;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QButtonGroup;
class QRadioButton;
class QCheckBox;
class QLineEdit;

namespace vesk::gui {

class TFloatSpinEdit;
class TfrmVESKHeader;

// A colour field: the fixed colours as swatches, the extra colours, and "Custom ..." that opens
// the system colour dialog.
class TColorComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TColorComboBox(QWidget* parent = nullptr);
  TColor Color() const;
  // Selects the colour; one that is not in the list becomes an extra swatch.
  void SetColor(TColor color);
  static const std::vector<TColor>& FixedColors();

 private:
  int indexOf(TColor color) const;
  void chosen(int index);
  TColor last_ = 0;
};

// A font field: a button showing the font (name and size) that opens the font dialog, and the
// font's colour.
class TFontPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TFontPanel(QWidget* parent = nullptr);
  QString FontName() const { return name_; }
  int FontSize() const { return size_; }
  TColor FontColor() const;
  void SetFont(const QString& name, int size, TColor color);
  QPushButton* Button() const { return button_; }
  TColorComboBox* ColorBox() const { return color_; }

 private:
  void choose();
  void show_();
  QPushButton* button_;
  TColorComboBox* color_;
  QString name_;
  int size_ = 8;
};

class TfrmVESKOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVESKOptions(QWidget* parent = nullptr, TfrmVESKHeader* headerEditor = nullptr);
  ~TfrmVESKOptions() override;

  // Page indexes of Execute.
  enum { pgGeneral = 0, pgMathGraph = 1, pgFileFormats = 2, pgGraphList = 3, pgMeasure = 4, pgMotor = 5 };
  // Modal on `page` (5: "Measure"); true when closed with OK.
  bool Execute(int page = pgGeneral);
  // Sets every control from the record and opens on `page`, without showing (Execute's first
  // step; the desktop command line and the tests show the dialog themselves).
  void Prepare(int page);

  // OK: the controls into the record, the options saved; false (nothing stored) when a value is
  // refused.
  bool Ok();
  // "Load options" / "Save options": the file dialogs, then the options file.
  bool LoadOptionsAction();
  bool SaveOptionsAction();
  void LoadHeaderPatternAction();
  void SaveHeaderPatternAction();
  void EditHeaderPatternAction();

  // Set on OK for the measuring window: the counter model or its port changed; the sample
  // movement changed.
  bool CounterChanged() const { return counterChanged_; }
  bool TableMovementChanged() const { return tableMovementChanged_; }

  // One control bound to one key of the options file: its value as the options file writes it.
  struct TBinding {
    const TOptionKey* Key;
    QWidget* Widget;
    std::function<std::string()> Read;
    std::function<void(const std::string&)> Write;
  };
  const std::vector<TBinding>& Bindings() const { return bindings_; }
  const std::vector<std::string>& WorkingHeaderPattern() const { return headerPattern_; }
  QTabWidget* Pages() const { return pages_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildGeneralPage();
  void buildMathGraphPage();
  void buildFileFormatPage();
  void buildGraphListPage();
  void buildMeasurePage();
  void buildMotorPage();
  void loadControls();
  void updateEnabled();
  void updateMeasureUnit(bool convert);
  void fillPorts(QComboBox* box, int32_t port, bool refresh);
  void chooseFolder(QLineEdit* edit);
  bool gridRows(QTableWidget* grid, const char* title, std::vector<std::vector<std::string>>& rows);
  void fillGrid(QTableWidget* grid, const std::string& params);

  template <class W>
  W* bind(W* widget, const char* section, const char* key);

  std::vector<TBinding> bindings_;
  // What each control showed when the dialog opened: a control that still shows it was not
  // changed by the user (a value given once on the command line then stays one-off).
  std::vector<std::string> shown_;
  QTabWidget* pages_ = nullptr;
  TfrmVESKHeader* headerEditor_ = nullptr;
  std::vector<std::string> headerPattern_;
  QString defaultOptionsFile_;
  bool counterChanged_ = false;
  bool tableMovementChanged_ = false;
  bool loading_ = false;

  // Controls with rules of their own.
  struct TAxis {
    QRadioButton* fitted;
    QRadioButton* fixed;
    QSpinBox* size;
    QComboBox* fitTo;
    QCheckBox* autoFit;
    QSpinBox* low;
    QSpinBox* high;
    QLabel* delta;
    QComboBox* centerTo;
    QCheckBox* autoShift;
  };
  TAxis abscissa_{}, ordinate_{};
  QRadioButton* fixedNumber_ = nullptr;
  QRadioButton* fixedHeight_ = nullptr;
  QSpinBox* graphsPerPage_ = nullptr;
  QSpinBox* graphHeight_ = nullptr;
  QComboBox* printTitle_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLineEdit* subtitle_ = nullptr;
  QCheckBox* fixedScale_ = nullptr;
  TFloatSpinEdit* scaleFactor_ = nullptr;
  QCheckBox* centerGraph_ = nullptr;
  QComboBox* lengthUnit_ = nullptr;
  QComboBox* tableMovement_ = nullptr;
  QComboBox* counterType_ = nullptr;
  QComboBox* measurePort_ = nullptr;
  QComboBox* motorPort_ = nullptr;
  QLabel* comSettings_ = nullptr;
  QComboBox* measureAbscissaRange_ = nullptr;
  QComboBox* measureOrdinateRange_ = nullptr;
  QSpinBox* measureAbscissaLow_ = nullptr;
  QSpinBox* measureAbscissaHigh_ = nullptr;
  QSpinBox* measureOrdinateLow_ = nullptr;
  QSpinBox* measureOrdinateHigh_ = nullptr;
  QLabel* ordinateLowLabel_ = nullptr;
  QLabel* ordinateHighLabel_ = nullptr;
  int shownUnit_ = 1;
  int64_t keptOrdinateLow_ = 0;   // 1/1000 mm
  int64_t keptOrdinateHigh_ = 0;  // 1/1000 mm
  QTableWidget* standardGrid_ = nullptr;
  QTableWidget* alternateGrid_ = nullptr;
  QComboBox* language_ = nullptr;
};

// The options dialog of the run (created by the main window); nullptr before.
TfrmVESKOptions* OptionsForm();

}  // namespace vesk::gui
