// Who sees the received bytes and who has taken them (received_tap.h).
#include "engine/received_tap.h"

#include <algorithm>

#include "engine/terminal.h"

// Keeps plain pointers to the watchers, each listed once, and at most one taker; taking does not
// list a watcher, but leaving the list also ends its taking.
void Terminal::WatchReceived(ReceivedBytesWatcher& watcher) {
  if (std::find(receivedWatchers_.begin(), receivedWatchers_.end(), &watcher) ==
      receivedWatchers_.end()) {
    receivedWatchers_.push_back(&watcher);
  }
}

void Terminal::StopWatchingReceived(ReceivedBytesWatcher& watcher) {
  std::erase(receivedWatchers_, &watcher);
  if (receivedTaker_ == &watcher) receivedTaker_ = nullptr;
}

bool Terminal::TakeReceived(ReceivedBytesWatcher& taker) {
  // The present taker may ask again and gets true; another is refused meanwhile.
  if (receivedTaker_ != nullptr && receivedTaker_ != &taker) return false;
  receivedTaker_ = &taker;
  return true;
}

void Terminal::GiveBackReceived(ReceivedBytesWatcher& taker) {
  if (receivedTaker_ == &taker) receivedTaker_ = nullptr;
}
