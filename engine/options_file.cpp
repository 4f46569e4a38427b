/*
 * Gives the engine one options file through a pointer that is never null: until one is set, or
 * after null is passed, reads give nothing and writes return false.
 */
#include "engine/options_file.h"

namespace {

// Before the program names the file: reads find nothing, writes fail.
class NoOptionsFile final : public OptionsFile {
 public:
  std::string Path() const override { return "(no options file)"; }
  std::optional<bool> ReadFlag(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> ReadText(std::string_view) const override { return std::nullopt; }
  std::vector<std::string> ReadList(std::string_view) const override { return {}; }
  bool Write(const OptionValues&) override { return false; }
};

NoOptionsFile none;
OptionsFile* used = &none;

}  // namespace

// The file is not owned: it must outlive its use here, or be replaced first.
void UseOptionsFile(OptionsFile* file) { used = file != nullptr ? file : &none; }

OptionsFile& UserOptionsFile() { return *used; }
