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

// Replaces the clock behind GetLocalTime; an empty function restores the system's wall clock.
void SetLocalTimeSource(std::function<SYSTEMTIME()> source);

}  // namespace win32posix
