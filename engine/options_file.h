#pragma once
// Where the user's own options are kept: a per-user file that the program hands the engine at
// start-up (the Terminal takes it). Keys are plain words ("Reconnect", "View/Hex"); a list's values
// are byte strings, kept byte for byte. The engine reads and writes it only through this.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Options stored with one write of the file; keys not named keep what the file holds.
struct OptionValues {
  std::vector<std::pair<std::string, bool>> flags;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, std::vector<std::string>>> lists;
};

class OptionsFile {
 public:
  virtual ~OptionsFile() = default;
  // Where the file is (it may not exist yet), to tell the user.
  virtual std::string Path() const = 0;
  // The value under `key`; nothing (an empty list) when the file or the key is missing or the
  // value unreadable.
  virtual std::optional<bool> ReadFlag(std::string_view key) const = 0;
  virtual std::optional<std::string> ReadText(std::string_view key) const = 0;
  virtual std::vector<std::string> ReadList(std::string_view key) const = 0;
  // Stores the values and writes the file (creating its folder). False when it could not be
  // written; the file on disk is then as it was.
  virtual bool Write(const OptionValues& values) = 0;
};
