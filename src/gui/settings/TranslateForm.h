// The language texts applied to windows: every element that carries a Tag takes the text of
// its number (and the hint of its number + "H", the items of its number or number + "V") from
// the current language; a grid finds its column headings, as a comma list, under its number. Any window may call TranslateForm when it is created; the main window
// translates itself and the windows it owns when it is first shown.
#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace vesk::gui {

// Installs the program's built-in "LANG" resources for the core's language list.
void InstallLanguageResources();

// Applies the current language to `root` and everything it owns. Elements with Tag 0 and keys
// without a text keep their texts. True when the current language has a text.
bool TranslateForm(QObject* root);

// Every translatable text below `root` (root included): its key ("12", "12H", "318V"), its
// current text (item lists as comma lists) and how to replace it. TranslateForm is this walk
// with Lookup; the tests use it to compare windows with the language texts.
using TTaggedTextVisitor =
    std::function<void(const QString& key, const QString& current, const std::function<void(const QString&)>& set)>;
void ForEachTaggedText(QObject* root, const TTaggedTextVisitor& visit);

}  // namespace vesk::gui
