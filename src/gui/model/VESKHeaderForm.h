// The "Dataset header" dialog: every known header key as a field on its page, the species
// completion, a one-line preview and a free grid for the entries of other groups.
#pragma once

#include <QDialog>
#include <QMap>
#include <QStringList>

#include "model/VESKDataTypes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QTabWidget;
class QWidget;

namespace vesk::gui {

class TfrmVESKHeader : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVESKHeader(QWidget* parent = nullptr);

  // Shows the header modally; on OK writes the fields back and returns true, on Cancel leaves
  // the header as it was.
  bool Execute(THeader& header);

  // The steps of Execute, for callers that drive the dialog themselves.
  void LoadFields(const THeader& header);
  void WriteFields(THeader& header);

  // The one-line field of a key; `page` picks among fields that several pages show (in the
  // order Header, Location, Dates, Tree, Timber).
  QLineEdit* Field(const QString& key, int page = 0) const;
  QString FieldText(const QString& key) const;
  QComboBox* SpeciesPickList(int page) const { return speciesLists_.value(page); }
  QComboBox* TimberPickList() const { return timberList_; }
  QPlainTextEdit* MultiLine(const QString& key) const { return multi_.value(key); }
  QTableWidget* ImagesGrid() const { return images_; }
  QTableWidget* UserGrid() const { return user_; }
  QString PreviewText() const;
  QTabWidget* Pages() const { return pages_; }

  // Removes blank rows above the last, keeps one blank row at the end and, in the user grid,
  // fills the group column.
  void TidyGrid(QTableWidget* grid);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* addField(QWidget* page, int pageIndex, const QString& label, const QString& key,
                      const QStringList& values = {}, bool readOnly = false,
                      const QString& suffix = {});
  void buildPages();
  void copyToTwins(QLineEdit* source);
  void speciesCodeTyped(const QString& text);
  void speciesNameTyped(const QString& text);
  void speciesChosen(int row);
  void selectSpeciesRow(int row);
  void timberChosen(int row);
  void dateTyped(bool begin);
  void updatePreview();
  void fillPickLists();

  QTabWidget* pages_;
  QLabel* preview_;
  QMap<QString, QList<QLineEdit*>> fields_;  // in page order
  QMap<QString, QPlainTextEdit*> multi_;
  QList<QComboBox*> speciesLists_;
  QComboBox* timberList_ = nullptr;
  QTableWidget* images_ = nullptr;
  QTableWidget* user_ = nullptr;
  QLabel* chronoCount_ = nullptr;
  QPlainTextEdit* chronoMembers_ = nullptr;
  bool syncing_ = false;
};

}  // namespace vesk::gui
