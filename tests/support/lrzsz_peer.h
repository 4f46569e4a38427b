#pragma once
// A program of lrzsz (sx, sb, rx, rb) run by the test on the slave of a pseudo-terminal, in a
// folder of the test's: the real peer a transfer talks to. Killed by its PID when it outlives
// the test.

#include <sys/types.h>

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

}  // namespace testing_support
