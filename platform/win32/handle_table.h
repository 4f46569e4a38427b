#pragma once
// Internal to platform/win32: the objects behind HANDLE values, the errno -> Win32 code table,
// and the serial reads and writes that ReadFile and WriteFile hand a tty handle to.

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace win32posix {

enum class HandleKind { File, Tty, Net };

struct NetConnection;  // a port on another machine (network_port.h)

// One open handle's object. The table and every call that uses the handle share it, so a handle
// closed on one thread while another thread is inside a call on it frees nothing under that
// call: the object, and the descriptor it holds, go when the last of them lets go.
struct HandleObject {
  HandleObject() = default;
  ~HandleObject();  // closes fd (a tty's exclusive mark first) when CloseHandle did not
  HandleObject(const HandleObject&) = delete;
  HandleObject& operator=(const HandleObject&) = delete;

  int fd = -1;
  HandleKind kind = HandleKind::File;
  DWORD access = 0;
  dev_t device = 0;  // the tty's device number: the key of its time-outs
  // Bytes a tty handle has read from the device and not yet handed out: at most its fixed size
  // (serial_posix.cpp), however fast the device sends.
  std::vector<char> readAhead;
  std::size_t readAheadStart = 0;
  std::size_t readAheadEnd = 0;
  bool hungUp = false;  // the device hung up or vanished: every call fails from now on
  std::shared_ptr<NetConnection> net;  // the connection of a network port's handle
};

// What a lookup hands out: the caller holds the object for as long as it uses it.
using HandleRef = std::shared_ptr<HandleObject>;

// Registers an open object and returns its handle (never INVALID_HANDLE_VALUE or null).
HANDLE AddHandle(std::unique_ptr<HandleObject> object);

namespace detail {
// The last lookup of a thread, good while no handle has been closed since: a thread that reads
// its own stream byte by byte finds its handle here without taking the table's lock. It holds
// no share of the object: a handle closed elsewhere is not kept open by a thread that looked it
// up once.
struct LastLookup {
  HANDLE handle = nullptr;
  std::weak_ptr<HandleObject> object;
  std::uint64_t closed = 0;
};
extern thread_local constinit LastLookup lastLookup;
extern std::atomic<std::uint64_t> handlesClosed;  // counts every handle closed so far
HandleRef FindHandleInTable(HANDLE handle);
}  // namespace detail

// The object of an open handle, or null with the last error set to 6. Takes no lock when the
// calling thread looked up the same handle last and no handle has been closed since.
inline HandleRef FindHandle(HANDLE handle) {
  const detail::LastLookup& last = detail::lastLookup;
  if (handle == last.handle &&
      last.closed == detail::handlesClosed.load(std::memory_order_seq_cst)) {
    HandleRef object = last.object.lock();
    // Closed between the look at the count and the lock: the table says so.
    if (object && last.closed == detail::handlesClosed.load(std::memory_order_seq_cst)) {
      return object;
    }
  }
  return detail::FindHandleInTable(handle);
}
// Unregisters the handle and returns its object, or null with the last error set to 6. Calls
// on other threads that found the handle before keep their share until they return.
HandleRef TakeHandle(HANDLE handle);
// The object of an open tty handle, or null with the last error set to 6 (bad handle),
// 1 (not a serial device) or 1167 (the device went away).
HandleRef FindTty(HANDLE handle);

// The one table from errno to Win32 error codes.
DWORD Win32ErrorFromErrno(int error);
// SetLastError(Win32ErrorFromErrno(error)).
void SetLastErrorFromErrno(int error);
// True for the errno values a tty call gives once its device went away (told as 1167).
inline bool DeviceGoneErrno(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

// Hands out up to `wanted` bytes that the tty handle has read ahead; returns how many.
inline DWORD TakeReadAhead(HandleObject& tty, char* out, DWORD wanted) {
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

// Serial handles (serial_posix.cpp).
BOOL TtyRead(HandleObject& tty, void* buffer, DWORD toRead, DWORD* read);
BOOL TtyWrite(HandleObject& tty, const void* data, DWORD toWrite, DWORD* written);
// Makes the freshly opened tty `fd` (device number `device`) a port: exclusive for every
// opener (TIOCEXCL; the kernel lets only privileged processes through) and raw (RawModes). Input
// that a tty not raw before took in is dropped.
// Returns 0, or the Win32 code of the call that failed; the tty may then be marked exclusive.
DWORD PrepareTty(int fd, dev_t device);
// Clears the exclusive mark before the tty is closed. Never fails: a tty that hung up lost it.
void ReleaseTty(int fd);

}  // namespace win32posix
