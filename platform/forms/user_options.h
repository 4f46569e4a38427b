#pragma once
// The per-user options file: options that the settings record has no field for, kept in
// "vovaredu/options.conf" under the XDG configuration folder ($XDG_CONFIG_HOME, else
// ~/.config), read and written with Qt's settings class. Keys are plain words ("Reconnect",
// "View/Hex"); values of a list are byte strings, kept byte for byte.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace forms {

// Where the file is (it may not exist yet).
std::string UserOptionsPath();

// The value stored under `key`, or `fallback` when the file or the key is missing or unreadable.
bool ReadBoolOption(std::string_view key, bool fallback);
std::vector<std::string> ReadListOption(std::string_view key);

// Store `value` under `key` and write the file (creating its folder). True when the file was
// written; false when it could not be (the file on disk is then as it was).
bool WriteBoolOption(std::string_view key, bool value);
bool WriteListOption(std::string_view key, const std::vector<std::string>& values);

// Several options stored with one write of the file.
struct OptionValues {
  std::vector<std::pair<std::string, bool>> flags;
  std::vector<std::pair<std::string, std::vector<std::string>>> lists;
};
bool WriteOptions(const OptionValues& values);

}  // namespace forms
