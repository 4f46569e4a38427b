#pragma once
// Internal to platform/win32: ports on other machines, served by a serial-port server such as
// ser2net. "rfc2217://HOST:PORT" speaks Telnet with the COM-PORT option (RFC 2217), so line
// settings, break and the modem lines travel with the data; "tcp://HOST:PORT" carries the bytes
// alone. HOST is a name, an IPv4 address or an IPv6 address in brackets.
//
// The handle behaves as a tty handle does: reads under the COMMTIMEOUTS of the port (kept per
// port name, as a tty's are kept per device), writes bounded by its write time-out, purge, the
// queues, a descriptor to wait on. A lost connection fails every later call with 64, as a tty
// that hung up does with 1167 (10055 when a cap below dropped it). The server's
// FLOWCONTROL-SUSPEND holds the writes and the commands until its FLOWCONTROL-RESUME.
//
// A COM port keeps its settings between handles; a server resets its device when the connection
// ends. So a connection outlives its handle for a moment (kLingerMs): an open of the same name
// meanwhile takes it over, settings and all, as the program opens its port once to configure it
// and once more as its stream. It is closed when the moment passes unclaimed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32/comm_wait.h"
#include "platform/win32/handle_table.h"
#include "platform/win32/win32.h"

namespace win32posix {

constexpr std::uint32_t kLingerMs = 1000;

// What a server can make the client hold. Past a cap the connection is dropped: every later call
// fails with 10055 (WSAENOBUFS), what came before still read first.
// Data received and not read yet. The reads take it as it comes; it piles up only while a call
// takes the server's data in without handing it out: the settings exchange (for at most its
// answer time-out), a look at the modem lines, a write held by the server's flow control. 1 MiB
// is over ten seconds of a 921600-baud line; a server that sends more meanwhile floods.
constexpr std::size_t kMostDataHeld = 1 << 20;
// Answers and commands the server has not taken. A dozen of a few bytes each when it serves a
// line; 64 KiB is a server that asks and asks without reading.
constexpr std::size_t kMostOwed = 64 << 10;
// What an input purge reads of the socket at most, so a server that never stops sending cannot
// hold it; the rest counts as data sent after the purge.
constexpr std::size_t kPurgeBudget = 1 << 20;
// (A sub-negotiation is cut, and the connection dropped, past telnet::kLongestSubNegotiation.)

// The parts of a network port's name.
struct NetworkPortName {
  bool telnet = false;  // rfc2217:// (else tcp://)
  std::string host;     // without the brackets of an IPv6 address
  std::uint16_t port = 0;
};
// Splits `name`; false when it is not "rfc2217://HOST:PORT" or "tcp://HOST:PORT" with a host and
// a port from 1 to 65535 (the scheme in any case), *parsed unchanged then.
bool ParseNetworkPortName(const std::string& name, NetworkPortName* parsed);

// Connects to the port `name` names (IsNetworkPortName), asking the calling thread's wait hook
// whether to go on waiting, or takes over the connection a handle of that name left a moment ago.
// For rfc2217, negotiates the options and asks the line settings in use (a server that does not
// answer in time is waited for no longer: SetCommState then tells). Returns the handle, or
// INVALID_HANDLE_VALUE with 123 (a malformed name), 5 (a handle of that name is open), 11001 (no
// such host), 1225 (refused), 1231 or 1232 (no route), 1460 (no answer within the connect
// time-out), 995 (the wait hook ended the wait).
HANDLE NetOpen(const std::string& name, DWORD access);
// ReadFile, WriteFile and CloseHandle of a network port handle.
BOOL NetRead(HandleObject& port, void* buffer, DWORD toRead, DWORD* read);
BOOL NetWrite(HandleObject& port, const void* data, DWORD toWrite, DWORD* written);
void NetClose(HandleObject& port);

// The comm calls of a network port handle, with the contracts of win32.h. Line settings exist on
// rfc2217 ports only: a tcp port answers GetCommState and SetCommState with 1, as a handle that
// is not a serial device does.
BOOL NetGetCommState(HandleObject& port, DCB* dcb);
BOOL NetSetCommState(HandleObject& port, const DCB* dcb);
BOOL NetGetCommTimeouts(HandleObject& port, COMMTIMEOUTS* timeouts);
BOOL NetSetCommTimeouts(HandleObject& port, const COMMTIMEOUTS* timeouts);
BOOL NetClearCommError(HandleObject& port, DWORD* errors, COMSTAT* stat);
BOOL NetPurgeComm(HandleObject& port, DWORD flags);
BOOL NetGetCommWait(HandleObject& port, CommWait* wait);

// Break and the modem lines of an rfc2217 port, for SetCommBreak, ClearCommBreak,
// EscapeCommFunction and GetCommModemStatus.
enum class NetLine { Break, Dtr, Rts };
// Asks the server to set `line` on or off (SET-CONTROL); the answer is not waited for. TRUE when
// the request went out; FALSE with 1 on a tcp port, 64 once the connection is lost; nothing is
// sent then.
BOOL NetSetLine(HandleObject& port, NetLine line, bool on);
// The modem lines the server told last (NOTIFY-MODEMSTATE), as GetCommModemStatus gives them:
// 0x10 CTS, 0x20 DSR, 0x40 RI, 0x80 DCD. FALSE with 997 while the server has told none (a device
// without modem lines never does), 1 on a tcp port, 64 once the connection is lost; *status
// unchanged then.
BOOL NetGetModemStatus(HandleObject& port, DWORD* status);

// The most a connection's buffers held: data not read yet, and bytes owed to the server.
struct NetHeld {
  std::size_t data = 0;
  std::size_t owed = 0;
};
NetHeld NetMostHeld(HandleObject& port);

// The object of `handle` when it is an open network port; otherwise null, the last error
// unchanged.
HandleRef FindNetPort(HANDLE handle);

}  // namespace win32posix
