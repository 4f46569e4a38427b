#pragma once
// Internal to platform/win32: the objects behind HANDLE values, the errno -> Win32 code table,
// and the serial reads and writes that ReadFile and WriteFile hand a tty handle to.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace win32posix {

enum class HandleKind { File, Tty };

struct HandleObject {
  int fd = -1;
  HandleKind kind = HandleKind::File;
  DWORD access = 0;
  dev_t device = 0;  // the tty's device number: the key of its time-outs
  // Bytes a tty handle has read from the device and not yet handed out.
  std::vector<char> readAhead;
  std::size_t readAheadStart = 0;
  std::size_t readAheadEnd = 0;
  bool hungUp = false;  // the device hung up or vanished: every call fails from now on
};

// Registers an open object and returns its handle (never INVALID_HANDLE_VALUE or null).
HANDLE AddHandle(std::unique_ptr<HandleObject> object);
// The object of an open handle, or nullptr with the last error set to 6. Takes no lock when the
// calling thread looked up the same handle last and no handle has been closed since.
HandleObject* FindHandle(HANDLE handle);
// Unregisters the handle and returns its object, or nullptr with the last error set to 6.
std::unique_ptr<HandleObject> TakeHandle(HANDLE handle);

// The one table from errno to Win32 error codes.
DWORD Win32ErrorFromErrno(int error);
// SetLastError(Win32ErrorFromErrno(error)).
void SetLastErrorFromErrno(int error);

// Serial handles (serial_posix.cpp).
BOOL TtyRead(HandleObject& tty, void* buffer, DWORD toRead, DWORD* read);
BOOL TtyWrite(HandleObject& tty, const void* data, DWORD toWrite, DWORD* written);
// Makes the freshly opened tty `fd` (device number `device`) a port: exclusive for every
// opener (TIOCEXCL; the kernel lets only privileged processes through) and raw (RawModes).
// Returns 0, or the Win32 code of the call that failed; the tty may then be marked exclusive.
DWORD PrepareTty(int fd, dev_t device);
// Clears the exclusive mark before the tty is closed. Never fails: a tty that hung up lost it.
void ReleaseTty(int fd);

}  // namespace win32posix
