// The user's options as the terminal keeps them: read from the options file, set by the user's
// choices and the command line's flags, and written back.

#include <algorithm>
#include <optional>
#include <string>

#include "engine/terminal.h"
#include "engine/user_options.h"

namespace {

// The keys of the options that are no switch.
constexpr const char* kScrollbackKey = "View/Scrollback";
constexpr const char* kFontSizeKey = "View/FontSize";
constexpr const char* kTextLogKey = "View/TextLog";
constexpr const char* kSendFilesAsKey = "Transfer/SendFilesAs";
constexpr const char* kReceiveFolderKey = "Transfer/ReceiveFolder";

// Zero and below become 0, which stays apart from the real sizes; only positive values are clamped
// to the smallest and largest font.
int FontSizeWithin(int pixels) {
  return pixels <= 0 ? 0 : std::clamp(pixels, kSmallestFont, kLargestFont);
}

}  // namespace

// A stored whole number from `least` to `most`, else `fallback`.
long long Terminal::StoredNumber(const char* key, long long least, long long most,
                                 long long fallback) const {
  const std::optional<std::string> text = UserOptionsFile().ReadText(key);
  // Digits only, so a sign or a space gives the fallback; at most 12 of them, so std::stoll below
  // can neither overflow nor throw.
  if (!text || text->empty() || text->size() > 12 ||
      !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return fallback;
  }
  const long long number = std::stoll(*text);
  // A number out of range is replaced by the fallback, not moved to the nearest limit.
  return number >= least && number <= most ? number : fallback;
}

// overridden_ lists the switches that a flag turned on for this run; SaveUserOptions writes their
// stored values instead of the current ones.
bool Terminal::OverriddenForRun(bool TUserOptions::*option) const {
  return std::find(overridden_.begin(), overridden_.end(), option) != overridden_.end();
}

// Replaces the current options and drops all overrides, so ApplyOptionFlags has to run after it
// for the flags to count.
void Terminal::LoadUserOptions() {
  const OptionsFile& file = UserOptionsFile();
  const TUserOptions defaults{};
  for (const OptionSwitch& option : OptionSwitches()) {
    UserOptions.*option.field = file.ReadFlag(option.key).value_or(defaults.*option.field);
  }
  UserOptions.Scrollback = static_cast<std::uint32_t>(
      StoredNumber(kScrollbackKey, kLeastScrollback, kMostScrollback, defaults.Scrollback));
  // The range starts at 0 so that a size below kSmallestFont gets through and is raised by the
  // next line; one above kLargestFont becomes 0.
  UserOptions.FontSize = static_cast<int>(StoredNumber(kFontSizeKey, 0, kLargestFont, 0));
  UserOptions.FontSize = FontSizeWithin(UserOptions.FontSize);
  UserOptions.TextLog = file.ReadText(kTextLogKey).value_or("");
  UserOptions.SendFilesAs = FileSendingFromWord(file.ReadText(kSendFilesAsKey).value_or(""))
                                .value_or(defaults.SendFilesAs);
  UserOptions.ReceiveFolder = file.ReadText(kReceiveFolderKey).value_or("");
  // From here on storedOptions_ holds what the file is to keep, while UserOptions may differ from
  // it for this run.
  storedOptions_ = UserOptions;
  overridden_.clear();
  scrollbackOverridden_ = textLogOverridden_ = false;
  LoadSentHistory();
  LoadNetworkPorts();
  LoadDecoding();
}

// Gathers all values into one write. A switch stored as off but turned on by a flag is on in
// UserOptions, yet is written as off again, so the flag ends with the run. storedOptions_ is
// brought up to date before the write, whether or not that succeeds.
bool Terminal::SaveUserOptions() {
  OptionValues values;
  for (const OptionSwitch& option : OptionSwitches()) {
    const bool value =
        OverriddenForRun(option.field) ? storedOptions_.*option.field : UserOptions.*option.field;
    values.flags.emplace_back(option.key, value);
    storedOptions_.*option.field = value;
  }
  if (!scrollbackOverridden_) storedOptions_.Scrollback = UserOptions.Scrollback;
  if (!textLogOverridden_) storedOptions_.TextLog = UserOptions.TextLog;
  storedOptions_.FontSize = UserOptions.FontSize;
  values.texts.emplace_back(kScrollbackKey, std::to_string(storedOptions_.Scrollback));
  values.texts.emplace_back(kFontSizeKey, std::to_string(storedOptions_.FontSize));
  values.texts.emplace_back(kTextLogKey, storedOptions_.TextLog);
  storedOptions_.SendFilesAs = UserOptions.SendFilesAs;
  storedOptions_.ReceiveFolder = UserOptions.ReceiveFolder;
  values.texts.emplace_back(kSendFilesAsKey, std::string(FileSendingWord(UserOptions.SendFilesAs)));
  values.texts.emplace_back(kReceiveFolderKey, UserOptions.ReceiveFolder);
  return UserOptionsFile().Write(values);
}

// Flags can turn switches on but not off; a Scrollback of 0 or an empty text means that the flag
// was not given.
void Terminal::ApplyOptionFlags() {
  for (bool TUserOptions::*option : ForRun.OptionsOn) {
    UserOptions.*option = true;
    if (!OverriddenForRun(option)) overridden_.push_back(option);
  }
  if (ForRun.Scrollback != 0) {
    UserOptions.Scrollback = ForRun.Scrollback;
    scrollbackOverridden_ = true;
  }
  if (!ForRun.TextLog.empty()) {
    UserOptions.TextLog = ForRun.TextLog;
    textLogOverridden_ = true;
  }
  // The transfer's flags are kept, as the menu's choice is.
  if (ForRun.Transfer) UserOptions.SendFilesAs = *ForRun.Transfer;
  if (!ForRun.ReceiveFolder.empty()) UserOptions.ReceiveFolder = ForRun.ReceiveFolder;
  // Saved last, once the overrides above are marked, so that this write does not also store the
  // options meant for this run alone.
  if (ForRun.Transfer || !ForRun.ReceiveFolder.empty()) TellIfOptionsNotSaved(SaveUserOptions());
}

void Terminal::SetOption(bool TUserOptions::*option, bool value) {
  const bool changed = UserOptions.*option != value;
  UserOptions.*option = value;
  // A choice made by the user ends the override. This has to come before the save, which would
  // otherwise write the old stored value.
  std::erase(overridden_, option);
  TellIfOptionsNotSaved(SaveUserOptions());
  // What the panes hold is shown again in the new view.
  if (changed && (option == &TUserOptions::HexView || option == &TUserOptions::DeviceColours)) {
    RedrawPanes();
  }
}

void Terminal::SetFontSize(int pixels) {
  UserOptions.FontSize = FontSizeWithin(pixels);
  TellIfOptionsNotSaved(SaveUserOptions());
}

void Terminal::SetTextLog(const std::string& file) {
  UserOptions.TextLog = file;
  // Cleared before the save, so that the file chosen here is stored even when a flag had named
  // another for this run.
  textLogOverridden_ = false;
  TellIfOptionsNotSaved(SaveUserOptions());
}
