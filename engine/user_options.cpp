#include "engine/user_options.h"

#include <algorithm>
#include <array>

#include "platform/forms/application.h"
#include "platform/forms/user_options.h"

TUserOptions UserOptions{};

namespace {

struct StoredView {
  bool TUserOptions::*option;
  const char* key;
};

constexpr std::array kStoredViews{
    StoredView{&TUserOptions::TimeStamps, "View/TimeStamps"},
    StoredView{&TUserOptions::HexView, "View/Hex"},
    StoredView{&TUserOptions::AllPackets, "View/AllPackets"},
};
constexpr const char* kHistoryKey = "History";

// The options as the file holds them, and which ones a flag overrides for this run.
TUserOptions stored{};
std::vector<bool TUserOptions::*> overridden;

bool Overridden(bool TUserOptions::*option) {
  return std::find(overridden.begin(), overridden.end(), option) != overridden.end();
}

}  // namespace

void ResetUserOptions() {
  UserOptions = TUserOptions{};
  stored = TUserOptions{};
  overridden.clear();
}

void LoadUserOptions() {
  const TUserOptions defaults{};
  UserOptions.Reconnect = forms::ReadBoolOption("Reconnect", defaults.Reconnect);
  for (const StoredView& view : kStoredViews) {
    UserOptions.*view.option = forms::ReadBoolOption(view.key, defaults.*view.option);
  }
  UserOptions.History = forms::ReadListOption(kHistoryKey);
  if (UserOptions.History.size() > kHistoryLength) {
    UserOptions.History.erase(UserOptions.History.begin(),
                              UserOptions.History.end() - kHistoryLength);
  }
  stored = UserOptions;
  overridden.clear();
}

bool SaveUserOptions() {
  forms::OptionValues values;
  values.flags.emplace_back("Reconnect", UserOptions.Reconnect);
  for (const StoredView& view : kStoredViews) {
    const bool value = Overridden(view.option) ? stored.*view.option : UserOptions.*view.option;
    values.flags.emplace_back(view.key, value);
    stored.*view.option = value;
  }
  values.lists.emplace_back(kHistoryKey, UserOptions.History);
  return forms::WriteOptions(values);
}

const std::vector<TViewFlag>& ViewFlags() {
  static const std::vector<TViewFlag> flags{
      {"--timestamps", &TUserOptions::TimeStamps,
       "start each packet with the time of its first byte and the silence before it"},
      {"--hex", &TUserOptions::HexView, "show packets as byte values and printable characters"},
      {"--all-packets", &TUserOptions::AllPackets,
       "show every packet, also after the first 4000 bytes (no count lines)"},
  };
  return flags;
}

void ApplyViewFlags(const std::vector<std::string>& arguments) {
  for (const TViewFlag& flag : ViewFlags()) {
    if (std::find(arguments.begin(), arguments.end(), flag.name) == arguments.end()) continue;
    UserOptions.*flag.option = true;
    if (!Overridden(flag.option)) overridden.push_back(flag.option);
  }
}

bool SetViewOption(bool TUserOptions::*option, bool value) {
  UserOptions.*option = value;
  std::erase(overridden, option);
  return SaveUserOptions();
}

void TellIfOptionsNotSaved(bool written) {
  static bool told = false;
  if (written || told) return;
  told = true;
  forms::Application->MessageBox("vovaredu cannot write its options file " +
                                 forms::UserOptionsPath() +
                                 ".\nThe view options and the sent lines are kept only until it "
                                 "closes.");
}

bool RememberSentLine(const std::string& line) {
  std::vector<std::string>& history = UserOptions.History;
  if (line.empty() || (!history.empty() && history.back() == line)) return true;
  history.push_back(line);
  if (history.size() > kHistoryLength) {
    history.erase(history.begin(), history.end() - kHistoryLength);
  }
  return SaveUserOptions();
}
