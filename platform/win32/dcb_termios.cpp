#include "platform/win32/dcb_termios.h"

#include <sys/ioctl.h>

namespace win32posix {
namespace {

// Input processing of the tty layer: break and parity marking, stripping, CR/LF translation,
// software flow control, case folding, the bell on a full line. IGNPAR is here too: dropping a
// byte with a parity error is not what a COM port does. INPCK stays: it is the DCB's fParity.
constexpr tcflag_t kInputProcessing = IGNBRK | BRKINT | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR |
                                      ICRNL | IUCLC | IXON | IXOFF | IXANY | IMAXBEL;
// Local processing: echo in all its forms, line editing, signal and extended characters.
constexpr tcflag_t kLocalProcessing =
    ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ICANON | ISIG | IEXTEN;
// The line settings of the control flags that a DCB speaks of, plus receiver and carrier.
constexpr tcflag_t kLineFlags =
    CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CREAD | CLOCAL;

tcflag_t SizeFlag(BYTE bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

BYTE DataBits(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
  }
}

tcflag_t ParityFlags(BYTE parity) {
  switch (parity) {
    case ODDPARITY: return PARENB | PARODD;
    case EVENPARITY: return PARENB;
    case MARKPARITY: return PARENB | CMSPAR | PARODD;
    case SPACEPARITY: return PARENB | CMSPAR;
    default: return 0;
  }
}

BYTE Parity(tcflag_t cflag) {
  if (!(cflag & PARENB)) return NOPARITY;
  if (cflag & CMSPAR) return (cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  return (cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

}  // namespace

termios RawModes(termios found, tcflag_t softwareFlow) {
  found.c_iflag &= ~kInputProcessing;
  found.c_iflag |= softwareFlow & (IXON | IXOFF);
  found.c_oflag &= ~OPOST;
  found.c_lflag &= ~kLocalProcessing;
  found.c_cflag |= CREAD | CLOCAL;
  found.c_cc[VMIN] = 1;  // with O_NONBLOCK: EAGAIN is "no byte", 0 is "hung up"
  found.c_cc[VTIME] = 0;
  return found;
}

bool ProcessesInput(const termios& found, tcflag_t softwareFlow) {
  constexpr tcflag_t kChangingInput = ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON;
  // IEXTEN's characters (literal next, word erase, reprint) act only in canonical input on
  // Linux: alone it changes no byte received.
  return (found.c_lflag & (ICANON | ISIG)) != 0 ||
         (found.c_iflag & kChangingInput & ~softwareFlow) != 0;
}

bool DcbIsPossible(const DCB& dcb) {
  if (dcb.BaudRate == 0) return false;
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return false;
  if (dcb.Parity > SPACEPARITY) return false;
  if (dcb.StopBits > TWOSTOPBITS) return false;
  if (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5) return false;
  if (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize == 5) return false;
  if (dcb.fDtrControl > DTR_CONTROL_HANDSHAKE) return false;
  if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar) return false;
  return true;
}

TtyLine LineFor(const DCB& dcb, const termios& current) {
  TtyLine line;
  termios& modes = line.modes;
  modes = RawModes(current, 0);
  modes.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  modes.c_cflag |= SizeFlag(dcb.ByteSize) | ParityFlags(dcb.Parity);
  if (dcb.StopBits != ONESTOPBIT) modes.c_cflag |= CSTOPB;
  const bool rtscts = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
  if (rtscts) modes.c_cflag |= CRTSCTS;
  modes.c_iflag &= ~INPCK;
  if (dcb.fParity && dcb.Parity != NOPARITY) modes.c_iflag |= INPCK;
  if (dcb.fOutX) modes.c_iflag |= IXON;
  if (dcb.fInX) modes.c_iflag |= IXOFF;
  modes.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  modes.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  line.baud = dcb.BaudRate;
  if (dcb.fDtrControl != DTR_CONTROL_HANDSHAKE) line.dtr = dcb.fDtrControl == DTR_CONTROL_ENABLE;
  if (!rtscts && dcb.fRtsControl != RTS_CONTROL_TOGGLE) {
    line.rts = dcb.fRtsControl == RTS_CONTROL_ENABLE;
  }
  return line;
}

bool DriverTook(const TtyLine& wanted, const termios& back, std::uint32_t backBaud) {
  const termios& w = wanted.modes;
  const tcflag_t inputFlags = kInputProcessing | INPCK;
  if ((w.c_cflag & kLineFlags) != (back.c_cflag & kLineFlags)) return false;
  if ((w.c_iflag & inputFlags) != (back.c_iflag & inputFlags)) return false;
  if ((w.c_oflag & OPOST) != (back.c_oflag & OPOST)) return false;
  if ((w.c_lflag & kLocalProcessing) != (back.c_lflag & kLocalProcessing)) return false;
  for (int index : {VSTART, VSTOP, VMIN, VTIME}) {
    if (w.c_cc[index] != back.c_cc[index]) return false;
  }
  const std::uint64_t difference =
      backBaud > wanted.baud ? backBaud - wanted.baud : wanted.baud - backBaud;
  return difference * 50 <= wanted.baud;
}

DCB DcbFor(const termios& modes, std::uint32_t baud, std::optional<int> modemLines, DWORD length) {
  DCB dcb{};
  dcb.DCBlength = length;
  dcb.BaudRate = baud;
  dcb.fBinary = 1;
  dcb.fParity = (modes.c_iflag & INPCK) != 0;
  const bool rtscts = (modes.c_cflag & CRTSCTS) != 0;
  const bool dtrOn = !modemLines || (*modemLines & TIOCM_DTR);
  const bool rtsOn = !modemLines || (*modemLines & TIOCM_RTS);
  dcb.fOutxCtsFlow = rtscts;
  dcb.fDtrControl = dtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fRtsControl =
      rtscts ? RTS_CONTROL_HANDSHAKE : (rtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE);
  dcb.fTXContinueOnXoff = 1;
  dcb.fOutX = (modes.c_iflag & IXON) != 0;
  dcb.fInX = (modes.c_iflag & IXOFF) != 0;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.ByteSize = DataBits(modes.c_cflag);
  dcb.Parity = Parity(modes.c_cflag);
  if (!(modes.c_cflag & CSTOPB)) {
    dcb.StopBits = ONESTOPBIT;
  } else {
    dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
  }
  dcb.XonChar = static_cast<char>(modes.c_cc[VSTART]);
  dcb.XoffChar = static_cast<char>(modes.c_cc[VSTOP]);
  return dcb;
}

}  // namespace win32posix
