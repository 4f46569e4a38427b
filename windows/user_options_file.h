/*
 * Adapts the forms library's options file to the engine's own interface by forwarding each call to
 * the one file object it holds.
 */
#pragma once
// The engine's options file: vovaredu/options.conf in the user's configuration folder.

#include "engine/options_file.h"
#include "platform/forms/options_file.h"

class UserOptionsFileOnDisk final : public OptionsFile {
 public:
  std::string Path() const override { return file_.Path(); }
  std::optional<bool> ReadFlag(std::string_view key) const override { return file_.ReadFlag(key); }
  std::optional<std::string> ReadText(std::string_view key) const override {
    return file_.ReadText(key);
  }
  std::vector<std::string> ReadList(std::string_view key) const override {
    return file_.ReadList(key);
  }
  // The three members are passed by position, so their order must match what the platform's Write
  // expects.
  bool Write(const OptionValues& values) override {
    return file_.Write({values.flags, values.texts, values.lists});
  }

 private:
  forms::TOptionsFile file_{"vovaredu", "options.conf"};
};
