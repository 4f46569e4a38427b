/*
 * Keeps the watchers and the one taker of the received bytes as plain pointers it does not own, so
 * a watcher must call StopWatching before it is destroyed.
 */
#include "engine/received_tap.h"

#include <algorithm>

void ReceivedTap::Watch(ReceivedBytesWatcher& watcher) {
  if (std::find(watchers_.begin(), watchers_.end(), &watcher) == watchers_.end()) {
    watchers_.push_back(&watcher);
  }
}

void ReceivedTap::StopWatching(ReceivedBytesWatcher& watcher) {
  std::erase(watchers_, &watcher);
  if (taker_ == &watcher) taker_ = nullptr;
}

bool ReceivedTap::Take(ReceivedBytesWatcher& taker) {
  if (taker_ != nullptr && taker_ != &taker) return false;
  taker_ = &taker;
  return true;
}

void ReceivedTap::GiveBack(ReceivedBytesWatcher& taker) {
  if (taker_ == &taker) taker_ = nullptr;
}

void ReceivedTap::ShowWatchers(std::string_view bytes, std::uint32_t tick) {
  // The walk runs over a copy, since a Received call may change watchers_ and invalidate its
  // iterators; a watcher added meanwhile is first shown the next block.
  const std::vector<ReceivedBytesWatcher*> watchers = watchers_;
  for (ReceivedBytesWatcher* watcher : watchers) {
    if (std::find(watchers_.begin(), watchers_.end(), watcher) != watchers_.end()) {
      watcher->Received(bytes, tick);
    }
  }
}

void ReceivedTap::ShowStart() {
  const std::vector<ReceivedBytesWatcher*> watchers = watchers_;
  for (ReceivedBytesWatcher* watcher : watchers) watcher->ConnectionStarted();
}
