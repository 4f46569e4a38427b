#pragma once
// Opening the device: what Start and reconnection share. The device is configured through a
// handle of its own, closed again, then opened as PortStream.

#include <cstdint>
#include <string>

// Configures the device named by PortName from SettingsLine and the fixed time-outs (a write
// ends after 50 ms with what the device took) and opens it as PortStream. Returns 0, or the code
// of the configuration open that failed. SettingsError takes the code of a settings line that
// the parser or the device refused (87), the device running on then with whatever it took, or
// of the time-outs the device did not take, the stream then not opened (LastError the same);
// LastError the stream open's result when the configuration open succeeded. A port on another
// machine keeps the window's messages running while it connects; a Stop meanwhile (Running
// off) ends the open with 995 and no stream.
std::int32_t OpenDevice();

// What the port name stands for now (a device path); only the device a connection started on is
// opened again after it went away.
std::string DeviceOfPortName();
