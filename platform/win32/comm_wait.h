#pragma once
// Waiting for a serial device without a thread of its own: the Linux form of waiting for the comm
// event of a received character. An event loop watches the descriptor given here for
// readability, and reads through ReadFile once it is told.

#include "platform/win32/win32.h"

namespace win32posix {

struct CommWait {
  int fd = -1;         // readable once a byte arrives, the device hangs up or it vanishes
  bool ready = false;  // a ReadFile now would not wait: bytes are read ahead, or the device is gone
};

// What to wait on before the next ReadFile of the serial handle `file`. TRUE with *wait filled;
// FALSE with 6 for a handle that is not open, 1 for one that is not a serial device (an
// ordinary file always reads at once, so waiting on it could never sleep); *wait is unchanged
// then. The descriptor belongs to the handle: stop watching it before the handle is closed.
BOOL GetCommWait(HANDLE file, CommWait* wait);

}  // namespace win32posix
