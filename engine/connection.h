#pragma once
// Starting and stopping the one connection.

#include <cstdint>

#include "engine/connection_state.h"

// Start: Running on, the commands updated, the port opened (OpenPort), "Started : ..." reported
// and then "open error ", "settings error " or "disk error " when the open, the settings line or
// the capture preparation failed; both panes cleared, the poll timer on, the edit line focused.
void StartConnection();
// Stop: a send under way cancelled first, then the poll timer off, the port no
// longer waited on (neither for bytes nor for its return), Running off, the commands updated, the
// pending packet flushed to the pane and the capture file, the port closed, "Stopped" reported;
// when that last capture failed, "disk error " and its code follow on the action line, else the
// cancelled send's "send error 995, N of M bytes sent".
void StopConnection();
// Opens the device (OpenDevice) and prepares the capture file.
// OpenError takes the code of a failed open; SettingsError the code of a settings line that the
// parser or the device refused (87), the device running on then with whatever it took, or of
// time-outs it did not take (then no stream, and PortOpen off); LastError
// the open's or the preparation's outcome; DevicePath what the port name stands for now.
// Always resets the pending packet and the received-byte counters; PortOpen tells whether the
// stream is open and the capture file prepared.
void OpenPort();
// Closes PortStream when it is open; PortOpen off.
void ClosePort();
