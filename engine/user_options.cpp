#include "engine/user_options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "engine/main_view.h"
#include "engine/network_ports.h"
#include "engine/options_file.h"
#include "engine/sent_history.h"

TUserOptions UserOptions{};
std::vector<bool TUserOptions::*> OptionsOnForRun;
std::uint32_t ScrollbackForRun = 0;
std::string TextLogForRun;

namespace {

constexpr std::array kSwitches{
    OptionSwitch{&TUserOptions::TimeStamps, "View/TimeStamps", "Time stamps", OptionMenu::Panes,
                 "--timestamps",
                 "start each packet with the time of its first byte and\n"
                 "the silence before it, for this run (a pane's menu keeps\n"
                 "it)"},
    OptionSwitch{&TUserOptions::HexView, "View/Hex", "Hex view", OptionMenu::Panes, "--hex",
                 "show packets as hex byte values and printable characters,\nfor this run"},
    OptionSwitch{&TUserOptions::AllPackets, "View/AllPackets", "Show every packet",
                 OptionMenu::Panes, "--all-packets",
                 "show every packet, never a byte count in its place, for\nthis run"},
    OptionSwitch{&TUserOptions::DeviceColours, "View/DeviceColours", "Device colours",
                 OptionMenu::Panes, "--ansi",
                 "colour received text as the device's colour sequences\n"
                 "say and hide every escape sequence, for this run"},
    OptionSwitch{&TUserOptions::Reconnect, "Reconnect", "Reconnect when the device returns",
                 OptionMenu::WindowAndPanes, "", ""},
    OptionSwitch{&TUserOptions::Escapes, "Send/Escapes", "Escapes: \\r \\n \\t \\e \\0 \\\\ \\xHH",
                 OptionMenu::EditLine, "--escapes",
                 "read \\r \\n \\t \\e \\0 \\\\ and \\xHH in a typed line as\n"
                 "their bytes, for this run"},
    OptionSwitch{&TUserOptions::HexInput, "Send/HexInput", "Hex input: 02 41 0D, no line end",
                 OptionMenu::EditLine, "--hex-input",
                 "read a typed line as hex byte pairs (\"02 41 0D\"), sent\n"
                 "with no line ending, for this run"},
};

// The options as the file holds them, which ones a flag overrides for this run, and whether a
// failed write was told already.
TUserOptions stored{};
std::vector<bool TUserOptions::*> overridden;
bool toldNotSaved = false;
bool scrollbackOverridden = false;
bool textLogOverridden = false;

// The keys of the options that are no switch.
constexpr const char* kScrollbackKey = "View/Scrollback";
constexpr const char* kFontSizeKey = "View/FontSize";
constexpr const char* kTextLogKey = "View/TextLog";

// A stored whole number from `least` to `most`, else `fallback`.
long long StoredNumber(const char* key, long long least, long long most, long long fallback) {
  const std::optional<std::string> text = UserOptionsFile().ReadText(key);
  if (!text || text->empty() || text->size() > 12 ||
      !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return fallback;
  }
  const long long number = std::stoll(*text);
  return number >= least && number <= most ? number : fallback;
}

int FontSizeWithin(int pixels) {
  return pixels <= 0 ? 0 : std::clamp(pixels, kSmallestFont, kLargestFont);
}

bool Overridden(bool TUserOptions::*option) {
  return std::find(overridden.begin(), overridden.end(), option) != overridden.end();
}

}  // namespace

std::span<const OptionSwitch> OptionSwitches() { return kSwitches; }

void ResetUserOptions() {
  UserOptions = TUserOptions{};
  stored = TUserOptions{};
  overridden.clear();
  OptionsOnForRun.clear();
  ScrollbackForRun = 0;
  TextLogForRun.clear();
  scrollbackOverridden = textLogOverridden = false;
  toldNotSaved = false;
  ResetSentHistory();
  ResetNetworkPorts();
}

void LoadUserOptions() {
  const OptionsFile& file = UserOptionsFile();
  const TUserOptions defaults{};
  for (const OptionSwitch& option : kSwitches) {
    UserOptions.*option.field = file.ReadFlag(option.key).value_or(defaults.*option.field);
  }
  UserOptions.Scrollback = static_cast<std::uint32_t>(
      StoredNumber(kScrollbackKey, kLeastScrollback, kMostScrollback, defaults.Scrollback));
  UserOptions.FontSize = static_cast<int>(StoredNumber(kFontSizeKey, 0, kLargestFont, 0));
  UserOptions.FontSize = FontSizeWithin(UserOptions.FontSize);
  UserOptions.TextLog = file.ReadText(kTextLogKey).value_or("");
  stored = UserOptions;
  overridden.clear();
  scrollbackOverridden = textLogOverridden = false;
  LoadSentHistory();
  LoadNetworkPorts();
}

bool SaveUserOptions() {
  OptionValues values;
  for (const OptionSwitch& option : kSwitches) {
    const bool value = Overridden(option.field) ? stored.*option.field : UserOptions.*option.field;
    values.flags.emplace_back(option.key, value);
    stored.*option.field = value;
  }
  if (!scrollbackOverridden) stored.Scrollback = UserOptions.Scrollback;
  if (!textLogOverridden) stored.TextLog = UserOptions.TextLog;
  stored.FontSize = UserOptions.FontSize;
  values.texts.emplace_back(kScrollbackKey, std::to_string(stored.Scrollback));
  values.texts.emplace_back(kFontSizeKey, std::to_string(stored.FontSize));
  values.texts.emplace_back(kTextLogKey, stored.TextLog);
  return UserOptionsFile().Write(values);
}

void ApplyOptionFlags() {
  for (bool TUserOptions::*option : OptionsOnForRun) {
    UserOptions.*option = true;
    if (!Overridden(option)) overridden.push_back(option);
  }
  if (ScrollbackForRun != 0) {
    UserOptions.Scrollback = ScrollbackForRun;
    scrollbackOverridden = true;
  }
  if (!TextLogForRun.empty()) {
    UserOptions.TextLog = TextLogForRun;
    textLogOverridden = true;
  }
}

void SetOption(bool TUserOptions::*option, bool value) {
  UserOptions.*option = value;
  std::erase(overridden, option);
  TellIfOptionsNotSaved(SaveUserOptions());
}

void SetFontSize(int pixels) {
  UserOptions.FontSize = FontSizeWithin(pixels);
  TellIfOptionsNotSaved(SaveUserOptions());
}

void SetTextLog(const std::string& file) {
  UserOptions.TextLog = file;
  textLogOverridden = false;
  TellIfOptionsNotSaved(SaveUserOptions());
}

void TellIfOptionsNotSaved(bool written) {
  if (written || toldNotSaved) return;
  toldNotSaved = true;
  View().ShowMessage("vovaredu cannot write its options file " + UserOptionsFile().Path() +
                     ".\nThe options and the sent lines are kept only until it closes.");
}
