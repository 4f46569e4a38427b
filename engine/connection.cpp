#include "engine/terminal.h"

#include <string>

#include "engine/device_open.h"
#include "engine/network_ports.h"
#include "engine/reconnect.h"
#include "engine/user_options.h"
#include "platform/win32/port_names.h"
#include "platform/win32/win32.h"

namespace {

void ResetCounters(TConnectionState& c) {
  c.ForgetPendingPacket();
  c.PendingStart = GetTickCount();
  c.LastByteTick = c.PendingStart;
  c.TotalReceived = 0;
  c.LastCountShown = 0;
  c.CountMode = false;
}

}  // namespace

void Terminal::OpenPort() {
  TConnectionState& c = ConnectionState;
  c.PortOpen = false;
  c.DevicePath = DeviceOfPortName();
  c.OpenError = OpenDevice();
  const bool opened = c.OpenError == 0 && c.PortStream.IsOpen();  // not when its time-outs failed
  if (opened) PrepareCaptureFile();
  ResetCounters(c);
  c.PortOpen = opened && c.LastError == 0;
}

void Terminal::ClosePort() {
  StopMacros();
  EndLineActions();  // no break or DTR pulse left half done
  // Also after a failed capture preparation: the device is never left held after Stop.
  if (ConnectionState.PortStream.IsOpen()) ConnectionState.PortStream.Close();
  ConnectionState.PortOpen = false;
}

void Terminal::StartConnection() {
  ConnectionState.Running = true;
  UpdateCommandStates();
  // A server may take seconds to answer; the window says what it waits for meanwhile.
  if (win32posix::IsNetworkPortName(Settings.PortName.str())) ReportStatus(skConnecting);
  OpenPort();
  if (!ConnectionState.Running) return;  // Stop came while the port connected, and told it
  if (ConnectionState.OpenError == 0) {
    TellIfOptionsNotSaved(RememberNetworkPort(Settings.PortName.str()));
  }
  ReportStatus(skStarted);
  // One failure fits on the action line: the port that did not open, else the settings it did
  // not take, else the capture folder.
  if (ConnectionState.OpenError != 0) {
    ReportStatus(skOpenError);
    WaitForAbsentPort();
  } else if (ConnectionState.SettingsError != 0) {
    ReportStatus(skSettingsError);
  } else if (!ConnectionState.PortOpen) {
    ReportStatus(skDiskError);
  }
  MainView& view = View();
  view.PaneOf(Pane::Received).Clear();
  view.PaneOf(Pane::Sent).Clear();
  Schedule().SetPollTimer(
      !ConnectionState.WaitingForPort);  // a port waited for has nothing to poll
  view.FocusEdit();
}

void Terminal::StopConnection() {
  const bool sendCancelled = ConnectionState.Sending;
  CancelSend();
  Schedule().SetPollTimer(false);
  EndWaitingForPort();
  Schedule().StopWatchingPort();  // before the port closes under it
  ConnectionState.Running = false;
  UpdateCommandStates();
  // Nothing received is lost: the pending packet goes out now. Its capture can fail, and the
  // stopped status would wipe that report, so it is told again after it.
  bool lastCaptureFailed = false;
  if (ConnectionState.PacketPending()) {
    FlushPacket();
    lastCaptureFailed = Settings.WriteAllReceived && ConnectionState.LastError != 0;
  }
  FinishDecoding();
  ClosePort();
  ReportStatus(skStopped);
  // What stopped short stays told: a lost capture first, else the send cut off.
  if (lastCaptureFailed) {
    ReportStatus(skDiskError);
  } else if (sendCancelled) {
    ReportStatus(skSendCancelled);
  }
}
