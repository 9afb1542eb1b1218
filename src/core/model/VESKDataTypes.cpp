/*
 * Free functions around data stacks and data sets: making and disposing them, removing sets from a
 * stack, searching and ordering a stack, and small helpers for captions, table cells, file paths
 * and overwrite prompts. Removal goes through one process-wide removed-set keeper: while one is
 * installed, ClearDataStack and RemoveDataSet hand each set they take to it instead of freeing it.
 * Sorting compares one chosen column and falls back to the key code; a locked stack is not sorted
 * but loses its sort state.
 */
#include "model/VESKDataTypes.h"

#include <algorithm>
#include <ostream>

#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

// One static empty string, so callers can return a reference to an empty text without a temporary.
const std::string& TValueText::Empty() {
  static const std::string empty;
  return empty;
}

std::ostream& operator<<(std::ostream& os, const TValueText& t) { return os << t.str(); }


PDataStack NewDataStack() { return new TDataStack(); }

// Makes the result stack only when the holder is empty; otherwise returns null and leaves the
// existing stack alone. The new stack gets Number -1.
PDataStack NewResultStack(TDataStackPtr& stack) {
  if (stack) return nullptr;
  stack = std::make_unique<TDataStack>();
  stack->Number = -1;
  return stack.get();
}

void DisposeDataStack(PDataStack stack) { delete stack; }

namespace {
// A function-local static, so the keeper exists on first use, whatever the order of static
// initialisation.
TRemovedSetKeeper& removed_set_keeper() {
  static TRemovedSetKeeper keeper;
  return keeper;
}
}  // namespace

// Installs the new keeper and returns the one it replaced; passing an empty function turns keeping
// off.
TRemovedSetKeeper SetRemovedSetKeeper(TRemovedSetKeeper keeper) {
  std::swap(removed_set_keeper(), keeper);
  return keeper;
}

void ClearDataStack(PDataStack stack) {
  if (!stack) return;
  if (!removed_set_keeper()) {
    stack->DataSets.Clear();
    return;
  }
  while (!stack->DataSets.empty()) removed_set_keeper()(stack->DataSets.Take(stack->DataSets.size() - 1));
}

void RemoveDataSet(PDataStack stack, int32_t index) {
  // A null stack or an index out of range does nothing.
  if (!stack || index < 0 || index >= stack->DataSets.Count()) return;
  if (removed_set_keeper())
    removed_set_keeper()(stack->DataSets.Take(static_cast<size_t>(index)));
  else
    stack->DataSets.Delete(static_cast<size_t>(index));
}

// False only for a null stack; an empty stack or one with no selected set gives true and no
// indices.
bool SelectedIndices(const TDataStack* stack, TIntegerArray& indices) {
  indices.clear();
  if (!stack) return false;
  for (size_t i = 0; i < stack->DataSets.size(); ++i)
    if (stack->DataSets[i]->Selected) indices.push_back(static_cast<int32_t>(i));
  return true;
}

bool FindDuplicateKeycode(const TDataStack* stack, bool selectedOnly, std::string& keycode) {
  keycode.clear();
  if (!stack) return false;
  const auto& sets = stack->DataSets;
  // Each pair is compared once, ignoring case; with selectedOnly both sets of a pair must be
  // selected. The first pair in stack order wins, and the key code reported is the earlier set's
  // spelling.
  for (size_t i = 0; i + 1 < sets.size(); ++i) {
    if (selectedOnly && !sets[i]->Selected) continue;
    for (size_t j = i + 1; j < sets.size(); ++j) {
      if (selectedOnly && !sets[j]->Selected) continue;
      if (iequals(sets[i]->Keycode, sets[j]->Keycode)) {
        keycode = sets[i]->Keycode;
        return true;
      }
    }
  }
  return false;
}

std::string TableCellText(const TTableResultValue& cell) {
  // A cell with a text shows it; otherwise its number is printed.
  return cell.Text ? *cell.Text : std::to_string(cell.Value);
}

std::string StackKindName(TDataStackType kind) {
  switch (kind) {
    case dsttSamples: return "Sample stack";
    case dsttReferences: return "Reference stack";
    default: return "Working stack";
  }
}

std::string StackCaption(const TDataStack* stack) {
  if (!stack) return {};
  return stack->Name + " - " + StackKindName(stack->StackType);
}

namespace {

int compare_int(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compare_text_key(const TDataSet& a, const TDataSet& b, const char* key) {
  return locale_compare(GetHeaderValue(a.Header, key), GetHeaderValue(b.Header, key));
}

// Negative, zero or positive as a comes before, ties with or comes after b. For dscSaved a changed
// set sorts after an unchanged one.
int compare_column(const TDataSet& a, const TDataSet& b, TVESKDataStackColumn column) {
  switch (column) {
    case dscSaved:
      if (a.Changed == b.Changed) return 0;
      return a.Changed ? 1 : -1;
    case dscDataFormat: return compare_int(a.DataFormat, b.DataFormat);
    case dscLength: return compare_int(HeaderLength(a.Header), HeaderLength(b.Header));
    case dscDateBegin: return compare_int(HeaderDateBegin(a.Header), HeaderDateBegin(b.Header));
    case dscDateEnd: return compare_int(HeaderDateEnd(a.Header), HeaderDateEnd(b.Header));
    case dscDated: return locale_compare(DatedState(a.Header), DatedState(b.Header));
    case dscPith: return compare_text_key(a, b, "Pith");
    case dscSapwood:
      return compare_int(GetHeaderInt(a.Header, "SapWoodRings"), GetHeaderInt(b.Header, "SapWoodRings"));
    case dscWaldkante: return compare_text_key(a, b, "WaldKante");
    case dscBark: return compare_text_key(a, b, "Bark");
    case dscSpeciesCode: return compare_text_key(a, b, "Species");
    case dscLocation: return compare_text_key(a, b, "Location");
    case dscProject: return compare_text_key(a, b, "Project");
    case dscFilename: return locale_compare(extract_file_name(a.Filename), extract_file_name(b.Filename));
    case dscFilepath: return locale_compare(extract_file_dir(a.Filename), extract_file_dir(b.Filename));
    case dscDataType: return compare_text_key(a, b, "DataType");
    default: return 0;  // dscKeycode and dscNone: the key code decides
  }
}

}  // namespace

int CompareDataSets(const TDataSet& a, const TDataSet& b, TVESKDataStackColumn column,
                    TVESKDataStackSorting direction) {
  // Ties fall back to the key code, and descending negates the whole result, key code included.
  int r = compare_column(a, b, column);
  if (r == 0) r = locale_compare(a.Keycode, b.Keycode);
  return direction == dssDescending ? -r : r;
}

void SortDataStack(PDataStack stack) {
  if (!stack) return;
  // A locked stack keeps its order and its sort state is cleared.
  if (stack->Locked > 0) {
    stack->Sorted = dssNone;
    stack->SortByColumn = dscNone;
    return;
  }
  // Sorting needs both a direction and a column; either one missing leaves the order as it is.
  if (stack->Sorted == dssNone || stack->SortByColumn == dscNone) return;
  const auto column = stack->SortByColumn;
  const auto direction = stack->Sorted;
  auto& items = stack->DataSets.Items();
  // stable_sort keeps sets that tie in both column and key code in their present order.
  std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
    return CompareDataSets(*a, *b, column, direction) < 0;
  });
}

// The template's file name, key code, format and header replace the defaults; its values and table
// are not copied, and the new set is selected and marked changed.
std::unique_ptr<TDataSet> MakeDataSet(const TDataSet* templateSet) {
  auto ds = std::make_unique<TDataSet>();
  ds->Selected = true;
  ds->Changed = true;
  SetKeyCode(ds.get(), "unknown");
  SetDataFormat(ds.get(), dstUnknown);
  if (templateSet) {
    ds->Filename = templateSet->Filename;
    ds->Keycode = templateSet->Keycode;
    ds->DataFormat = templateSet->DataFormat;
    ds->Header = templateSet->Header;
  }
  return ds;
}

PDataSet NewDataSet(PDataStack stack, const TDataSet* templateSet) {
  auto ds = MakeDataSet(templateSet);
  // With a stack, the stack takes ownership and the returned pointer points into it.
  if (stack) return stack->DataSets.Add(std::move(ds));
  return ds.release();  // the caller owns a set that belongs to no stack
}

// Clears file name, header, values and table but keeps key code and data format, and marks the set
// saved and selected.
void ResetDataSet(PDataSet ds) {
  if (!ds) return;
  ds->Selected = true;
  ds->Changed = false;
  ds->Filename.clear();
  ds->Header.clear();
  ds->Data.clear();
  ds->Table.clear();
}

void DisposeDataSet(PDataSet ds) { delete ds; }

bool ConfirmOverwrite(const std::string& filename, bool& yesToAll) {
  // No prompt when yes-to-all was given before or the file does not exist; answering YesToAll sets
  // the flag, so later calls that pass the same flag skip the prompt.
  if (yesToAll || !file_exists(filename)) return true;
  switch (UserDialog().YesNoYesToAll("Do you want to overwrite existing file\n" + filename + " ?")) {
    case TDialogAnswer::Yes: return true;
    case TDialogAnswer::YesToAll: yesToAll = true; return true;
    default: return false;
  }
}

// Example: ComposePath("data.fh", "/work", "x.fh") keeps the name, takes /work as the directory
// because the name has none, and returns /work with a trailing separator followed by data.fh.
std::string ComposePath(const std::string& filename, const std::string& defaultDir,
                        const std::string& defaultName) {
  std::string name = extract_file_name(filename);
  if (name.empty()) name = defaultName;
  std::string dir = extract_file_dir(filename);
  if (dir.empty()) dir = defaultDir;
  return include_trailing_separator(dir) + name;
}

}  // namespace vesk
