#include "engine/receive.h"

#include <cstdint>
#include <string>

#include "engine/connection.h"
#include "engine/settings.h"
#include "platform/forms/application.h"
#include "platform/forms/memo.h"
#include "platform/forms/timer.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/int_text.h"
#include "platform/win32/win32.h"
#include "windows/Unit1.h"

namespace {

// Lets the window handle what waits with the poll timer off, so no tick starts inside a tick.
// After a Stop that ran in between, the timer stays off.
void PumpMessages() {
  Form1->Timer1->SetEnabled(false);
  forms::Application->ProcessMessages();
  if (ConnectionState.Running) Form1->Timer1->SetEnabled(true);
}

}  // namespace

void PollTick() {
  TConnectionState& c = ConnectionState;
  std::int32_t readCount = 0;
  bool done = true;
  do {
    char byte = 0;
    const rtl::IoResult result = c.PortStream.Read(&byte, 1, readCount);
    c.LastError = result;
    if (readCount < 1) {
      // No byte: the pending packet ends here. A failing read is told, except "not open".
      if (result != 0 && result != rtl::kIoFileNotOpen) ReportStatus(skReceiveError);
      if (!c.PendingPacket.empty()) FlushPacket();
      done = true;
    } else if (c.LastError != 0) {
      // The read failed after a byte of this tick: reported once the packet is too old, tried
      // again at the next tick (a device that keeps failing must not spin the loop).
      const std::uint32_t t = GetTickCount();
      if (c.PendingPacket.empty()) c.PendingStart = t;
      if (static_cast<std::uint32_t>(t - c.PendingStart) > Settings.ReadTimeoutMs) {
        ReportStatus(skReceiveError);
      } else {
        c.LastError = 0;
      }
      done = true;
    } else {
      c.TotalReceived += static_cast<std::uint32_t>(readCount);
      const std::uint32_t t = GetTickCount();
      if (c.PendingPacket.empty()) c.PendingStart = t;
      const std::uint32_t age = t - c.PendingStart;
      c.PendingPacket += byte;
      done = false;
      if (age > Settings.ReadTimeoutMs) {
        FlushPacket();
      } else if (c.CountMode &&
                 static_cast<std::uint32_t>(c.TotalReceived - c.LastCountShown) <= 1000) {
        ReportStatus(skByteCount);
      }
    }
    if (result == rtl::kIoFileNotOpen || c.LastError == rtl::kIoFileNotOpen) {
      c.LastError = 0;
      done = true;
    }
    PumpMessages();
  } while (!done);
}

void FlushPacket() {
  AppendToPane(ConnectionState.PendingPacket, Form1->Memo1);
  if (Settings.WriteAllReceived) AppendToLog(ConnectionState.PendingPacket);
  ConnectionState.PendingPacket.clear();
}

void AppendToPane(const rtl::AnsiString& text, forms::TMemo* pane) {
  TConnectionState& c = ConnectionState;
  forms::TMemoLines& lines = pane->Lines();
  if (lines.Count() > 1000) {
    for (int i = 0; i < 250; ++i) lines.Delete(0);
  }
  if (c.TotalReceived < 4000) {
    lines.Add(text);
  } else if (static_cast<std::int32_t>(c.TotalReceived - c.LastCountShown) > 10000) {
    c.LastCountShown = c.TotalReceived;
    c.CountMode = true;
    lines.Add(rtl::UIntToStr(c.TotalReceived));
  }
  pane->Repaint();
}

void AppendToLog(const rtl::AnsiString& data) {
  TConnectionState& c = ConnectionState;
  const std::string path = c.LogPath.str();
  rtl::BlockFile file;
  rtl::IoResult code = 0;
  if (rtl::FileExists(path)) {
    // The code of the sequence is that of its last failing step (103 after a failed open).
    const rtl::IoResult opened =
        file.OpenExisting(path, rtl::FileAccess::ReadWrite, rtl::kShareReadWrite);
    std::int64_t size = 0;
    const rtl::IoResult sized = file.Size(size);
    const rtl::IoResult positioned = file.Seek(size);
    code = positioned != 0 ? positioned : (sized != 0 ? sized : opened);
  } else {
    code = file.CreateOrTruncate(path, rtl::kShareReadWrite);
  }
  if (code != 0) {
    c.LastError = code;
    if (file.IsOpen()) file.Close();
  } else {
    const rtl::IoResult written = file.Write(data.data(), data.size());
    const rtl::IoResult closed = file.Close();
    c.LastError = closed != 0 ? closed : written;
  }
  if (c.LastError != 0) ReportStatus(skDiskError);
}
