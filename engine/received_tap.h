#pragma once
// The tap on the received bytes: every byte read from the port passes Terminal::HandOn once, in
// the blocks it was read in. A watcher (a decoder, a plot) sees every block, after the packets
// (or the consumer) had it; one consumer at a time (a file transfer, a script waiting for the
// device) may take the bytes for a while, and the panes and the text log then do not get them. The
// capture file gets every byte whoever takes them.

#include <cstdint>
#include <string_view>
#include <vector>

class ReceivedBytesWatcher {
 public:
  virtual ~ReceivedBytesWatcher() = default;
  // `bytes` were read at TickCount `tick`. Runs inside the engine's tick: it may send, stop
  // watching or give the bytes back, and must return soon.
  virtual void Received(std::string_view bytes, std::uint32_t tick) = 0;
  // A connection started: the blocks that come next are of another connection than those
  // before (a line the watcher held unended has no end to wait for).
  virtual void ConnectionStarted() {}
};

// Who sees the received bytes, and who has taken them.
class ReceivedTap {
 public:
  // `watcher` sees every block from now on, until it stops watching (which ends its take too).
  void Watch(ReceivedBytesWatcher& watcher);
  void StopWatching(ReceivedBytesWatcher& watcher);
  // `taker` has the bytes from now on, until it gives them back. False while another holds them.
  bool Take(ReceivedBytesWatcher& taker);
  void GiveBack(ReceivedBytesWatcher& taker);
  ReceivedBytesWatcher* Taker() const { return taker_; }
  // Shows `bytes` to the watchers. A watcher may stop watching, or end another's watch, from
  // inside: each is asked only while it still watches.
  void ShowWatchers(std::string_view bytes, std::uint32_t tick);
  // Tells the watchers that a connection started.
  void ShowStart();

 private:
  std::vector<ReceivedBytesWatcher*> watchers_;
  ReceivedBytesWatcher* taker_ = nullptr;
};
