// A server's byte stream, cut anywhere and amplified into floods, played against a network port
// through the Win32 calls (read, write, settings, purge, the queues and the modem lines): every
// call returns, the port never holds more than its caps, and once it drops a connection every
// later call tells why.
//
// The input is a list of steps; each step's first byte picks what happens:
//   0-1  the server sends the next N bytes (N the byte after, a cut anywhere)
//   2    the server sends the next N bytes R * 1024 times (a flood)
//   3    ReadFile of up to N bytes
//   4    WriteFile of N bytes (0xFF among them)
//   5    GetCommState and SetCommState at a rate the input picks
//   6    PurgeComm of input and output
//   7    ClearCommError and GetCommModemStatus

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win32/handle_table.h"
#include "platform/win32/network_port.h"
#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"

namespace {

// The most one input sends in all: enough to pass every cap, bounded so a run stays quick.
constexpr std::size_t kMostSent = 4 << 20;
// What one recv may add past the cap on data held.
constexpr std::size_t kOneReceive = 64 << 10;

int listener = -1;
std::string name;

void Listen() {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      listen(listener, 4) ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length)) {
    std::abort();
  }
  name = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  // Nothing is waited for: a server that has not answered yet is not answered later.
  win32posix::SetNetworkTimeouts(5000, 0);
}

void Check(HANDLE port, bool& dropped, DWORD& why, BOOL ok) {
  const win32posix::HandleRef object = win32posix::FindNetPort(port);
  if (!object) std::abort();
  const win32posix::NetHeld most = win32posix::NetMostHeld(*object);
  if (most.data > win32posix::kMostDataHeld + kOneReceive) std::abort();
  if (most.owed > win32posix::kMostOwed) std::abort();
  if (ok) return;
  const DWORD error = GetLastError();
  if (error == WSAENOBUFS || error == ERROR_NETNAME_DELETED) {
    if (dropped && error != why) std::abort();  // the first reason stays
    dropped = true;
    why = error;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (listener < 0) Listen();
  HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) std::abort();
  const int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (server < 0) std::abort();
  COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 1};  // reads take what is there; writes wait 1 ms
  if (!SetCommTimeouts(port, &timeouts)) std::abort();

  bool dropped = false;
  DWORD why = 0;
  std::size_t sent = 0;
  std::string buffer(256, '\0');
  std::size_t i = 0;
  auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const std::uint8_t op = next() % 8;
    const std::size_t n = next();
    BOOL ok = TRUE;
    switch (op) {
      case 0:
      case 1:
      case 2: {
        const std::size_t repeats = op == 2 ? (1 + next() % 8) * 1024 : 1;
        const std::size_t take = std::min(n, size - i);
        for (std::size_t r = 0; r < repeats && take > 0 && sent < kMostSent; ++r) {
          const ssize_t put = send(server, data + i, take, MSG_NOSIGNAL | MSG_DONTWAIT);
          if (put <= 0) break;  // the client's buffers are full: the server waits no longer
          sent += static_cast<std::size_t>(put);
        }
        i += take;
        continue;
      }
      case 3: {
        DWORD got = 0;
        ok = ReadFile(port, buffer.data(), static_cast<DWORD>(n), &got, nullptr);
        if (got > n) std::abort();
        break;
      }
      case 4: {
        for (std::size_t k = 0; k < n; ++k) buffer[k] = static_cast<char>(k % 3 ? 0xFF : k);
        DWORD written = 0;
        ok = WriteFile(port, buffer.data(), static_cast<DWORD>(n), &written, nullptr);
        if (written > n) std::abort();
        break;
      }
      case 5: {
        DCB dcb{};
        dcb.DCBlength = 28;
        ok = GetCommState(port, &dcb);
        if (ok) {
          dcb.BaudRate = 300u << (n % 10);
          ok = SetCommState(port, &dcb);
        }
        break;
      }
      case 6: ok = PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR); break;
      case 7: {
        COMSTAT stat{};
        DWORD lines = 0;
        ok = ClearCommError(port, nullptr, &stat) &&
             (GetCommModemStatus(port, &lines) || GetLastError() == ERROR_IO_PENDING);
        break;
      }
    }
    // A dropped connection never works again; only what it received before is still read.
    if (dropped && ok && op != 3) std::abort();
    Check(port, dropped, why, ok);
  }
  // The port sees the server go before its handle closes, so no connection lingers to be taken
  // over by the next input's open.
  close(server);
  for (int purges = 0; purges < 1000 && PurgeComm(port, PURGE_RXCLEAR); ++purges) {
  }
  CloseHandle(port);
  return 0;
}
