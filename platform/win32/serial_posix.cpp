// Serial devices on POSIX ttys: raw and exclusive from the open, line settings through termios,
// time-outs kept per device, reads served from what the device already holds, hang-up as an
// error.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/win32/baud_termios2.h"
#include "platform/win32/dcb_termios.h"
#include "platform/win32/handle_table.h"
#include "platform/win32/network_port.h"
#include "platform/win32/read_wait.h"
#include "platform/win32/win32.h"

namespace win32posix {
namespace {

// What a tty handle reads ahead: one read's worth, refilled only once handed out, so a device
// at any speed makes it hold no more (the rest waits in the kernel's own bounded queue).
constexpr std::size_t kReadAheadSize = 16384;

// What the layer keeps per device, as the driver of a COM port keeps it across handles: the
// time-outs, and the modes SetCommState left, which tell whether XON/XOFF found at the next open
// is a setting made here (kept) or the tty layer's default (dropped: a COM port has none).
struct DeviceState {
  COMMTIMEOUTS timeouts{};
  std::optional<termios> leftBySetCommState;
};

std::mutex devicesMutex;
std::map<dev_t, DeviceState> devices;

DeviceState StateOf(dev_t device) {
  std::lock_guard<std::mutex> lock(devicesMutex);
  auto found = devices.find(device);
  return found == devices.end() ? DeviceState{} : found->second;
}

COMMTIMEOUTS TimeoutsOf(dev_t device) { return StateOf(device).timeouts; }

using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void MarkHungUp(HandleObject& tty) {
  tty.hungUp = true;
  tty.readAheadStart = tty.readAheadEnd = 0;
  SetLastError(ERROR_DEVICE_NOT_CONNECTED);
}

bool PeerHungUp(int fd) {
  pollfd probe{fd, POLLIN, 0};
  return poll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL));
}

enum class Refill { GotBytes, NothingWaiting, Failed };

// Reads what the device holds into the read-ahead, without waiting.
Refill RefillReadAhead(HandleObject& tty) {
  if (tty.readAhead.size() != kReadAheadSize) tty.readAhead.resize(kReadAheadSize);
  tty.readAheadStart = tty.readAheadEnd = 0;
  for (;;) {
    const ssize_t got = ::read(tty.fd, tty.readAhead.data(), kReadAheadSize);
    if (got > 0) {
      tty.readAheadEnd = static_cast<std::size_t>(got);
      return Refill::GotBytes;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Refill::NothingWaiting;
    // 0 is end of file only when the line hung up; with VMIN 0 it can also mean "no data".
    if (got == 0 && !PeerHungUp(tty.fd)) return Refill::NothingWaiting;
    if (got == 0 || DeviceGoneErrno(errno)) {
      MarkHungUp(tty);
    } else {
      SetLastErrorFromErrno(errno);
    }
    return Refill::Failed;
  }
}

}  // namespace

BOOL TtyRead(HandleObject& tty, void* buffer, DWORD toRead, DWORD* read) {
  if (tty.hungUp) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  auto* out = static_cast<char*>(buffer);
  DWORD got = TakeReadAhead(tty, out, toRead);
  if (got == toRead) {
    *read = got;
    return TRUE;
  }

  ReadWait wait(TimeoutsOf(tty.device), toRead);
  bool readFirst = true;
  for (;;) {
    const DWORD before = got;
    got += TakeReadAhead(tty, out + got, toRead - got);
    if (got > before) wait.TookBytes();
    if (wait.Done(got)) break;
    const std::int64_t waitMs = wait.MsLeft(got);
    const bool limited = waitMs >= 0;
    // What the device holds already is read without looking first: poll on a tty first pushes
    // the tty layer's pending input through, a wait the read does not need. Only when nothing
    // is there is it waited for; poll never returns early, so "not readable" means the whole
    // wait passed without a byte.
    bool readable = true;
    Refill refill = readFirst ? RefillReadAhead(tty) : Refill::NothingWaiting;
    readFirst = false;
    if (refill == Refill::NothingWaiting) {
      readable = WaitReadable(tty.fd, waitMs);
      refill = readable ? RefillReadAhead(tty) : Refill::NothingWaiting;
    }
    if (refill == Refill::GotBytes) continue;
    if (refill == Refill::Failed) {
      if (got > 0) break;  // hand out what came before; the next call reports the failure
      return FALSE;
    }
    if (limited && (!readable || waitMs == 0)) break;
  }
  *read = got;
  return TRUE;
}

// A write waiting for room looks again after this long even when poll has not said so: a
// pseudo-terminal does not always wake a writer when room comes back.
constexpr std::int64_t kWriteRetryMs = 5;

BOOL TtyWrite(HandleObject& tty, const void* data, DWORD toWrite, DWORD* written) {
  if (tty.hungUp) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  const COMMTIMEOUTS t = TimeoutsOf(tty.device);
  std::int64_t totalMs = -1;
  if (t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0) {
    totalMs = TotalTimeoutMs(t.WriteTotalTimeoutMultiplier, toWrite, t.WriteTotalTimeoutConstant);
  }
  const Clock::time_point start = Clock::now();
  const auto* in = static_cast<const char*>(data);
  DWORD done = 0;
  while (done < toWrite) {
    const ssize_t put = ::write(tty.fd, in + done, toWrite - done);
    if (put > 0) {
      done += static_cast<DWORD>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      std::int64_t waitMs = kWriteRetryMs;
      if (totalMs >= 0) {
        const std::int64_t leftMs = totalMs - MsSince(start);
        if (leftMs <= 0) break;  // time-out: success with what the device took
        waitMs = std::min(leftMs, waitMs);
      }
      pollfd wait{tty.fd, POLLOUT, 0};
      poll(&wait, 1, static_cast<int>(waitMs));
      if (wait.revents & (POLLHUP | POLLERR)) {
        *written = done;
        MarkHungUp(tty);
        return FALSE;
      }
      continue;
    }
    *written = done;
    if (put == 0 || DeviceGoneErrno(errno)) {
      MarkHungUp(tty);
    } else {
      SetLastErrorFromErrno(errno);
    }
    return FALSE;
  }
  *written = done;
  return TRUE;
}

namespace {

// The TIOCM bits of the modem lines, or nullopt when the tty has none (a pseudo-terminal).
std::optional<int> ModemLines(int fd) {
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) return std::nullopt;
  return bits;
}

// Raises or drops a modem line. 0, also on a tty without modem lines (a pseudo-terminal
// refuses with ENOTTY, some drivers with EINVAL); otherwise the errno.
int SetModemLine(int fd, int line, bool on) {
  int bits = line;
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return 0;
  return errno == ENOTTY || errno == EINVAL ? 0 : errno;
}

int ApplyModemLines(int fd, const TtyLine& line) {
  if (line.dtr) {
    if (const int error = SetModemLine(fd, TIOCM_DTR, *line.dtr); error != 0) return error;
  }
  if (line.rts) return SetModemLine(fd, TIOCM_RTS, *line.rts);
  return 0;
}

void RememberModes(dev_t device, const termios& modes) {
  std::lock_guard<std::mutex> lock(devicesMutex);
  devices[device].leftBySetCommState = modes;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The XON/XOFF bits of `found` that SetCommState set: only when the tty is still exactly as it
// left it (device numbers come back for a new pseudo-terminal or a plugged-in adapter).
tcflag_t SoftwareFlowSetHere(dev_t device, const termios& found) {
  const std::optional<termios> left = StateOf(device).leftBySetCommState;
  if (!left || !SameModes(*left, found)) return 0;
  return found.c_iflag & (IXON | IXOFF);
}

}  // namespace

DWORD PrepareTty(int fd, dev_t device) {
  if (ioctl(fd, TIOCEXCL) != 0) return Win32ErrorFromErrno(errno);
  termios found{};
  if (tcgetattr(fd, &found) != 0) return Win32ErrorFromErrno(errno);
  const tcflag_t softwareFlow = SoftwareFlowSetHere(device, found);
  const termios raw = RawModes(found, softwareFlow);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return Win32ErrorFromErrno(errno);
  // What a tty took in before the open went through its own processing (erase and kill
  // characters, signals, CR/LF changes): those bytes may have been changed or lost, so they are
  // dropped, as a port that was not open held nothing. A raw tty's bytes are intact and stay.
  if (ProcessesInput(found, softwareFlow)) tcflush(fd, TCIFLUSH);
  return ERROR_SUCCESS;
}

void ReleaseTty(int fd) {
  // A tty that hung up refuses; its mark goes with it.
  ioctl(fd, TIOCNXCL);
}

}  // namespace win32posix

using namespace win32posix;

BOOL GetCommState(HANDLE file, DCB* dcb) {
  if (HandleRef net = FindNetPort(file)) return NetGetCommState(*net, dcb);
  HandleRef tty = FindTty(file);
  if (!tty) return FALSE;
  termios modes{};
  std::uint32_t baud = 0;
  if (tcgetattr(tty->fd, &modes) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (const int error = GetTtyBaud(tty->fd, baud); error != 0) {
    SetLastErrorFromErrno(error);
    return FALSE;
  }
  *dcb = DcbFor(modes, baud, ModemLines(tty->fd), dcb->DCBlength);
  return TRUE;
}

BOOL SetCommState(HANDLE file, const DCB* dcb) {
  if (HandleRef net = FindNetPort(file)) return NetSetCommState(*net, dcb);
  HandleRef tty = FindTty(file);
  if (!tty) return FALSE;
  if (!DcbIsPossible(*dcb)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  termios found{};
  if (tcgetattr(tty->fd, &found) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  // From here on what the driver takes stays, so the port is configured as far as it can go.
  // tcsetattr succeeds when the driver took any part, and gives EINVAL when it took all but the
  // parity or data bits (the C library checks those two): only reading back tells.
  const TtyLine line = LineFor(*dcb, found);
  if (tcsetattr(tty->fd, TCSANOW, &line.modes) != 0 && errno != EINVAL) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  const int baudError = SetTtyBaud(tty->fd, line.baud);
  const int linesError = ApplyModemLines(tty->fd, line);
  termios back{};
  std::uint32_t backBaud = 0;
  if (tcgetattr(tty->fd, &back) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (const int error = GetTtyBaud(tty->fd, backBaud); error != 0) {
    SetLastErrorFromErrno(error);
    return FALSE;
  }
  RememberModes(tty->device, back);
  if (baudError != 0 && baudError != EINVAL) {
    SetLastErrorFromErrno(baudError);
    return FALSE;
  }
  if (linesError != 0) {
    SetLastErrorFromErrno(linesError);
    return FALSE;
  }
  if (baudError == EINVAL || !DriverTook(line, back, backBaud)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts) {
  if (HandleRef net = FindNetPort(file)) return NetGetCommTimeouts(*net, timeouts);
  HandleRef tty = FindTty(file);
  if (!tty) return FALSE;
  *timeouts = TimeoutsOf(tty->device);
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts) {
  if (HandleRef net = FindNetPort(file)) return NetSetCommTimeouts(*net, timeouts);
  HandleRef tty = FindTty(file);
  if (!tty) return FALSE;
  if (timeouts->ReadIntervalTimeout == MAXDWORD &&
      timeouts->ReadTotalTimeoutMultiplier == MAXDWORD &&
      timeouts->ReadTotalTimeoutConstant == MAXDWORD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(devicesMutex);
  devices[tty->device].timeouts = *timeouts;
  return TRUE;
}
