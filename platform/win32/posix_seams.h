#pragma once
// Settings of the POSIX layer that the Win32 calls do not carry: where "COMn" points, and the
// tick source. Tests use them to keep away from real hardware and from wall-clock time.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32/win32.h"

namespace win32posix {

// "COMn" names `folder` + `prefix` + (n - 1). The default is "/dev/" and "ttyS".
void SetComPortFolder(std::string folder, std::string prefix);

// Makes GetTickCount read `value` now and count on from there.
void SetTickCountOrigin(std::uint32_t value);
// Replaces the clock behind GetTickCount; an empty function restores the monotonic clock.
void SetTickCountSource(std::function<std::uint32_t()> source);

// Runs `hook` inside CreateFileA between its look at a path it may create and its open, where
// another program could make the file; an empty function (the default) runs nothing.
void SetBetweenLookAndOpen(std::function<void()> hook);

// Replaces the clock behind GetLocalTime; an empty function restores the system's wall clock.
void SetLocalTimeSource(std::function<SYSTEMTIME()> source);

// Runs about every 10 ms while the calling thread waits for a network port's server (to connect,
// or to answer the line settings); returning false ends the wait and the call fails with 995.
// Each thread has its own hook: setting one changes no other thread's. Must not close the handle
// being waited for. An empty function (the default) just waits.
void SetNetworkWaitHook(std::function<bool()> hook);
// The longest a connect waits (default 5000 ms), and the longest the server's answers to the
// option negotiation and to each set of line settings are waited for (default 2000 ms).
void SetNetworkTimeouts(std::uint32_t connectMs, std::uint32_t answerMs);
// The ioctl behind the break and modem-line calls on a tty: `request` is TIOCSBRK, TIOCCBRK,
// TIOCMBIS, TIOCMBIC or TIOCMGET, `bits` the lines for the TIOCM requests (nullptr for the
// break); 0, or -1 with errno set, as ioctl(2). Tests put a device with modem lines behind it
// (a pseudo-terminal has none); an empty function restores the system's ioctl.
using TtyLineIoctl = std::function<int(int fd, unsigned long request, int* bits)>;
void SetTtyLineIoctl(TtyLineIoctl ioctl);

}  // namespace win32posix
