// The per-user store: a small INI file that remembers, outside the options file, which options
// file the user works with ("Optionfile") and the version that last saved options
// ("LastVersion"). It lives in $XDG_CONFIG_HOME/VESKWin/VESKWin.ini (~/.config when the
// variable is unset), section "VESKWin".
#pragma once

#include <string>

namespace vesk {

// Full path of the store file.
std::string UserStoreFile();
// Puts the store into another folder (tests); an empty folder goes back to the usual place.
void SetUserStoreFolder(const std::string& folder);

// A value of the store; empty when it or the store is missing.
std::string ReadUserSetting(const std::string& key);
// Writes a value, creating the folder and the file as needed; false when that failed.
bool WriteUserSetting(const std::string& key, const std::string& value);

}  // namespace vesk
