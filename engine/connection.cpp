#include "engine/connection.h"

#include <string>

#include "engine/capture.h"
#include "engine/receive.h"
#include "engine/reconnect.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/transmit.h"
#include "platform/forms/memo.h"
#include "platform/forms/port_watch.h"
#include "platform/forms/std_controls.h"
#include "platform/forms/timer.h"
#include "platform/rtl/short_string.h"
#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"
#include "windows/Unit1.h"

namespace {

// A write returns after at most this long with what the device took, so that a send can keep
// the window alive between its writes and notice a device that takes nothing.
constexpr DWORD kWriteTimeoutMs = 50;

// The device is configured through its own exclusive handle and runs on whatever state it has
// then. A settings line that the parser or the device refused is kept in SettingsError, to be
// told; a name without line settings (an ordinary file) has none to refuse.
void ConfigureDevice(HANDLE device) {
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
  GetCommTimeouts(device, &timeouts);
  timeouts.ReadIntervalTimeout = 1;
  timeouts.ReadTotalTimeoutMultiplier = 1;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
  SetCommTimeouts(device, &timeouts);
  CloseHandle(device);
}

void ResetCounters() {
  ConnectionState.ForgetPendingPacket();
  ConnectionState.PendingStart = GetTickCount();
  ConnectionState.LastByteTick = ConnectionState.PendingStart;
  ConnectionState.TotalReceived = 0;
  ConnectionState.LastCountShown = 0;
  ConnectionState.CountMode = false;
}

}  // namespace

std::int32_t OpenDevice() {
  ConnectionState.SettingsError = 0;
  const std::string port = Settings.PortName.str();
  HANDLE device = CreateFileA(port.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) return static_cast<std::int32_t>(GetLastError());
  ConfigureDevice(device);
  ConnectionState.LastError = ConnectionState.PortStream.Open(port);
  return ConnectionState.LastError;
}

void OpenPort() {
  TConnectionState& c = ConnectionState;
  c.PortOpen = false;
  c.DevicePath = win32posix::ResolveDevicePath(Settings.PortName.str());
  c.OpenError = OpenDevice();
  if (c.OpenError == 0) PrepareCaptureFile();
  ResetCounters();
  c.PortOpen = c.OpenError == 0 && c.LastError == 0;
}

void ClosePort() {
  // Also after a failed capture preparation: the device is never left held after Stop.
  if (ConnectionState.PortStream.IsOpen()) ConnectionState.PortStream.Close();
  ConnectionState.PortOpen = false;
}

void StartConnection() {
  ConnectionState.Running = true;
  UpdateCommandStates();
  OpenPort();
  ReportStatus(skStarted);
  // One failure fits on the action line: the port that did not open, else the settings it did
  // not take, else the capture folder.
  if (ConnectionState.OpenError != 0) {
    ReportStatus(skOpenError);
  } else if (ConnectionState.SettingsError != 0) {
    ReportStatus(skSettingsError);
  } else if (!ConnectionState.PortOpen) {
    ReportStatus(skDiskError);
  }
  Form1->Memo1->Lines().Clear();
  Form1->Memo2->Lines().Clear();
  Form1->Timer1->SetEnabled(true);
  Form1->Edit1->SetFocus();
}

void StopConnection() {
  CancelSend();
  Form1->Timer1->SetEnabled(false);
  EndWaitingForPort();
  Form1->PortWatch1->Stop();  // before the port closes under it
  ConnectionState.Running = false;
  UpdateCommandStates();
  // Nothing received is lost: the pending packet goes out now. Its capture can fail, and the
  // stopped status would wipe that report, so it is told again after it.
  bool lastCaptureFailed = false;
  if (ConnectionState.PacketPending()) {
    FlushPacket();
    lastCaptureFailed = Settings.WriteAllReceived && ConnectionState.LastError != 0;
  }
  ClosePort();
  ReportStatus(skStopped);
  if (lastCaptureFailed) ReportStatus(skDiskError);
}
