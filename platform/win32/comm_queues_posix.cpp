// The queues of a serial device on a POSIX tty: how many bytes wait each way, and discarding them.

#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>

#include "platform/win32/handle_table.h"
#include "platform/win32/network_port.h"
#include "platform/win32/win32.h"

namespace win32posix {
namespace {

// A tty call that failed because the device went away is told as 1167, as reads and writes do.
void SetLastErrorOfDevice(int error) {
  if (DeviceGoneErrno(error)) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
  } else {
    SetLastErrorFromErrno(error);
  }
}

// A pseudo-terminal's slave side (majors 136 to 143). Its driver keeps no output queue of its
// own: what the program wrote sits in the peer's input already, which TIOCOUTQ does not count and
// which a TCOFLUSH on this side would throw away unseen.
bool IsPseudoTerminal(const HandleObject& tty) {
  const unsigned int kind = major(tty.device);
  return kind >= 136 && kind <= 143;
}

}  // namespace
}  // namespace win32posix

using namespace win32posix;

BOOL ClearCommError(HANDLE file, DWORD* errors, COMSTAT* stat) {
  if (HandleRef net = FindNetPort(file)) return NetClearCommError(*net, errors, stat);
  HandleRef tty = FindTty(file);
  if (!tty) return FALSE;
  COMSTAT result{};
  if (stat) {
    int waiting = 0;
    if (ioctl(tty->fd, FIONREAD, &waiting) != 0) {
      SetLastErrorOfDevice(errno);
      return FALSE;
    }
    int unsent = 0;
    if (ioctl(tty->fd, TIOCOUTQ, &unsent) != 0) unsent = 0;  // the driver does not tell
    result.cbInQue =
        static_cast<DWORD>(waiting) + static_cast<DWORD>(tty->readAheadEnd - tty->readAheadStart);
    result.cbOutQue = static_cast<DWORD>(unsent);
  }
  if (errors) *errors = 0;
  if (stat) *stat = result;
  return TRUE;
}

BOOL PurgeComm(HANDLE file, DWORD flags) {
  constexpr DWORD kKnown = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
  if (flags == 0 || (flags & ~kKnown) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (HandleRef net = FindNetPort(file)) return NetPurgeComm(*net, flags);
  HandleRef tty = FindTty(file);
  if (!tty) return FALSE;
  const bool input = flags & PURGE_RXCLEAR;
  // Only what ClearCommError counts as unsent is discarded: a pseudo-terminal's bytes reached
  // its peer, whose reads will still find them.
  const bool output = (flags & PURGE_TXCLEAR) && !IsPseudoTerminal(*tty);
  if (!output && !input) return TRUE;
  const int queue = output && input ? TCIOFLUSH : (output ? TCOFLUSH : TCIFLUSH);
  if (tcflush(tty->fd, queue) != 0) {
    SetLastErrorOfDevice(errno);
    return FALSE;
  }
  if (input) tty->readAheadStart = tty->readAheadEnd = 0;
  return TRUE;
}
