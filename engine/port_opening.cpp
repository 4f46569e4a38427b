// The terminal opens its port (for Start and for a reconnect attempt): the settings' port and
// line, opened as device_open.h tells, the outcome kept in ConnectionState.

#include <string>
#include <utility>

#include "engine/device_open.h"
#include "engine/terminal.h"
#include "platform/win32/port_names.h"

void Terminal::OpenDevice(std::function<void(std::int32_t opened)> then) {
  ConnectionState.SettingsError = 0;
  opening_.Begin(Settings.PortName.str(), Settings.SettingsLine.str(),
                 [this, then = std::move(then)](DeviceOpened& opened) {
                   TConnectionState& c = ConnectionState;
                   c.SettingsError = opened.settingsError;
                   if (opened.lastError) c.LastError = *opened.lastError;
                   if (opened.stream.IsOpen()) c.PortStream = std::move(opened.stream);
                   then(opened.openError);
                 });
}

std::string Terminal::DeviceOfPortName() const {
  return win32posix::ResolveDevicePath(Settings.PortName.str());
}
