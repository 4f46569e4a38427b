#pragma once
// Baud rates through the kernel's termios2 interface, which takes any rate. Kept apart from
// <termios.h>, whose definitions clash with the kernel's.

#include <cstdint>

namespace win32posix {

// Sets input and output rate of the tty `fd` to `baud`: the standard code when the rate has one,
// otherwise the rate itself. Returns 0 or errno; the rate is unchanged on failure.
int SetTtyBaud(int fd, std::uint32_t baud);

// Reads the output rate of the tty `fd`, whichever encoding the driver keeps.
// Returns 0 or errno; `baud` is unchanged on failure.
int GetTtyBaud(int fd, std::uint32_t& baud);

}  // namespace win32posix
