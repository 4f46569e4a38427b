#pragma once
// A UART's break and modem lines as its driver keeps them, played behind the tty line seam of
// platform/win32 (a pseudo-terminal has no modem lines). Install() puts it behind the seam;
// the destructor takes it away again.

#include <sys/ioctl.h>

#include <cerrno>
#include <vector>

#include "platform/win32/posix_seams.h"

namespace testing_support {

struct FakeUartLines {
  int bits = TIOCM_DTR | TIOCM_RTS;  // TIOCM_* now: a port raises DTR and RTS when opened
  bool breakOn = false;              // the line is held in break
  int failWith = 0;                  // every request fails with this errno when set
  std::vector<unsigned long> requests;

  FakeUartLines() = default;
  FakeUartLines(const FakeUartLines&) = delete;
  FakeUartLines& operator=(const FakeUartLines&) = delete;
  ~FakeUartLines() { win32posix::SetTtyLineIoctl({}); }

  void Install() {
    win32posix::SetTtyLineIoctl(
        [this](int, unsigned long request, int* arg) { return Ioctl(request, arg); });
  }

  int Ioctl(unsigned long request, int* arg) {
    requests.push_back(request);
    if (failWith != 0) {
      errno = failWith;
      return -1;
    }
    switch (request) {
      case TIOCMGET: *arg = bits; return 0;
      case TIOCMBIS: bits |= *arg; return 0;
      case TIOCMBIC: bits &= ~*arg; return 0;
      case TIOCSBRK: breakOn = true; return 0;
      case TIOCCBRK: breakOn = false; return 0;
      default: errno = ENOTTY; return -1;
    }
  }
};

}  // namespace testing_support
