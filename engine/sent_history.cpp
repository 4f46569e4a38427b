/*
 * Keeps the sent lines in memory and in the options file, and lets the edit line step through
 * them. The first step of a walk sets the unfinished text aside; the index one past the newest
 * line stands for that text and brings it back.
 */
#include "engine/sent_history.h"

#include <algorithm>

#include "engine/terminal.h"

namespace {

constexpr const char* kHistoryKey = "History";

}  // namespace

void Terminal::KeepNewestSentLines() {
  // The test also keeps the iterator below from pointing before begin().
  if (SentHistory.size() > kHistoryLength) {
    SentHistory.erase(SentHistory.begin(), SentHistory.end() - kHistoryLength);
  }
}

void Terminal::ShowSentLine(std::size_t index) {
  MainView& view = View();
  if (!historyWalking_) {
    typedBeforeWalk_ = view.EditText();
    historyWalking_ = true;
  }
  historyShown_ = index;
  view.SetEditText(index < SentHistory.size() ? SentHistory[index] : typedBeforeWalk_);
}

// The history index the edit line shows; SentHistory.size() while it shows the typed text.
std::size_t Terminal::SentLineShown() const {
  return historyWalking_ ? historyShown_ : SentHistory.size();
}

void Terminal::LoadSentHistory() {
  SentHistory = UserOptionsFile().ReadList(kHistoryKey);
  KeepNewestSentLines();
  RestartHistoryWalk();
}

bool Terminal::RememberSentLine(const std::string& line) {
  // Only a repeat of the newest line is skipped; with nothing to write, that counts as success.
  if (line.empty() || (!SentHistory.empty() && SentHistory.back() == line)) return true;
  SentHistory.push_back(line);
  KeepNewestSentLines();
  return UserOptionsFile().Write({.lists = {{kHistoryKey, SentHistory}}});
}

void Terminal::ShowOlderSentLine() {
  // Outside a walk this is the size, so with 3 lines the first step shows index 2.
  const std::size_t at = std::min(SentLineShown(), SentHistory.size());
  if (at == 0) return;
  ShowSentLine(at - 1);
}

void Terminal::ShowNewerSentLine() {
  const std::size_t at = SentLineShown();
  if (at >= SentHistory.size()) return;
  ShowSentLine(at + 1);
}

void Terminal::RestartHistoryWalk() {
  historyWalking_ = false;
  typedBeforeWalk_.clear();
}
