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
    Recycle(entries_.front());
    entries_.pop_front();
  }
  if (held == 0) {
    entries_.clear();
    lines_ = 0;
  }
}

void PaneReplay::Keep(Kind kind, std::string_view bytes, std::string_view stamp, int addedLines) {
  std::string kept;
  // The spare that holds the bytes with the least room left over, and not half empty: a small
  // text does not keep a large one's memory.
  auto fits = spare_.end();
  for (auto spare = spare_.begin(); spare != spare_.end(); ++spare) {
    if (spare->capacity() >= bytes.size() && spare->capacity() / 2 <= bytes.size() &&
        (fits == spare_.end() || spare->capacity() < fits->capacity())) {
      fits = spare;
    }
  }
  if (fits != spare_.end()) {
    kept = std::move(*fits);
    spare_.erase(fits);
  }
  kept.assign(bytes);
  const std::size_t added = static_cast<std::size_t>(std::max(addedLines, 0));
  entries_.push_back({kind, std::move(kept), std::string(stamp), added, nullptr, nullptr});
  lines_ += added;
}

void PaneReplay::Keep(Kind kind, std::shared_ptr<const std::string> shared, std::string_view stamp,
                      int addedLines) {
  const std::size_t added = static_cast<std::size_t>(std::max(addedLines, 0));
  entries_.push_back({kind, {}, std::string(stamp), added, std::move(shared), nullptr});
  lines_ += added;
}

void PaneReplay::Keep(Kind kind, std::shared_ptr<const rtl::LazyLines> lazy, std::string_view stamp,
                      int addedLines) {
  const std::size_t added = static_cast<std::size_t>(std::max(addedLines, 0));
  entries_.push_back({kind, {}, std::string(stamp), added, nullptr, std::move(lazy)});
  lines_ += added;
}

void PaneReplay::Recycle(Entry& entry) {
  // Only large texts are worth keeping, and only a few of them.
  constexpr std::size_t kLeastKept = 4096, kMostSpares = 8;
  if (entry.bytes.capacity() < kLeastKept) return;
  if (spare_.size() == kMostSpares) spare_.erase(spare_.begin());
  spare_.push_back(std::move(entry.bytes));
}

std::deque<PaneReplay::Entry> PaneReplay::TakeAll() {
  lines_ = 0;
  spare_.clear();
  return std::exchange(entries_, {});
}
