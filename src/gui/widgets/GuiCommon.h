// Small helpers shared by the windows.
#pragma once

#include <QAction>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>

class QMenu;
class QEvent;
class QWidget;

namespace vesk::gui {

// Every element the language texts translate carries its number as the property "Tag".
inline constexpr const char* kTagProperty = "Tag";

inline void SetTag(QObject* object, int tag) { object->setProperty(kTagProperty, tag); }
inline int Tag(const QObject* object) { return object->property(kTagProperty).toInt(); }

// An action with caption, hint and number; the hint shows in the status bar.
QAction* MakeAction(QObject* parent, const QString& objectName, const QString& caption,
                    const QString& hint, int tag, const QKeySequence& shortcut = {});

// Makes the action one of this window's: its shortcut acts while the window or one of its
// children has the focus, not in the other child windows of the frame.
QAction* AddWindowAction(QWidget* window, QAction* action);

// Child windows whose menus go into the main window's menu bar while they are active.
class IMergedMenus {
 public:
  virtual ~IMergedMenus() = default;
  virtual QList<QMenu*> MergedMenus() const = 0;
};

// Shows the hint of the control under the mouse in the main window's one-panel status bar;
// child windows hand their hints on with this. True when the event was a hint.
bool ForwardStatusTip(QWidget* child, QEvent* event);

// Makes a dialog at least as wide as its title needs in the title bar (with its buttons), so
// that the window manager does not cut the caption.
void FitTitle(QWidget* dialog);

// Tells the user that a function has no window in this version yet.
void NotAvailableYet(const QString& caption);

}  // namespace vesk::gui

class QToolBar;

namespace vesk::gui {

// The program's icon: a cut stem with its rings.
QIcon ProgramIcon();

// Makes the desktop's icon theme, with Breeze as the fallback, the source of standard icons.
void SetUpIconTheme();
// The picture of an action, by its object name: the icon theme's for standard commands, the
// program's own for its own commands; a null icon when there is none.
QIcon ActionIcon(const QString& objectName);
// Small pictures for the tool buttons, chosen by the action's object name.
void ApplyToolIcons(QToolBar* toolBar);

}  // namespace vesk::gui
