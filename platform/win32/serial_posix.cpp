// Serial devices on POSIX ttys: line settings through termios, time-outs kept per device,
// reads served from what the device already holds, hang-up as an error.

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

#include "platform/win32/baud_termios2.h"
#include "platform/win32/handle_table.h"
#include "platform/win32/win32.h"

namespace win32posix {
namespace {

constexpr std::size_t kReadAheadSize = 16384;

// Time-outs belong to the device (as the driver keeps them), keyed by device number.
std::mutex timeoutsMutex;
std::map<dev_t, COMMTIMEOUTS> deviceTimeouts;

COMMTIMEOUTS TimeoutsOf(dev_t device) {
  std::lock_guard<std::mutex> lock(timeoutsMutex);
  auto found = deviceTimeouts.find(device);
  return found == deviceTimeouts.end() ? COMMTIMEOUTS{} : found->second;
}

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

DWORD TakeReadAhead(HandleObject& tty, char* out, DWORD wanted) {
  const std::size_t available = tty.readAheadEnd - tty.readAheadStart;
  const DWORD n = static_cast<DWORD>(std::min<std::size_t>(available, wanted));
  if (n == 1) {
    *out = tty.readAhead[tty.readAheadStart];
  } else if (n > 1) {
    std::memcpy(out, tty.readAhead.data() + tty.readAheadStart, n);
  }
  tty.readAheadStart += n;
  return n;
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
    if (got == 0 || errno == EIO || errno == ENXIO || errno == ENODEV) {
      MarkHungUp(tty);
    } else {
      SetLastErrorFromErrno(errno);
    }
    return Refill::Failed;
  }
}

// Waits up to `ms` (-1: no limit) for the device to become readable or to hang up.
// False when the time ran out with nothing to read.
bool WaitReadable(int fd, std::int64_t ms) {
  pollfd wait{fd, POLLIN, 0};
  return poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(ms, 1 << 30))) != 0;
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

  const COMMTIMEOUTS t = TimeoutsOf(tty.device);
  const bool returnAtOnce = t.ReadIntervalTimeout == MAXDWORD &&
                            t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
  const bool firstByteEnds = t.ReadIntervalTimeout == MAXDWORD &&
                             t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                             t.ReadTotalTimeoutConstant != 0 &&
                             t.ReadTotalTimeoutConstant != MAXDWORD;
  std::int64_t totalMs = -1;  // no total time-out
  if (firstByteEnds) {
    totalMs = t.ReadTotalTimeoutConstant;
  } else if (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0) {
    totalMs = static_cast<std::int64_t>(t.ReadTotalTimeoutMultiplier) * toRead +
              t.ReadTotalTimeoutConstant;
  }
  const bool intervalApplies = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;

  const Clock::time_point start = Clock::now();
  Clock::time_point lastByte = start;
  for (;;) {
    const DWORD before = got;
    got += TakeReadAhead(tty, out + got, toRead - got);
    if (got > before) lastByte = Clock::now();
    if (got == toRead || (firstByteEnds && got > 0)) break;
    // How long this read may still wait for the device (not limited: until a byte comes).
    bool limited = returnAtOnce;
    std::int64_t waitMs = 0;
    if (!returnAtOnce && totalMs >= 0) {
      limited = true;
      waitMs = totalMs - MsSince(start);
    }
    if (!returnAtOnce && intervalApplies && got > 0) {  // the interval runs after the first byte
      const std::int64_t gapLeft = static_cast<std::int64_t>(t.ReadIntervalTimeout) - MsSince(lastByte);
      waitMs = limited ? std::min(waitMs, gapLeft) : gapLeft;
      limited = true;
    }
    waitMs = std::max<std::int64_t>(waitMs, 0);  // time is up: take only what is there now
    // Look before reading: a read that finds nothing would be a wasted system call. poll never
    // returns early, so "not readable" means the whole wait passed without a byte.
    const bool readable = WaitReadable(tty.fd, limited ? waitMs : -1);
    const Refill refill = readable ? RefillReadAhead(tty) : Refill::NothingWaiting;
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
    totalMs = static_cast<std::int64_t>(t.WriteTotalTimeoutMultiplier) * toWrite +
              t.WriteTotalTimeoutConstant;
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
    if (put == 0 || errno == EIO || errno == ENXIO || errno == ENODEV) {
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

// The handle's tty, or nullptr with 6 (bad handle), 1 (not a serial device) or 1167 (gone).
HandleObject* FindTty(HANDLE handle) {
  HandleObject* object = FindHandle(handle);
  if (!object) return nullptr;
  if (object->kind != HandleKind::Tty) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  if (object->hungUp) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  return object;
}

// Modem-control lines; pseudo-terminals have none and refuse, which is no error.
void SetModemLine(int fd, int line, bool on) {
  int bits = line;
  ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

bool ModemLine(int fd, int line, bool otherwise) {
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) return otherwise;
  return (bits & line) != 0;
}

bool DeviceCanDo(const DCB& dcb) {
  if (dcb.BaudRate == 0) return false;
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return false;
  if (dcb.Parity > SPACEPARITY) return false;
  if (dcb.StopBits > TWOSTOPBITS) return false;
  if (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5) return false;
  if (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize == 5) return false;
  // Linux has no DSR flow, DTR handshake, RTS toggle or DSR sensitivity.
  if (dcb.fOutxDsrFlow || dcb.fDsrSensitivity) return false;
  if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE) return false;
  if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar) return false;
  return true;
}

tcflag_t SizeFlag(BYTE bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

// The termios for `dcb`, starting from `current`: raw bytes both ways, no echo, no signals.
termios TermiosFor(const DCB& dcb, termios settings) {
  settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                        IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  settings.c_cflag |= CLOCAL | CREAD | SizeFlag(dcb.ByteSize);
  switch (dcb.Parity) {
    case ODDPARITY: settings.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: settings.c_cflag |= PARENB; break;
    case MARKPARITY: settings.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: settings.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (dcb.fParity && dcb.Parity != NOPARITY) settings.c_iflag |= INPCK;
  if (dcb.StopBits != ONESTOPBIT) settings.c_cflag |= CSTOPB;  // 1.5 with 5 data bits
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) settings.c_cflag |= CRTSCTS;
  if (dcb.fOutX) settings.c_iflag |= IXON;
  if (dcb.fInX) settings.c_iflag |= IXOFF;
  settings.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  settings.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  settings.c_cc[VMIN] = 1;  // with O_NONBLOCK: EAGAIN is "no byte", 0 is "hung up"
  settings.c_cc[VTIME] = 0;
  return settings;
}

}  // namespace
}  // namespace win32posix

using namespace win32posix;

BOOL GetCommState(HANDLE file, DCB* dcb) {
  HandleObject* tty = FindTty(file);
  if (!tty) return FALSE;
  termios settings{};
  std::uint32_t baud = 0;
  if (tcgetattr(tty->fd, &settings) != 0 || GetTtyBaud(tty->fd, baud) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  const DWORD length = dcb->DCBlength;
  DCB result{};
  result.DCBlength = length;
  result.BaudRate = baud;
  result.fBinary = 1;
  result.fParity = (settings.c_iflag & INPCK) != 0;
  const bool rtscts = (settings.c_cflag & CRTSCTS) != 0;
  result.fOutxCtsFlow = rtscts;
  result.fDtrControl = ModemLine(tty->fd, TIOCM_DTR, true) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  result.fRtsControl = rtscts ? RTS_CONTROL_HANDSHAKE
                              : (ModemLine(tty->fd, TIOCM_RTS, true) ? RTS_CONTROL_ENABLE
                                                                     : RTS_CONTROL_DISABLE);
  result.fTXContinueOnXoff = 1;
  result.fOutX = (settings.c_iflag & IXON) != 0;
  result.fInX = (settings.c_iflag & IXOFF) != 0;
  result.XonLim = 2048;
  result.XoffLim = 512;
  switch (settings.c_cflag & CSIZE) {
    case CS5: result.ByteSize = 5; break;
    case CS6: result.ByteSize = 6; break;
    case CS7: result.ByteSize = 7; break;
    default: result.ByteSize = 8; break;
  }
  if (!(settings.c_cflag & PARENB)) {
    result.Parity = NOPARITY;
  } else if (settings.c_cflag & CMSPAR) {
    result.Parity = (settings.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  } else {
    result.Parity = (settings.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  }
  if (!(settings.c_cflag & CSTOPB)) {
    result.StopBits = ONESTOPBIT;
  } else {
    result.StopBits = result.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
  }
  result.XonChar = static_cast<char>(settings.c_cc[VSTART]);
  result.XoffChar = static_cast<char>(settings.c_cc[VSTOP]);
  *dcb = result;
  return TRUE;
}

BOOL SetCommState(HANDLE file, const DCB* dcb) {
  HandleObject* tty = FindTty(file);
  if (!tty) return FALSE;
  if (!DeviceCanDo(*dcb)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  termios found{};
  if (tcgetattr(tty->fd, &found) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  std::uint32_t foundBaud = 0;
  GetTtyBaud(tty->fd, foundBaud);
  const termios wanted = TermiosFor(*dcb, found);
  if (tcsetattr(tty->fd, TCSANOW, &wanted) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (const int error = SetTtyBaud(tty->fd, dcb->BaudRate); error != 0) {
    tcsetattr(tty->fd, TCSANOW, &found);  // put back what we found
    if (foundBaud != 0) SetTtyBaud(tty->fd, foundBaud);
    SetLastError(error == EINVAL ? ERROR_INVALID_PARAMETER : Win32ErrorFromErrno(error));
    return FALSE;
  }
  SetModemLine(tty->fd, TIOCM_DTR, dcb->fDtrControl == DTR_CONTROL_ENABLE);
  if (dcb->fRtsControl != RTS_CONTROL_HANDSHAKE) {
    SetModemLine(tty->fd, TIOCM_RTS, dcb->fRtsControl == RTS_CONTROL_ENABLE);
  }
  return TRUE;
}

BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts) {
  HandleObject* tty = FindTty(file);
  if (!tty) return FALSE;
  *timeouts = TimeoutsOf(tty->device);
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts) {
  HandleObject* tty = FindTty(file);
  if (!tty) return FALSE;
  if (timeouts->ReadIntervalTimeout == MAXDWORD && timeouts->ReadTotalTimeoutMultiplier == MAXDWORD &&
      timeouts->ReadTotalTimeoutConstant == MAXDWORD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(timeoutsMutex);
  deviceTimeouts[tty->device] = *timeouts;
  return TRUE;
}
