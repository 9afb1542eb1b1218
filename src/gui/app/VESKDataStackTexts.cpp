// The stack window's own texts in the current language: grid headings, caption and status bar.
#include "app/VESKDataStackForm.h"
#include "base/Text.h"
#include "settings/MultiLanguage.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

namespace {

// The English headings of the grid columns, comma-separated, quoted where a heading holds spaces;
// it is also the fallback that Lookup returns when the language has no text for the grid.
const char* const kHeadings =
    "\"\",Keycode,\"Data format\",Length,\"Date begin\",\"Date end\",Dated,\"Data type\",Pith,Sapwood,"
    "Waldkante,Bark,Species,Location,Project,Filename,Filepath";

// Looks the number up as a decimal string, with the English words standing in when the language
// lacks that key.
QString text(int key, const char* english) { return Q(Lookup(std::to_string(key), english)); }

}  // namespace

QStringList ColumnHeadings() {
  QStringList headings;
  for (const std::string& h : split_comma_text(Lookup(std::to_string(kStackGridTag), kHeadings))) headings << Q(h);
  // A language text with fewer headings keeps the English ones of the missing columns.
  const std::vector<std::string> english = split_comma_text(kHeadings);
  for (size_t c = static_cast<size_t>(headings.size()); c < english.size(); ++c) headings << Q(english[c]);
  return headings;
}

QString TranslatedCaption(const TDataStack* stack) {
  if (!stack) return {};
  struct TKind {
    int Key;
    const char* Word;
  };
  static const TKind kinds[] = {{161, "Working stack"}, {162, "Sample stack"}, {163, "Reference stack"},
                                {164, "Trend stack"},   {165, "Residual stack"}, {169, "Curve stack"},
                                {170, "Index stack"},   {171, "Standard stack"}};
  // The stack's own kind name wins over the name of its type. It is matched against the English
  // words and then shown in the language of its key: a "Sample stack" named "Data stack 1" gets
  // "Data stack 1 - " plus text 162.
  const std::string word = stack->KindName.empty() ? StackKindName(stack->StackType) : stack->KindName;
  for (const TKind& k : kinds)
    if (word == k.Word) return Q(stack->Name + " - ") + text(k.Key, k.Word);
  // A kind outside the table keeps the untranslated caption.
  return Q(StackCaption(stack));
}

QString StatusLine(int row, int count, const TDataSet* ds) {
  if (!ds) return {};
  // Row and count are printed as given, so row 3 of 10 reads "Dataset: 3/10" followed by keycode
  // and filename.
  return text(166, "Dataset:") + QString(" %1/%2  ").arg(row).arg(count) + text(167, "Keycode:") + Q(ds->Keycode) +
         "  " + text(168, "Filename:") + Q(ds->Filename);
}

}  // namespace vesk::gui
