#pragma once
// Internal to platform/win32: reaching the server of a port on another machine, and the waits
// that ask the caller's wait hook whether to go on (network_connect_posix.cpp).

#include <cstdint>

#include "platform/win32/network_port.h"
#include "platform/win32/win32.h"

namespace win32posix {

// How long a wait runs between two calls of the wait hook.
constexpr int kHookSliceMs = 10;

// The longest the server's answers are waited for (SetNetworkTimeouts).
std::uint32_t AnswerTimeoutMs();

// Runs the calling thread's wait hook (SetNetworkWaitHook); false when it ends the wait.
bool CallWaitHook();

// Looks up `name`'s host and connects to its port within the connect time-out, on a helper
// thread, running the wait hook meanwhile. Returns the connected socket (non-blocking, no delay
// for small writes), or -1 with *error set: 11001 no such host, 1225 refused, 1231 or 1232 no
// route, 1460 no answer in time, 995 the hook ended the wait, another code for a failure of the
// system.
int ConnectToServer(const NetworkPortName& name, DWORD* error);

}  // namespace win32posix
