#pragma once
// Opening the device, what Start and reconnection share: Terminal::OpenDevice (terminal.h). The
// device is configured through a handle of its own, closed again, then opened as PortStream.

#include <cstdint>

// A write returns after at most this long with what the device took, so that a send can keep
// the window alive between its writes and notice a device that takes nothing.
inline constexpr std::uint32_t kWriteTimeoutMs = 50;
