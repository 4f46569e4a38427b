#include "tests/support/lrzsz_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

Peer::Peer(const PseudoTerminal& pty, const std::vector<std::string>& argv,
           const std::string& folder) {
  pid_ = fork();
  if (pid_ == 0) {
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
    _exit(127);
  }
}

Peer::~Peer() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Peer::Ended() {
  if (exited_) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return exited_;
}

}  // namespace testing_support
