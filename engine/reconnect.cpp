#include "engine/reconnect.h"

#include "engine/terminal.h"
#include "platform/win32/win32.h"

bool DeviceWentAway(std::int32_t result) {
  return result == static_cast<std::int32_t>(ERROR_DEVICE_NOT_CONNECTED) ||
         result == static_cast<std::int32_t>(ERROR_NETNAME_DELETED);
}

void Terminal::WaitForPort() {
  TConnectionState& c = ConnectionState;
  if (!UserOptions.Reconnect || !c.Running || c.WaitingForPort) return;
  StopMacros();
  EndLineActions();
  // The gone device is let go at once: a re-plugged adapter then gets its old name back.
  c.PortStream.Close();
  c.WaitingForPort = true;
  c.LastAttempt = GetTickCount();
  Schedule().SetPollTimer(false);
  Schedule().SetReconnectTimer(true);
  ReportStatus(skWaitingForPort);
}

bool PortAbsent(std::int32_t openError) {
  switch (static_cast<DWORD>(openError)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_CONNECTION_REFUSED:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_TIMEOUT: return true;
    default: return false;
  }
}

void Terminal::WaitForAbsentPort() {
  TConnectionState& c = ConnectionState;
  if (!UserOptions.Reconnect || !c.Running || c.WaitingForPort || !PortAbsent(c.OpenError) ||
      Settings.PortName.length == 0) {
    return;
  }
  c.WaitingForPort = true;
  c.LastAttempt = GetTickCount();
  Schedule().SetPollTimer(false);
  Schedule().SetReconnectTimer(true);
  ReportStatus(skWaitingToOpen);
}

void Terminal::EndWaitingForPort() {
  ConnectionState.WaitingForPort = false;
  Schedule().SetReconnectTimer(false);
}

void Terminal::ReconnectTick() {
  TConnectionState& c = ConnectionState;
  if (!c.Running || !c.WaitingForPort || !UserOptions.Reconnect) {
    EndWaitingForPort();
    return;
  }
  const std::uint32_t now = GetTickCount();
  if (static_cast<std::uint32_t>(now - c.LastAttempt) < kReconnectSpacingMs) return;
  c.LastAttempt = now;
  // A name may stand for something else once its device is gone: "COM1" whose link in the
  // working folder vanished means the built-in /dev/ttyS0, which may be the system console.
  // Only the device the connection started on is taken again.
  if (DeviceOfPortName() != c.DevicePath) return;
  // A port on another machine connects on a thread while this timer ticks on: one attempt at
  // a time.
  if (Opening()) return;
  OpenDevice([this](std::int32_t opened) { FinishReconnect(opened); });
}

void Terminal::FinishReconnect(std::int32_t opened) {
  TConnectionState& c = ConnectionState;
  // No stream after a successful open: its time-outs failed, tried again later.
  if (opened != 0 || !c.PortStream.IsOpen()) return;
  if (!c.Running || !c.WaitingForPort) {  // stopped while it connected
    c.PortStream.Close();
    return;
  }
  EndWaitingForPort();
  c.LastError = 0;
  ReportStatus(skReconnected);
  if (c.OpenError != 0) {  // absent at Start: what Start did not get to is done now
    c.OpenError = 0;
    TellIfOptionsNotSaved(RememberNetworkPort(Settings.PortName.str()));
    PrepareCaptureFile();
    c.PortOpen = c.LastError == 0;
    if (!c.PortOpen) ReportStatus(skDiskError);
  }
  Schedule().SetPollTimer(true);
  Schedule().FollowLines();
}
