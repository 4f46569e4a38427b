#pragma once
// A program of lrzsz (sx, sb, rx, rb) run by the test on the slave of a pseudo-terminal, in a
// folder of the test's: the real peer a transfer talks to. Killed by its PID when it outlives
// the test.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/pseudo_terminal.h"

namespace testing_support {

class Peer {
 public:
  // Runs `argv` in `folder` with stdin and stdout on the pseudo-terminal's slave.
  Peer(const PseudoTerminal& pty, const std::vector<std::string>& argv, const std::string& folder);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  pid_t Pid() const { return pid_; }
  // Whether it ended; its exit status then (128 + the signal when one ended it).
  bool Ended();
  int Status() const { return status_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

// A transfer between the terminal under test and a peer, relayed between their two
// pseudo-terminals by the test.
struct Relayed {
  PseudoTerminal& terminal;  // the terminal's device
  PseudoTerminal& peerLine;  // the peer's
  Peer& peer;
  std::uint32_t& tick;               // the injected clock
  std::function<void()> engineTick;  // one poll tick of the terminal
  std::function<bool()> transferRunning;
  std::function<std::string()> action;  // the action line now
};

// Relays and ticks until the transfer ended and the peer exited (true), or the transfer ended
// and the peer did not within 4000 rounds more (false). The clock moves only while the line is
// quiet: 5 ms a quiet round, 1 s once the peer ended. `midway` runs once, when the action line
// first shows progress past 0 bytes.
bool RelayUntilEnded(const Relayed& run, const std::function<void()>& midway = {});

}  // namespace testing_support
