// The series file formats: the registry and the file operations of a data stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/TextFile.h"
#include "model/VESKDataTypes.h"

namespace vesk {

// Reads every data set of a file into the stack; returns how many were added.
// Never throws; a file that cannot be read adds nothing.
using TFormatReader = int32_t (*)(const std::string& filename, PDataStack stack, int32_t format);
// Writes one data set. `headerOut` is the header file of the split table layout and the same
// writer as `out` otherwise; `first` is true for the first set written into a file;
// `filename` is the name of the file being written. False when the set could not be written.
using TFormatWriter = bool (*)(TTextWriter& out, TTextWriter& headerOut, const TDataSet& ds,
                               bool first, const std::string& filename, int32_t format);

struct TFileFormat {
  int32_t Number;
  const char* Name;        // shown in the dialogs
  const char* ShortName;   // used on the command line
  const char* Extension;   // default extension of saved files, "" for none
  const char* Patterns;    // comma-separated extension list of the dialog filter
  bool Load, SaveSeparate, SaveGrouped, Append;
  TFormatReader Reader;
  TFormatWriter Writer;    // null for the import-only formats and the matrix layouts
};

// The registry, in dialog order.
const std::vector<TFileFormat>& FileFormats();
const TFileFormat* FindFileFormat(int32_t number);
// Registry number from a number or a short name ("heidelberg", "5"); 0 when unknown.
int32_t ParseFormatArgument(const std::string& text);

// The four file-type lists of the open and save dialogs.
enum TFormatList { flLoad, flSaveSeparate, flSaveGrouped, flAppend };
bool FormatHas(const TFileFormat& format, TFormatList list);
// "Name (*.a;*.b)|*.a;*.b|..." for every format of the list, in registry order.
std::string FormatFilter(TFormatList list);
// Format number of the index-th entry (from 1) of a list; 0 when there is none.
int32_t FormatOfFilterIndex(TFormatList list, int32_t index);
// Default extension of saved files (without point); "" for none or an unknown number.
std::string DefaultExtension(int32_t format);
// Format whose default extension the file name carries (any case); 0 when none does.
int32_t FormatOfExtension(const std::string& filename);
// The name save grouped writes to: a name without extension (or ending in a bare point)
// gets the format's default extension.
std::string WithDefaultExtension(const std::string& filename, int32_t format);
// File name (without folder) a data set is saved under by save separate: the key code with
// every character that could leave or confuse the folder mapped to '_'.
std::string SafeFileNameOfKeycode(const std::string& keycode);
// The file(s) save separate writes a set to: directory/keycode.ext, or for the split table
// layout directory/keycode_DATA.ext and directory/keycode_HEADER.ext (the header file second).
std::vector<std::string> SeparateFileNames(const std::string& directory, const std::string& keycode,
                                           int32_t format);

// The format of a series file judged by its content: a format number, or 0 when no format's
// structure is unmistakable. The file name matters only where a format puts its own
// extension into the data (V-Format).
int32_t DetectFormat(const std::string& filename);
int32_t DetectFormatOfText(std::string_view bytes, const std::string& filename = "");
// The format a file is read in when the user asked for detection: the one its content
// shows, else the one its extension names, else Heidelberg.
int32_t DetectedOrDefaultFormat(const std::string& filename);
// The load dialogs offer detection first, then the load list of the registry: the filter
// text, and the format of the index-th entry (from 1); 0 stands for detection.
std::string LoadDialogFilter();
int32_t LoadDialogFormat(int32_t filterIndex);
// Loads each file in its DetectedOrDefaultFormat; the number of sets added. `empty`, when
// given, gets the files that yielded nothing.
int32_t LoadFilesDetecting(const std::vector<std::string>& filenames, PDataStack stack,
                           std::vector<std::string>* empty = nullptr);

// Loading: the reader of the format appends what it finds; each returns the number added.
int32_t LoadFile(const std::string& filename, PDataStack stack, int32_t format);
int32_t LoadFiles(const std::vector<std::string>& filenames, PDataStack stack, int32_t format);
int32_t LoadFilesReplacing(const std::vector<std::string>& filenames, PDataStack stack, int32_t format);
// The one message naming the files of a load that yielded no data set (and why, where the
// reason is plain: not found, a folder, not readable).
std::string NothingReadMessage(const std::vector<std::string>& files);

// Saving. `yesToAll` belongs to the caller and is shared by every overwrite prompt of one
// command. A data set qualifies when `selectedOnly` is false or it is selected; a written
// set loses its Changed flag once its file is safely on disk.
//
// All qualifying sets into one file; the stack's count when the file was written, else 0.
int32_t SaveGrouped(const std::string& filename, PDataStack stack, bool selectedOnly, int32_t format,
                    bool& yesToAll);
// The same into any writer (the command line's standard output); the number of sets written.
int32_t WriteGrouped(TTextWriter& out, TTextWriter& headerOut, PDataStack stack, bool selectedOnly,
                     int32_t format, const std::string& filename);
// One file per qualifying set, named after its key code, in `directory`; files written.
int32_t SaveSeparate(const std::string& directory, PDataStack stack, bool selectedOnly, int32_t format,
                     bool& yesToAll);
// Merge into an existing file: sets of the same key code are replaced, new ones appended.
// The number of sets the file holds afterwards; 0 when nothing was written.
int32_t AppendDataSet(const std::string& filename, PDataSet ds, bool selectedOnly, int32_t format);
int32_t AppendStack(const std::string& filename, PDataStack stack, bool selectedOnly, int32_t format);
// Writes changed sets back into the Heidelberg files they came from; the number written.
int32_t SaveBack(PDataStack stack, bool selectedOnly);
// One data set in a format into open writers; false when the format has no writer or the
// writer failed.
bool WriteDataSet(TTextWriter& out, TTextWriter& headerOut, const TDataSet& ds, bool first,
                  const std::string& filename, int32_t format);

// The refusal shown before saving a stack whose key codes are not unique; empty when they are.
std::string DuplicateKeycodeMessage(const TDataStack* stack);

// Clipboard exchange as Heidelberg text. Copying takes the selected sets, or `current` when
// none is selected (their changed flags stay as they are); pasting appends the sets of the text and
// returns how many. The text passes through a file in a private folder of this user.
std::string DataSetsToClipboardText(PDataStack stack, PDataSet current);
int32_t DataSetsFromClipboardText(const std::string& text, PDataStack stack);

}  // namespace vesk
