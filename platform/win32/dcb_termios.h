#pragma once
// The translation between a DCB and a tty's termios, touching no device: what CreateFileA and
// SetCommState ask of the tty, and what GetCommState reads from it. Linux has no means for DSR
// output flow, DSR sensitivity, DTR handshake or RTS toggle: those fields are left out, never
// refused. The line rate travels beside the termios, as the kernel's termios2 call sets it.

#include <termios.h>

#include <cstdint>
#include <optional>

#include "platform/win32/win32.h"

namespace win32posix {

// What SetCommState asks of a tty for one DCB.
struct TtyLine {
  termios modes{};          // flags and control characters; the rate is not in them
  std::uint32_t baud = 0;   // the line rate
  std::optional<bool> dtr;  // raise (true) or drop the DTR line; nullopt: leave it as it is
  std::optional<bool> rts;  // the same for RTS; nullopt also under RTS/CTS flow (the driver's)
};

// `found` with the tty layer's own processing switched off, as a COM port has none: no echo, no
// canonical input, no translation either way, no signal characters, no software flow control
// beyond `softwareFlow` (the IXON and IXOFF bits that SetCommState itself set on this device
// before), receiver on, carrier detect ignored (no DCB field asks for it), and a read returns
// as soon as one byte is there. Rate, data bits, parity, stop bits and RTS/CTS stay as found.
termios RawModes(termios found, tcflag_t softwareFlow);
// Whether a tty in `found` changes or drops received bytes on their way in: line editing (with
// its extended characters), signal characters, CR/LF changes, stripping, or XON/XOFF beyond
// `softwareFlow` (which SetCommState set on purpose). Echo alone changes nothing received, nor
// do the extended characters without line editing.
bool ProcessesInput(const termios& found, tcflag_t softwareFlow);

// True when a tty can take `dcb` at all: a rate above 0, 5 to 8 data bits, a known parity, 1.5
// stop bits only with 5 data bits and 2 only with 6 to 8, a known DTR control, and XON differing
// from XOFF when software flow control is asked for. The fields left out do not count.
bool DcbIsPossible(const DCB& dcb);

// What to ask of a tty found in `current` for `dcb` (one that DcbIsPossible accepts): the raw
// modes with the DCB's rate, data bits, parity, stop bits, flow control and lines. The old
// form's ",p" (CTS and DSR output flow, RTS and DTR handshake) becomes RTS/CTS flow with DTR
// left as it is; CTS output flow or RTS handshake alone also gives RTS/CTS, as Linux knows no
// hardware flow control in one direction only. Stop bits 1.5 are 2 with 5 data bits, which a
// UART sends as 1.5.
TtyLine LineFor(const DCB& dcb, const termios& current);

// True when the tty, read back after the change as `back` at rate `backBaud`, holds everything
// `wanted` asks for. A driver may round an odd rate: within 2% counts as taken, as the kernel
// itself calls such a rate the standard one.
bool DriverTook(const TtyLine& wanted, const termios& back, std::uint32_t backBaud);

// The DCB a tty in `modes` at `baud` stands for. `modemLines` holds the TIOCM bits of the
// lines, or nullopt when the tty has none (a pseudo-terminal): DTR and RTS then count as on.
// DCBlength is `length`; the fields no termios holds get the values of a freshly opened port.
DCB DcbFor(const termios& modes, std::uint32_t baud, std::optional<int> modemLines, DWORD length);

}  // namespace win32posix
