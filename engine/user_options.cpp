#include "engine/user_options.h"

#include <algorithm>
#include <array>

#include "engine/main_view.h"
#include "engine/network_ports.h"
#include "engine/options_file.h"
#include "engine/sent_history.h"

TUserOptions UserOptions{};
std::vector<bool TUserOptions::*> OptionsOnForRun;

namespace {

constexpr std::array kSwitches{
    OptionSwitch{&TUserOptions::TimeStamps, "View/TimeStamps", "Time stamps", OptionMenu::Panes,
                 "--timestamps",
                 "start each packet with the time of its first byte and the\n"
                 "silence before it, for this run (a pane's menu keeps it)"},
    OptionSwitch{&TUserOptions::HexView, "View/Hex", "Hex view", OptionMenu::Panes, "--hex",
                 "show packets as hex byte values and printable characters,\nfor this run"},
    OptionSwitch{&TUserOptions::AllPackets, "View/AllPackets", "Show every packet",
                 OptionMenu::Panes, "--all-packets",
                 "show every packet, never a byte count in its place, for\nthis run"},
    OptionSwitch{&TUserOptions::Reconnect, "Reconnect", "Reconnect when the device returns",
                 OptionMenu::WindowAndPanes, "", ""},
};

// The options as the file holds them, which ones a flag overrides for this run, and whether a
// failed write was told already.
TUserOptions stored{};
std::vector<bool TUserOptions::*> overridden;
bool toldNotSaved = false;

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
  stored = UserOptions;
  overridden.clear();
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
  return UserOptionsFile().Write(values);
}

void ApplyOptionFlags() {
  for (bool TUserOptions::*option : OptionsOnForRun) {
    UserOptions.*option = true;
    if (!Overridden(option)) overridden.push_back(option);
  }
}

void SetOption(bool TUserOptions::*option, bool value) {
  UserOptions.*option = value;
  std::erase(overridden, option);
  TellIfOptionsNotSaved(SaveUserOptions());
}

void TellIfOptionsNotSaved(bool written) {
  if (written || toldNotSaved) return;
  toldNotSaved = true;
  View().ShowMessage("vovaredu cannot write its options file " + UserOptionsFile().Path() +
                     ".\nThe options and the sent lines are kept only until it closes.");
}
