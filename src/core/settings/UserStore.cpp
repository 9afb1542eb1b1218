/*
 * Keeps per-user values as keys of one ini section in a per-user folder. The folder is the
 * override if one is set; otherwise it is $XDG_CONFIG_HOME, then $HOME/.config, then the temporary
 * directory, with VESKWin/ appended. Every read and write opens the file again, so no state is
 * cached between calls.
 */
#include "settings/UserStore.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/TextFile.h"
#include "settings/IniFile.h"

namespace vesk {

namespace {

const char* const kProgramFolderName = "VESKWin";
const char* const kStoreSection = "VESKWin";

std::string& folder_override() {
  static std::string folder;
  return folder;
}

std::string store_folder() {
  if (!folder_override().empty()) return include_trailing_separator(folder_override());
  std::string base;
  // XDG_CONFIG_HOME is used only when it starts with '/'.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = include_trailing_separator(home) + ".config";
  } else {
    base = temp_directory();
  }
  return include_trailing_separator(base) + kProgramFolderName + "/";
}

}  // namespace

std::string UserStoreFile() { return store_folder() + "VESKWin.ini"; }

void SetUserStoreFolder(const std::string& folder) { folder_override() = folder; }

std::string ReadUserSetting(const std::string& key) {
  return TIniFile(UserStoreFile()).ReadString(kStoreSection, key, "");
}

bool WriteUserSetting(const std::string& key, const std::string& value) {
  std::error_code ec;
  std::filesystem::create_directories(store_folder(), ec);
  TIniFile store(UserStoreFile());
  // The default cannot equal a real value, so a missing key is written even when the value is
  // empty; equal values skip the rewrite.
  if (store.ReadString(kStoreSection, key, "\x01") == value) return true;
  store.WriteString(kStoreSection, key, value);
  return store.UpdateFile();
}

}  // namespace vesk
