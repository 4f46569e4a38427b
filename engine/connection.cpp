#include "engine/connection.h"

#include <string>

#include "engine/receive.h"
#include "engine/settings.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/int_text.h"
#include "platform/win32/win32.h"
#include "windows/Unit1.h"

TConnectionState ConnectionState{};

namespace {

// The device is configured through its own exclusive handle; the results are not looked at:
// a device that refuses keeps whatever state it has.
void ConfigureDevice(HANDLE device) {
  DCB dcb{};
  dcb.DCBlength = 28;
  GetCommState(device, &dcb);
  rtl::ShortString<255> mode{};
  mode = Settings.PortName.str() + ": " + Settings.SettingsLine.str();
  BuildCommDCBA(mode.str().c_str(), &dcb);
  SetCommState(device, &dcb);
  COMMTIMEOUTS timeouts{};
  GetCommTimeouts(device, &timeouts);
  timeouts.ReadIntervalTimeout = 1;
  timeouts.ReadTotalTimeoutMultiplier = 1;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  SetCommTimeouts(device, &timeouts);
  CloseHandle(device);
}

// Builds LogPath; with capture on, makes the folder and removes the old capture file.
void PrepareCaptureFile() {
  ConnectionState.LastError = 0;
  const std::string folder = Settings.OutputDirectory.str();
  if (folder.empty()) {
    ConnectionState.LogPath = Settings.OutputFileName.str();
  } else {
    if (Settings.WriteAllReceived && !rtl::DirectoryExists(folder)) {
      ConnectionState.LastError = rtl::CreateDir(folder);
    }
    ConnectionState.LogPath = folder + "\\" + Settings.OutputFileName.str();
  }
  if (Settings.WriteAllReceived) rtl::DeleteFile(ConnectionState.LogPath.view());
}

void ResetCounters() {
  ConnectionState.PendingPacket.clear();
  ConnectionState.PendingStart = GetTickCount();
  ConnectionState.TotalReceived = 0;
  ConnectionState.LastCountShown = 0;
  ConnectionState.CountMode = false;
}

std::string TerminalCharText() {
  if (Settings.TerminalChar.length == 0) return "NONE";
  return " ASCII " + rtl::IntToStr(static_cast<unsigned char>(Settings.TerminalChar.chars[0]));
}

}  // namespace

void OpenPort() {
  TConnectionState& c = ConnectionState;
  c.PortOpen = false;
  c.OpenError = 0;
  bool streamOpened = false;
  const std::string port = Settings.PortName.str();
  HANDLE device = CreateFileA(port.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    c.OpenError = static_cast<std::int32_t>(GetLastError());
  } else {
    ConfigureDevice(device);
    c.LastError = c.PortStream.Open(port);
    if (c.LastError != 0) {
      c.OpenError = c.LastError;
    } else {
      streamOpened = true;
      PrepareCaptureFile();
    }
  }
  ResetCounters();
  c.PortOpen = streamOpened && c.LastError == 0;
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
  if (ConnectionState.OpenError != 0) {
    ReportStatus(skOpenError);
  } else if (!ConnectionState.PortOpen) {
    ReportStatus(skDiskError);
  }
  Form1->Memo1->Lines().Clear();
  Form1->Memo2->Lines().Clear();
  Form1->Timer1->SetEnabled(true);
  Form1->Edit1->SetFocus();
}

void StopConnection() {
  Form1->Timer1->SetEnabled(false);
  ConnectionState.Running = false;
  UpdateCommandStates();
  if (!ConnectionState.PendingPacket.empty()) FlushPacket();  // nothing received is lost
  ClosePort();
  ReportStatus(skStopped);
}

void UpdateCommandStates() {
  const bool running = ConnectionState.Running;
  Form1->Button1->SetEnabled(!running);
  Form1->Button2->SetEnabled(running);
  Form1->Button3->SetEnabled(running);
  Form1->Button4->SetEnabled(!running);
  if (running) ConnectionState.PendingPacket.clear();
}

void ReportStatus(std::uint32_t kind) {
  const TConnectionState& c = ConnectionState;
  switch (kind) {
    case skStopped:
      Form1->SetCaption(SavedCaption.str());
      Form1->Label1->SetCaption("Stopped");
      Form1->Label2->SetCaption("");
      Form1->Label5->SetEnabled(false);
      break;
    case skStarted:
      Form1->SetCaption(Settings.PortName.str());
      Form1->Label1->SetCaption("Started : " + Settings.PortName.str() + " " +
                                Settings.SettingsLine.str());
      Form1->Label2->SetCaption("Read Timeout= " + rtl::UIntToStr(Settings.ReadTimeoutMs) +
                                " ms; TerminalChar= " + TerminalCharText());
      Form1->Label5->SetEnabled(true);
      break;
    case skLineSent: Form1->Label2->SetCaption("Line sent"); break;
    case skSendError: Form1->Label2->SetCaption("send error " + rtl::IntToStr(c.LastError)); break;
    case skReceiveError: Form1->Label2->SetCaption("recv error " + rtl::IntToStr(c.LastError)); break;
    case skByteCount: Form1->Label2->SetCaption("recv bytes " + rtl::UIntToStr(c.TotalReceived)); break;
    case skDiskError: Form1->Label2->SetCaption("disk error " + rtl::IntToStr(c.LastError)); break;
    case skOpenError: Form1->Label2->SetCaption("open error " + rtl::IntToStr(c.OpenError)); break;
    default: break;
  }
}
