#include "engine/user_options.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/forms/application.h"
#include "platform/forms/user_options.h"

TUserOptions UserOptions{};
TViewFlags ViewFlagsForRun{};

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

void ApplyViewFlags() {
  const std::array<std::pair<bool, bool TUserOptions::*>, 3> flags{{
      {ViewFlagsForRun.TimeStamps, &TUserOptions::TimeStamps},
      {ViewFlagsForRun.HexView, &TUserOptions::HexView},
      {ViewFlagsForRun.AllPackets, &TUserOptions::AllPackets},
  }};
  for (const auto& [given, option] : flags) {
    if (!given) continue;
    UserOptions.*option = true;
    if (!Overridden(option)) overridden.push_back(option);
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
