#pragma once
// A per-user options file: "<folder>/<file name>" under the XDG configuration folder
// ($XDG_CONFIG_HOME, else ~/.config), read and written with Qt's settings class. The caller names
// the folder and the file. Keys are plain words ("Reconnect", "View/Hex"); values of a list are
// byte strings, kept byte for byte.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace forms {

// Several options stored with one write of the file.
struct OptionValues {
  std::vector<std::pair<std::string, bool>> flags;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, std::vector<std::string>>> lists;
};

class TOptionsFile {
 public:
  TOptionsFile(std::string folder, std::string fileName);

  // Where the file is (it may not exist yet); the configuration folder is looked up anew at
  // each call.
  std::string Path() const;

  // The value stored under `key`; nothing (an empty list) when the file or the key is missing
  // or the value unreadable.
  std::optional<bool> ReadFlag(std::string_view key) const;
  std::optional<std::string> ReadText(std::string_view key) const;
  std::vector<std::string> ReadList(std::string_view key) const;

  // Stores the values and writes the file (creating its folder); other keys keep what the file
  // holds. True when the file was written; false when it could not be (the file on disk is then
  // as it was).
  bool Write(const OptionValues& values) const;

 private:
  std::string folder_;
  std::string fileName_;
};

}  // namespace forms
