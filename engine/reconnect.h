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
// After the receive loop told such a failure: with reconnection on and while running, releases
// the gone device, stops the poll timer, starts the reconnect timer and tells on the action line
// that the connection waits for the port. Otherwise, and while already waiting, does nothing.
void WaitForPort();
// True for a Start's open error that means the port is not there (yet): no such device or path,
// or a server that refuses, cannot be reached or does not answer.
bool PortAbsent(std::int32_t openError);
// After a Start whose open failed so: with reconnection on, waits for the port as for one that
// went away (the reconnect timer, "open error N; waiting for" the port). Its first successful
// open also prepares the capture file, as Start would have. Otherwise does nothing.
void WaitForAbsentPort();
// One tick of the reconnect timer: once kReconnectSpacingMs of TickCount have passed since the
// last attempt, and while the port name still stands for the device the connection started on,
// configures and opens the port again as Start does, without touching the capture file or the
// counters. On success the poll timer runs again and the action line says so; a failed attempt
// leaves everything waiting. Waiting ends here too when it has no more reason (stopped, or
// reconnection turned off).
void ReconnectTick();
// Ends the waiting at once: the reconnect timer off (Stop).
void EndWaitingForPort();
