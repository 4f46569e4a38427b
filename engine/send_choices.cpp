/*
 * Moves the line ending and the macros between the user's options file and SendOptions, the
 * choices in force. A second copy, storedSendOptions_, holds what the file should contain, so a
 * line ending given for a single run is used without being written. LoadSendOptions fills both
 * copies and has to run before a setter, since each setter saves the whole set.
 */
#include "engine/send_options.h"

#include <algorithm>
#include <utility>

#include "engine/terminal.h"
#include "platform/rtl/int_text.h"

namespace {

constexpr const char* kLineEndKey = "Send/LineEnd";
// A macro is one row across three lists of the same length.
constexpr const char* kMacroNamesKey = "Macros/Names";
constexpr const char* kMacroTextsKey = "Macros/Texts";
constexpr const char* kMacroRepeatsKey = "Macros/RepeatMs";

// Text that is no number, zero or below gives 0, which means no repeat; "3" gives 10 and "250"
// stays 250. The sign is tested before the cast, which would turn -1 into a huge interval.
std::uint32_t RepeatFromText(const std::string& text) {
  std::int32_t value = 0;
  if (!rtl::TryStrToInt(text, value) || value <= 0) return 0;
  return std::max(static_cast<std::uint32_t>(value), kLeastRepeatMs);
}

}  // namespace

std::vector<TMacro> Terminal::ReadMacros() const {
  const OptionsFile& file = UserOptionsFile();
  const std::vector<std::string> names = file.ReadList(kMacroNamesKey);
  const std::vector<std::string> texts = file.ReadList(kMacroTextsKey);
  const std::vector<std::string> repeats = file.ReadList(kMacroRepeatsKey);
  std::vector<TMacro> macros;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The list of names decides how many macros there are: a missing text becomes empty, a missing
    // repeat 0, and surplus texts or repeats are dropped.
    macros.push_back({names[i], i < texts.size() ? texts[i] : std::string(),
                      i < repeats.size() ? RepeatFromText(repeats[i]) : 0});
  }
  return macros;
}

void Terminal::LoadSendOptions() {
  const std::optional<std::string> word = UserOptionsFile().ReadText(kLineEndKey);
  SendOptions.LineEnding =
      LineEndFromWord(word.value_or("settings")).value_or(LineEnd::FromSettings);
  SendOptions.Macros = ReadMacros();
  // Copied before the run's own line ending is applied, so this copy keeps the file's value.
  storedSendOptions_ = SendOptions;
  lineEndOverridden_ = ForRun.LineEnding.has_value();
  if (ForRun.LineEnding) SendOptions.LineEnding = *ForRun.LineEnding;
}

bool Terminal::SaveSendOptions() {
  // Saving macros during a run with its own line ending writes the stored ending back, not the
  // run's.
  if (!lineEndOverridden_) storedSendOptions_.LineEnding = SendOptions.LineEnding;
  storedSendOptions_.Macros = SendOptions.Macros;
  OptionValues values;
  values.texts.emplace_back(kLineEndKey, std::string(LineEndWord(storedSendOptions_.LineEnding)));
  std::vector<std::string> names, texts, repeats;
  for (const TMacro& macro : storedSendOptions_.Macros) {
    names.push_back(macro.Name);
    texts.push_back(macro.Text);
    repeats.push_back(std::to_string(macro.RepeatMs));
  }
  values.lists.emplace_back(kMacroNamesKey, std::move(names));
  values.lists.emplace_back(kMacroTextsKey, std::move(texts));
  values.lists.emplace_back(kMacroRepeatsKey, std::move(repeats));
  return UserOptionsFile().Write(values);
}

bool Terminal::SetLineEnding(LineEnd end) {
  SendOptions.LineEnding = end;
  // Cleared before the save, which would otherwise skip the new ending.
  lineEndOverridden_ = false;
  return SaveSendOptions();
}

bool Terminal::SetMacros(std::vector<TMacro> macros) {
  for (TMacro& macro : macros) {
    // 0 stays 0: raising it too would make a single send repeat.
    if (macro.RepeatMs > 0) macro.RepeatMs = std::max(macro.RepeatMs, kLeastRepeatMs);
  }
  SendOptions.Macros = std::move(macros);
  return SaveSendOptions();
}

TypedForm Terminal::TypedFormNow() const {
  // Hex wins when both switches are on.
  if (UserOptions.HexInput) return TypedForm::Hex;
  return UserOptions.Escapes ? TypedForm::Escapes : TypedForm::Plain;
}
