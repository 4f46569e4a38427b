#pragma once
// The tap on the received bytes: every byte read from the port passes Terminal::HandOn once, in
// the blocks it was read in. A watcher (a decoder, a plot) sees every block, after the packets
// (or the consumer) had it; one consumer at a time (a file transfer, a script waiting for the
// device) may take the bytes for a while, and the panes and the text log then do not get them. The
// capture file gets every byte whoever takes them.

#include <cstdint>
#include <string_view>

class ReceivedBytesWatcher {
 public:
  virtual ~ReceivedBytesWatcher() = default;
  // `bytes` were read at TickCount `tick`. Runs inside the engine's tick: it may send, stop
  // watching or give the bytes back, and must return soon.
  virtual void Received(std::string_view bytes, std::uint32_t tick) = 0;
};
