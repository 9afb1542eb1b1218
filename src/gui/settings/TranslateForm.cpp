/*
 * Walks a Qt object tree and, for each object whose Tag is not 0, hands a visitor each of its
 * texts under a key built from the tag: the bare number for the main text, number + "H" for the
 * hint, number + "V" for a group's radio captions. Each text comes with a setter that writes a
 * replacement back. Lists such as combo items, radio captions and grid headings travel as one
 * comma list, built and split by the core's comma-text helpers. TranslateForm runs this walk with
 * Lookup, and TQtLanguageResources serves the built-in language files to the core once
 * InstallLanguageResources has run.
 */
#include "settings/TranslateForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include "base/Text.h"
#include "settings/MultiLanguage.h"
#include "widgets/GuiCommon.h"

namespace vesk::gui {

namespace {

// The language texts built into the program (languages.qrc), one file per resource name.
class TQtLanguageResources : public ILanguageResources {
 public:
  // Lists the file names under the ":/LANG" resource folder, in QDir's default order.
  std::vector<std::string> Names() const override {
    std::vector<std::string> names;
    for (const QString& name : QDir(":/LANG").entryList(QDir::Files)) names.push_back(name.toStdString());
    return names;
  }
  // A resource that cannot be opened gives nullopt, so the core can tell an unknown name from an
  // empty file.
  std::optional<std::string> Read(const std::string& name) const override {
    QFile file(":/LANG/" + QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().toStdString();
  }
};

// Goes through std::string so the list format is whatever join_comma_text writes, the same format
// the language texts use.
QString commaText(const QStringList& items) {
  std::vector<std::string> list;
  for (const QString& item : items) list.push_back(item.toStdString());
  return QString::fromStdString(join_comma_text(list));
}

QStringList commaItems(const QString& text) {
  QStringList items;
  for (const auto& item : split_comma_text(text.toStdString())) items << QString::fromStdString(item);
  return items;
}

// Only direct children with Tag 0 count as items. A radio button with its own tag is translated
// under its own key by the recursive walk, and would otherwise be renamed twice.
QList<QRadioButton*> radioItems(QGroupBox* box) {
  QList<QRadioButton*> items;
  for (QRadioButton* r : box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
    if (Tag(r) == 0) items << r;
  return items;
}

// The tab widget a page belongs to, or nullptr.
QTabWidget* tabOf(QWidget* page) {
  // A QTabWidget keeps its pages in an internal QStackedWidget, so a page's parent is the stack
  // and the tab widget is the stack's parent.
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

// The casts run from most to least specific. QMenu is tested before QWidget, and QToolButton
// before QAbstractButton, because a tool button is translated through its tooltip rather than its
// text.
void visitObject(QObject* object, const TTaggedTextVisitor& visit) {
  const int tag = Tag(object);
  if (tag != 0) {
    const QString key = QString::number(tag);
    const QString hint = key + "H";
    if (auto* action = qobject_cast<QAction*>(object)) {
      // The status tip is the action's hint. The tooltip gets the same text with '&' removed,
      // because a tooltip would show the accelerator marker literally.
      visit(key, action->text(), [action](const QString& t) { action->setText(t); });
      visit(hint, action->statusTip(), [action](const QString& t) {
        action->setStatusTip(t);
        action->setToolTip(QString(t).remove('&'));
      });
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
      visit(key, menu->title(), [menu](const QString& t) { menu->setTitle(t); });
      // A menu's hint is kept on its menuAction, the action that stands for the menu inside its
      // parent menu or bar.
      QAction* item = menu->menuAction();
      visit(hint, item->statusTip(), [item](const QString& t) { item->setStatusTip(t); });
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
      auto tip = [widget](const QString& t) { widget->setToolTip(t); };
      if (auto* toolButton = qobject_cast<QToolButton*>(widget)) {
        // A tool button has no caption to translate, so its main key carries the tooltip and no
        // "H" key is offered.
        visit(key, toolButton->toolTip(), tip);
      } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        visit(key, label->text(), [label](const QString& t) { label->setText(t); });
        visit(hint, label->toolTip(), tip);
      } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        visit(key, button->text(), [button](const QString& t) { button->setText(t); });
        visit(hint, button->toolTip(), tip);
      } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        visit(key, commaText(items), [combo](const QString& t) {
          QStringList now = commaItems(t);
          // Same number of items: rename in place, so that the choice and item data stay.
          if (now.size() == combo->count()) {
            for (int i = 0; i < now.size(); ++i) combo->setItemText(i, now[i]);
            return;
          }
          // A different item count means the list is rebuilt. The old index is kept if it still
          // exists, otherwise the first item is chosen, and any item data is lost.
          int current = combo->currentIndex();
          combo->clear();
          combo->addItems(now);
          combo->setCurrentIndex(current < combo->count() ? current : 0);
        });
        visit(hint, combo->toolTip(), tip);
      } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        visit(key, group->title(), [group](const QString& t) { group->setTitle(t); });
        QList<QRadioButton*> radios = radioItems(group);
        if (!radios.isEmpty()) {
          QStringList items;
          for (QRadioButton* r : radios) items << r->text();
          // Extra translated captions are ignored, and radios with no translated caption keep
          // their text.
          visit(key + "V", commaText(items), [radios](const QString& t) {
            QStringList now = commaItems(t);
            for (int i = 0; i < radios.size() && i < now.size(); ++i) radios[i]->setText(now[i]);
          });
        }
        visit(hint, group->toolTip(), tip);
      } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        // A grid's column headings as a comma list.
        QStringList headings;
        for (int c = 0; c < table->columnCount(); ++c)
          headings << (table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : QString());
        visit(key, commaText(headings), [table](const QString& t) {
          QStringList now = commaItems(t);
          // Headings beyond the column count are dropped; columns without a heading keep theirs.
          for (int c = 0; c < table->columnCount() && c < now.size(); ++c)
            table->setHorizontalHeaderItem(c, new QTableWidgetItem(now[c]));
        });
        visit(hint, table->toolTip(), tip);
      } else if (auto* bar = qobject_cast<QToolBar*>(widget)) {
        visit(key, bar->windowTitle(), [bar](const QString& t) { bar->setWindowTitle(t); });
        visit(hint, bar->toolTip(), tip);
      } else if (QTabWidget* tabs = tabOf(widget)) {
        int index = tabs->indexOf(widget);
        visit(key, tabs->tabText(index), [tabs, widget](const QString& t) {
          // The index is looked up again when the setter runs, because tabs may have moved since
          // the walk.
          int i = tabs->indexOf(widget);
          tabs->setTabText(i, t);
          tabs->setTabToolTip(i, QString(t).remove('&'));
        });
      } else if (widget->isWindow()) {
        visit(key, widget->windowTitle(), [widget](const QString& t) { widget->setWindowTitle(t); });
        visit(hint, widget->toolTip(), tip);
      }
    }
  }
  // Children are visited whatever the parent's tag, so untagged containers still pass tagged
  // descendants to the visitor.
  for (QObject* child : object->children()) visitObject(child, visit);
}

}  // namespace

void InstallLanguageResources() {
  // The static lives for the whole program, so the pointer handed to the core stays valid.
  static TQtLanguageResources resources;
  SetLanguageResources(&resources);
}

void ForEachTaggedText(QObject* root, const TTaggedTextVisitor& visit) {
  if (root) visitObject(root, visit);
}

bool TranslateForm(QObject* root) {
  // Without language text nothing is touched. Lookup receives the current text as its default, so
  // a key without a text returns that same text and the setter is skipped.
  if (!LanguageTextAvailable()) return false;
  ForEachTaggedText(root, [](const QString& key, const QString& current,
                             const std::function<void(const QString&)>& set) {
    QString text = QString::fromStdString(Lookup(key.toStdString(), current.toStdString()));
    if (text != current) set(text);
  });
  return true;
}

}  // namespace vesk::gui
