#include "engine/sent_history.h"

#include <algorithm>

#include "engine/main_view.h"
#include "engine/options_file.h"

std::vector<std::string> SentHistory;

namespace {

constexpr const char* kHistoryKey = "History";

// The history index the edit line shows; SentHistory.size() while it shows the typed text.
std::size_t shown = 0;
bool walking = false;
std::string typed;  // the edit line's text when the walk began

void KeepNewest() {
  if (SentHistory.size() > kHistoryLength) {
    SentHistory.erase(SentHistory.begin(), SentHistory.end() - kHistoryLength);
  }
}

void Show(std::size_t index) {
  MainView& view = View();
  if (!walking) {
    typed = view.EditText();
    walking = true;
  }
  shown = index;
  view.SetEditText(index < SentHistory.size() ? SentHistory[index] : typed);
}

std::size_t Shown() { return walking ? shown : SentHistory.size(); }

}  // namespace

void LoadSentHistory() {
  SentHistory = UserOptionsFile().ReadList(kHistoryKey);
  KeepNewest();
  RestartHistoryWalk();
}

bool RememberSentLine(const std::string& line) {
  if (line.empty() || (!SentHistory.empty() && SentHistory.back() == line)) return true;
  SentHistory.push_back(line);
  KeepNewest();
  return UserOptionsFile().Write({.lists = {{kHistoryKey, SentHistory}}});
}

void ResetSentHistory() {
  SentHistory.clear();
  RestartHistoryWalk();
}

void ShowOlderSentLine() {
  const std::size_t at = std::min(Shown(), SentHistory.size());
  if (at == 0) return;
  Show(at - 1);
}

void ShowNewerSentLine() {
  const std::size_t at = Shown();
  if (at >= SentHistory.size()) return;
  Show(at + 1);
}

void RestartHistoryWalk() {
  walking = false;
  typed.clear();
}
