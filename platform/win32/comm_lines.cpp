// Break and modem lines: the checks every kind of serial handle shares, and the one place that
// picks the calls of the handle's kind.

#include "platform/win32/comm_lines.h"

namespace win32posix {
namespace {

// The calls of the handle's kind, or nullptr with the last error set (6 not open, 1 not a
// serial device, 1167 gone).
const CommLineCalls* CallsOf(HANDLE file, HandleRef& port) {
  port = FindHandle(file);
  if (!port) return nullptr;
  const CommLineCalls* calls = nullptr;
  switch (port->kind) {
    case HandleKind::Tty: calls = &kTtyCommLines; break;
    case HandleKind::Net: calls = &kNetCommLines; break;
    case HandleKind::File: break;
  }
  if (!calls) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  if (port->hungUp) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  return calls;
}

bool KnownFunction(DWORD function) {
  switch (function) {
    case SETRTS:
    case CLRRTS:
    case SETDTR:
    case CLRDTR:
    case SETBREAK:
    case CLRBREAK: return true;
    default: return false;
  }
}

}  // namespace
}  // namespace win32posix

using namespace win32posix;

BOOL EscapeCommFunction(HANDLE file, DWORD function) {
  HandleRef port;
  const CommLineCalls* calls = CallsOf(file, port);
  if (!calls) return FALSE;
  if (!KnownFunction(function)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return calls->escape(*port, function);
}

BOOL SetCommBreak(HANDLE file) { return EscapeCommFunction(file, SETBREAK); }

BOOL ClearCommBreak(HANDLE file) { return EscapeCommFunction(file, CLRBREAK); }

BOOL GetCommModemStatus(HANDLE file, DWORD* modemStat) {
  HandleRef port;
  const CommLineCalls* calls = CallsOf(file, port);
  if (!calls) return FALSE;
  if (!modemStat) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return calls->modemStatus(*port, modemStat);
}
