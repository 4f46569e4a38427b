#include "platform/win32/comm_wait.h"

#include "platform/win32/handle_table.h"
#include "platform/win32/network_port.h"

namespace win32posix {

BOOL GetCommWait(HANDLE file, CommWait* wait) {
  HandleRef object = FindHandle(file);
  if (!object) return FALSE;
  if (object->kind == HandleKind::Net) return NetGetCommWait(*object, wait);
  if (object->kind != HandleKind::Tty) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  // The descriptor says nothing of bytes already read ahead, nor of a hang-up this handle has
  // seen and the device no longer shows.
  wait->fd = object->fd;
  wait->ready = object->hungUp || object->readAheadEnd > object->readAheadStart;
  return TRUE;
}

}  // namespace win32posix
