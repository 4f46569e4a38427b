#include "engine/pane_replay.h"

#include <algorithm>
#include <utility>

void PaneReplay::Follow(int paneLines) {
  const std::size_t held = static_cast<std::size_t>(std::max(paneLines, 0));
  if (held >= lines_) return;
  std::size_t gone = lines_ - held;
  // An entry some of whose lines are still shown stays whole: drawn again, it shows a little
  // more than was left of it, never less.
  while (!entries_.empty() && entries_.front().lines <= gone) {
    gone -= entries_.front().lines;
    lines_ -= entries_.front().lines;
    entries_.pop_front();
  }
  if (held == 0) {
    entries_.clear();
    lines_ = 0;
  }
}

void PaneReplay::Keep(Kind kind, std::string_view bytes, std::string_view stamp, int addedLines) {
  const std::size_t added = static_cast<std::size_t>(std::max(addedLines, 0));
  entries_.push_back({kind, std::string(bytes), std::string(stamp), added});
  lines_ += added;
}

std::deque<PaneReplay::Entry> PaneReplay::TakeAll() {
  lines_ = 0;
  return std::exchange(entries_, {});
}
