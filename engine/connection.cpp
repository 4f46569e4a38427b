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
  ConnectionState.PortOpen = false;
  ConnectionState.DevicePath = DeviceOfPortName();
  OpenDevice([this](std::int32_t opened) { FinishStart(opened); });
}

void Terminal::FinishStart(std::int32_t opened) {
  TConnectionState& c = ConnectionState;
  c.OpenError = opened;
  const bool streamOpen = c.OpenError == 0 && c.PortStream.IsOpen();  // not when time-outs failed
  if (streamOpen) PrepareCaptureFile();
  ResetCounters(c);
  c.PortOpen = streamOpen && c.LastError == 0;
  if (c.OpenError == 0) TellIfOptionsNotSaved(RememberNetworkPort(Settings.PortName.str()));
  ReportStatus(skStarted);
  // One failure fits on the action line: the port that did not open, else the settings it did
  // not take, else the capture folder.
  if (c.OpenError != 0) {
    ReportStatus(skOpenError);
    WaitForAbsentPort();
  } else if (c.SettingsError != 0) {
    ReportStatus(skSettingsError);
  } else if (!c.PortOpen) {
    ReportStatus(skDiskError);
  }
  MainView& view = View();
  view.PaneOf(Pane::Received).Clear();
  view.PaneOf(Pane::Sent).Clear();
  highlighter_.ForgetOpenLine();
  tap_.ShowStart();
  Schedule().SetPollTimer(!c.WaitingForPort);  // a port waited for has nothing to poll
  Schedule().FollowLines();
  view.FocusEdit();
}

void Terminal::StopConnection() {
  // An open given up reports nothing: this Stop tells what there is to tell.
  opening_.Cancel();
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
