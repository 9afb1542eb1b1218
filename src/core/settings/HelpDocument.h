// Opening the program's documents (the manual) with the system's default viewer.
#pragma once

#include <string>

namespace vesk {

// Opens ProgramFolder() + name with the default viewer for its type. Failures are shown
// through UserDialog(): a missing document, no viewer for the type, any other failure.
// True when the viewer was started.
bool OpenHelpDocument(const std::string& name);

// The program that opens a document given as its only argument; "xdg-open" unless changed
// (tests). It is run directly, never through a shell.
void SetHelpViewerCommand(const std::string& program);

}  // namespace vesk
