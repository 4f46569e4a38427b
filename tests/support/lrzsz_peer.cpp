/*
 * Runs a program on a pseudo-terminal's slave and carries bytes between it and the terminal under
 * test. RelayUntilEnded reads both masters in turn, passes on what came, moves the injected clock
 * if nothing did, and then runs one engine tick, so the whole transfer advances on the test's
 * thread.
 */
#include "tests/support/lrzsz_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

Peer::Peer(const PseudoTerminal& pty, const std::vector<std::string>& argv,
           const std::string& folder) {
  pid_ = fork();
  if (pid_ == 0) {
    // In a session of its own, the child no longer shares the test's controlling terminal.
    setsid();
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int slave = open(pty.slavePath().c_str(), O_RDWR);
    const int null = open("/dev/null", O_WRONLY);
    if (slave < 0 || null < 0) _exit(126);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and buffered output copied
    // from the test process; 127 marks this failure, 126 a failed setup.
    _exit(127);
  }
}

Peer::~Peer() {
  // A PID already waited for may belong to another process, so only an unreaped child is killed.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Peer::Ended() {
  if (exited_) return true;
  int status = 0;
  // A child can be reaped only once, so the result is kept for later calls. An end by SIGKILL
  // gives 128 + 9 = 137.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return exited_;
}

bool RelayUntilEnded(const Relayed& run, const std::function<void()>& midway) {
  std::vector<char> buffer(65536);
  // An empty midway counts as done, since calling an empty std::function throws.
  bool midwayDone = !midway;
  int roundsAfterEnd = 0;
  for (int round = 0; round < 2000000; ++round) {
    bool moved = false;
    ssize_t got = read(run.terminal.masterFd(), buffer.data(), buffer.size());
    if (got > 0) {
      // lrzsz empties its input right after each answer: an answer faster than a line's
      // turnaround would be lost on a pseudo-terminal.
      usleep(1000);
      run.peerLine.Send(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      moved = true;
    }
    got = read(run.peerLine.masterFd(), buffer.data(), buffer.size());
    if (got > 0) {
      run.terminal.Send(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      moved = true;
    }
    if (!moved) {
      pollfd waits[2] = {{run.terminal.masterFd(), POLLIN, 0},
                         {run.peerLine.masterFd(), POLLIN, 0}};
      poll(waits, 2, 2);
      run.tick += run.peer.Ended() ? 1000 : 5;
    }
    run.engineTick();
    if (!midwayDone) {
      const std::string action = run.action();
      if (action.find(": 0 of") == std::string::npos && action.find(" of ") != std::string::npos) {
        midwayDone = true;
        midway();
      }
    }
    const bool running = run.transferRunning();
    if (!running && run.peer.Ended()) return true;
    // The count covers all rounds after the transfer ended, not only quiet ones, so a peer that
    // keeps talking cannot hold the loop.
    if (!running && ++roundsAfterEnd > 4000) return false;
  }
  return false;
}

}  // namespace testing_support
