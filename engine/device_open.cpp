#include "engine/device_open.h"

#include "engine/terminal.h"
#include "platform/rtl/short_string.h"
#include "platform/win32/port_names.h"
#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"

namespace {

// A port on another machine can take seconds to connect and to answer its settings: the window
// answers meanwhile, and Stop ends the wait.
class WindowAliveWhileConnecting {
 public:
  explicit WindowAliveWhileConnecting(Terminal& terminal) {
    win32posix::SetNetworkWaitHook([&terminal] {
      terminal.Schedule().ProcessMessages();
      return terminal.ConnectionState.Running;
    });
  }
  ~WindowAliveWhileConnecting() { win32posix::SetNetworkWaitHook({}); }
  WindowAliveWhileConnecting(const WindowAliveWhileConnecting&) = delete;
  WindowAliveWhileConnecting& operator=(const WindowAliveWhileConnecting&) = delete;
};

}  // namespace

// The device is configured through its own exclusive handle and runs on whatever state it has
// then. A settings line that the parser or the device refused is kept in SettingsError, to be
// told; a name without line settings (an ordinary file) has none to refuse. Returns the code of
// the time-outs a device with line settings did not take, or 0: without its write time-out a
// stalled device would hold a write for ever.
DWORD Terminal::ConfigureDevice(HANDLE device) {
  DCB dcb{};
  dcb.DCBlength = 28;
  const bool hasLineSettings = GetCommState(device, &dcb);
  rtl::ShortString<255> mode{};
  mode = Settings.PortName.str() + ": " + Settings.SettingsLine.str();
  const bool built = BuildCommDCBA(mode.str().c_str(), &dcb);
  const DWORD buildError = built ? ERROR_SUCCESS : GetLastError();
  const bool applied = SetCommState(device, &dcb);
  if (hasLineSettings && !built) {
    ConnectionState.SettingsError = static_cast<std::int32_t>(buildError);
  } else if (hasLineSettings && !applied) {
    ConnectionState.SettingsError = static_cast<std::int32_t>(GetLastError());
  }
  COMMTIMEOUTS timeouts{};
  bool timed = GetCommTimeouts(device, &timeouts);
  timeouts.ReadIntervalTimeout = 1;
  timeouts.ReadTotalTimeoutMultiplier = 1;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
  timed = timed && SetCommTimeouts(device, &timeouts);
  const DWORD timeoutsError = hasLineSettings && !timed ? GetLastError() : ERROR_SUCCESS;
  CloseHandle(device);
  return timeoutsError;
}

std::int32_t Terminal::OpenDevice() {
  ConnectionState.SettingsError = 0;
  const std::string port = Settings.PortName.str();
  const WindowAliveWhileConnecting alive(*this);
  HANDLE device = CreateFileA(port.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) return static_cast<std::int32_t>(GetLastError());
  if (const DWORD error = ConfigureDevice(device); error != ERROR_SUCCESS) {
    ConnectionState.SettingsError = ConnectionState.LastError = static_cast<std::int32_t>(error);
    return 0;  // opened, not usable: no stream
  }
  // Stop came while the port answered its settings: the stream is not opened after it.
  if (!ConnectionState.Running) return static_cast<std::int32_t>(ERROR_OPERATION_ABORTED);
  ConnectionState.LastError = ConnectionState.PortStream.Open(port);
  return ConnectionState.LastError;
}

std::string Terminal::DeviceOfPortName() const {
  return win32posix::ResolveDevicePath(Settings.PortName.str());
}
