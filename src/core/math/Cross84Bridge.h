// Hands selected samples and references to the external cross-dating console program and
// returns its output as a text result.
//
// The program reads a command stream on its standard input and writes CROSS84.TXT into its
// current folder. Every run gets a private temporary folder (owner-only rights) for the series
// files, the command file and the program's output, and the folder is removed afterwards.
// The program is started directly (no shell) with CROSS84.DAT on its standard input.
#pragma once

#include <string>
#include <vector>

#include "model/VESKDataTypes.h"

namespace vesk {

struct TCross84Setup {
  // Folder of the program (with or without trailing separator); empty: the folder of the
  // running executable.
  std::string ProgramDirectory;
  // Command that runs the program, split at blanks ("double quotes" group words); empty: the
  // program file CROSS84.EXE in ProgramDirectory. A command such as an emulator gets the
  // program file appended as its last argument unless it names it itself with {program}.
  std::string Command;
  // Folder the result file name is composed with (the working folder setting).
  std::string WorkingDirectory;
  // Where the private run folder is created; empty: the user's temporary folder.
  std::string TempDirectory;
  // Keep the run folder (for inspection and tests) instead of removing it.
  bool KeepFiles = false;
};

// Lines of one series file: location, key code, first year, the values, "COMMENT".
std::vector<std::string> Cross84SeriesLines(const TDataSet& ds);
// Lines of CROSS84.DAT for the given numbers of samples and references.
std::vector<std::string> Cross84CommandLines(int32_t samples, int32_t references);
// Program file and argument vector the setup runs.
std::vector<std::string> Cross84Argv(const TCross84Setup& setup);

// Runs the bridge. Returns true when the program left a result file, which then becomes
// result.Text1. `runFolder` receives the private folder used (empty when none was made).
bool RunCross84(const TDataStack* samples, const TIntegerArray& sampleIndices,
                const TDataStack* references, const TIntegerArray& referenceIndices,
                TOperationResult& result, const TCross84Setup& setup, std::string* runFolder = nullptr);

}  // namespace vesk
