// Break and modem lines of a tty: the TIOC ioctls. A pseudo-terminal has no modem lines (every
// TIOCM request gives ENOTTY there) and no break (the driver takes the request and does nothing,
// so the layer refuses it as ENOTTY too).

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/win32/comm_lines.h"
#include "platform/win32/posix_seams.h"

namespace win32posix {
namespace {

std::mutex seamMutex;
TtyLineIoctl lineIoctl;

// A pseudo-terminal's slave (majors 136 to 143): its driver takes a break request and sends
// none, so a break there is refused as the modem lines are, rather than told as sent.
bool IsPseudoTerminal(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  const unsigned int kind = major(info.st_rdev);
  return S_ISCHR(info.st_mode) && kind >= 136 && kind <= 143;
}

int LineIoctl(int fd, unsigned long request, int* bits) {
  {
    std::lock_guard<std::mutex> lock(seamMutex);
    if (lineIoctl) return lineIoctl(fd, request, bits);
  }
  if ((request == TIOCSBRK || request == TIOCCBRK) && IsPseudoTerminal(fd)) {
    errno = ENOTTY;
    return -1;
  }
  return bits ? ioctl(fd, request, bits) : ioctl(fd, request);
}

// The code of a failed line ioctl: a tty without modem lines refuses with ENOTTY (some drivers
// with EINVAL), told as "not supported"; a device that went away as 1167.
void SetLastErrorOfLines(int error) {
  if (error == ENOTTY || error == EINVAL) {
    SetLastError(ERROR_NOT_SUPPORTED);
  } else if (DeviceGoneErrno(error)) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
  } else {
    SetLastErrorFromErrno(error);
  }
}

BOOL Escape(HandleObject& tty, DWORD function) {
  if (function == SETRTS || function == CLRRTS) {
    termios modes{};
    if (tcgetattr(tty.fd, &modes) != 0) {
      SetLastErrorOfLines(errno);
      return FALSE;
    }
    if (modes.c_cflag & CRTSCTS) {  // RTS is the driver's
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  int result = 0;
  int bits = 0;
  switch (function) {
    case SETBREAK: result = LineIoctl(tty.fd, TIOCSBRK, nullptr); break;
    case CLRBREAK: result = LineIoctl(tty.fd, TIOCCBRK, nullptr); break;
    case SETDTR:
    case CLRDTR:
      bits = TIOCM_DTR;
      result = LineIoctl(tty.fd, function == SETDTR ? TIOCMBIS : TIOCMBIC, &bits);
      break;
    default:  // SETRTS, CLRRTS
      bits = TIOCM_RTS;
      result = LineIoctl(tty.fd, function == SETRTS ? TIOCMBIS : TIOCMBIC, &bits);
      break;
  }
  if (result != 0) {
    SetLastErrorOfLines(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL ModemStatus(HandleObject& tty, DWORD* modemStat) {
  int bits = 0;
  if (LineIoctl(tty.fd, TIOCMGET, &bits) != 0) {
    SetLastErrorOfLines(errno);
    return FALSE;
  }
  DWORD lines = 0;
  if (bits & TIOCM_CTS) lines |= MS_CTS_ON;
  if (bits & TIOCM_DSR) lines |= MS_DSR_ON;
  if (bits & TIOCM_RNG) lines |= MS_RING_ON;
  if (bits & TIOCM_CAR) lines |= MS_RLSD_ON;
  *modemStat = lines;
  return TRUE;
}

}  // namespace

const CommLineCalls kTtyCommLines{Escape, ModemStatus};

void SetTtyLineIoctl(TtyLineIoctl ioctl) {
  std::lock_guard<std::mutex> lock(seamMutex);
  lineIoctl = std::move(ioctl);
}

}  // namespace win32posix
