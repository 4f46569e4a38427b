#pragma once
// Internal to platform/win32: the break and modem-line calls of each kind of serial handle.
// comm_lines.cpp checks the handle and the function, then hands the call to the calls of the
// handle's kind; a new kind of serial handle adds its calls here and one case there.

#include "platform/win32/handle_table.h"
#include "platform/win32/win32.h"

namespace win32posix {

struct CommLineCalls {
  // One of SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK (checked before); the contract of
  // EscapeCommFunction.
  BOOL (*escape)(HandleObject& port, DWORD function);
  // The contract of GetCommModemStatus; `modemStat` is not null.
  BOOL (*modemStatus)(HandleObject& port, DWORD* modemStat);
};

// A tty's (comm_lines_tty.cpp): the TIOC ioctls, through the seam of posix_seams.h.
extern const CommLineCalls kTtyCommLines;
// A network port's (comm_lines_net.cpp): the RFC 2217 requests; a tcp port answers 1.
extern const CommLineCalls kNetCommLines;

}  // namespace win32posix
