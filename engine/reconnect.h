#pragma once
// Following the device: when the port fails because the device went away (unplugged, hung up),
// the connection waits for a device of the same name and opens it again, so a re-plugged
// adapter carries on where it stopped: same capture file, same counters, same panes.

#include <cstdint>

// The reconnect timer's interval while waiting, and the least TickCount time between two
// attempts (a little under the interval, so a tick that comes a millisecond short still tries).
constexpr std::uint32_t kReconnectIntervalMs = 500;
constexpr std::uint32_t kReconnectSpacingMs = 450;

// True for a port result that means the device is gone (1167: hung up or vanished; 64: the
// connection to a port on another machine was lost).
bool DeviceWentAway(std::int32_t result);
// True for a Start's open error that means the port is not there (yet): no such device or path,
// or a server that refuses, cannot be reached or does not answer.
bool PortAbsent(std::int32_t openError);

// Waiting and attempting: Terminal::WaitForPort, WaitForAbsentPort, ReconnectTick and
// EndWaitingForPort.
