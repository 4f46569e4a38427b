// Break and modem lines of a port on another machine: the RFC 2217 requests of network_port.h.

#include "platform/win32/comm_lines.h"
#include "platform/win32/network_port.h"

namespace win32posix {
namespace {

BOOL Escape(HandleObject& port, DWORD function) {
  switch (function) {
    case SETBREAK: return NetSetLine(port, NetLine::Break, true);
    case CLRBREAK: return NetSetLine(port, NetLine::Break, false);
    case SETDTR: return NetSetLine(port, NetLine::Dtr, true);
    case CLRDTR: return NetSetLine(port, NetLine::Dtr, false);
    case SETRTS: return NetSetLine(port, NetLine::Rts, true);
    default: return NetSetLine(port, NetLine::Rts, false);  // CLRRTS
  }
}

BOOL ModemStatus(HandleObject& port, DWORD* modemStat) {
  return NetGetModemStatus(port, modemStat);
}

}  // namespace

const CommLineCalls kNetCommLines{Escape, ModemStatus};

}  // namespace win32posix
