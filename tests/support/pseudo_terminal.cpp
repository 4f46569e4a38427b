/*
 * Plays a serial device on the master side of a pseudo-terminal while the program opens the slave
 * by its path. The constructor makes the pair, records the slave's first settings and leaves the
 * master non-blocking, so sending and receiving alternate between tries and short polls. A second
 * descriptor on the slave stays open until hang-up or destruction; mode changes and counts of
 * unread bytes go through it.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace testing_support {

PseudoTerminal::PseudoTerminal(SlaveMode mode) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  // ptsname returns a pointer to static storage, so the path is copied into a string at once.
  slavePath_ = ptsname(master_);
  // Termios calls on the master act on the slave; the master's own side is raw from the start.
  if (tcgetattr(master_, &kernelDefault_) != 0) {
    throw std::runtime_error("cannot read the pseudo-terminal's settings");
  }
  // Holding the slave open once keeps its settings and stops the master seeing a hang-up
  // between two opens of the program.
  slaveKeeper_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveKeeper_ < 0) {
    throw std::runtime_error("cannot open the pseudo-terminal's slave");
  }
  SetSlaveMode(mode);
  // ReceiveWaiting relies on this: its loop ends at the first read that would otherwise block.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  if (slaveKeeper_ >= 0) close(slaveKeeper_);
  if (master_ >= 0) close(master_);
}

void PseudoTerminal::Send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(master_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd wait{master_, POLLOUT, 0};
      poll(&wait, 1, 1);  // a pty master does not always say when it has room again
    } else {
      throw std::runtime_error("cannot write to the pseudo-terminal");
    }
  }
}

void PseudoTerminal::Feed(std::string_view bytes) {
  const int flags = fcntl(master_, F_GETFL);
  // The flags saved above go back on both ways out, since the other methods need a non-blocking
  // master.
  fcntl(master_, F_SETFL, flags & ~O_NONBLOCK);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(master_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno != EINTR) {
      fcntl(master_, F_SETFL, flags);
      throw std::runtime_error("cannot write to the pseudo-terminal");
    }
  }
  fcntl(master_, F_SETFL, flags);
}

void PseudoTerminal::SendAndSettle(const std::string& bytes) {
  // Bytes already unread count towards the target: with 3 waiting and 5 sent, the wait ends at 8.
  // Nobody may read the slave meanwhile, or the count falls short and the deadline throws.
  int before = 0;
  ioctl(slaveKeeper_, FIONREAD, &before);
  Send(bytes);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    int waiting = 0;
    ioctl(slaveKeeper_, FIONREAD, &waiting);
    if (waiting >= before + static_cast<int>(bytes.size())) return;
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the pseudo-terminal did not pass the bytes on");
    }
    pollfd wait{slaveKeeper_, POLLIN, 0};
    poll(&wait, 1, 1);
  }
}

std::string PseudoTerminal::Receive(std::size_t count, int timeoutMs) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[65536];
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    // A read takes whatever is there, so the result can be longer than `count`; on a timeout it is
    // shorter, and nothing is thrown.
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    pollfd wait{master_, POLLIN, 0};
    poll(&wait, 1, 20);
  }
  return got;
}

std::string PseudoTerminal::ReceiveWaiting() {
  std::string got;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

void PseudoTerminal::HangUp() {
  if (slaveKeeper_ >= 0) close(slaveKeeper_);
  // With both descriptors at -1 the destructor does not close them again.
  slaveKeeper_ = -1;
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PseudoTerminal::SetSlaveMode(SlaveMode mode) {
  // Starts from the recorded settings, not the current ones, so KernelDefault also undoes an
  // earlier Raw or the program's own changes.
  termios modes = kernelDefault_;
  if (mode == SlaveMode::Raw) cfmakeraw(&modes);
  if (tcsetattr(slaveKeeper_, TCSANOW, &modes) != 0) {
    throw std::runtime_error("cannot set the pseudo-terminal's slave mode");
  }
}

termios PseudoTerminal::SlaveModes() const {
  termios modes{};
  if (tcgetattr(slaveKeeper_, &modes) != 0) throw std::runtime_error("tcgetattr failed");
  return modes;
}

void MakeSymlink(const std::string& target, const std::string& link) {
  if (symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink failed");
}

}  // namespace testing_support
