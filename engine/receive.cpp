#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/reconnect.h"
#include "engine/terminal.h"
#include "platform/win32/win32.h"

namespace {

// Reads a work that receives on the side (a send) does at most between two of its own steps,
// so that a device that never falls silent cannot hold that work up.
constexpr std::int64_t kMostReadsOnTheSide = 65536;

// A long packet is captured, logged and shown (or let go of, when the pane will not show it) in
// pieces of this size as it grows. Handled whole at its end, a packet of a fast line held the
// window for as long as its write and its thousands of pane lines took (over 100 ms for some
// MB), and kept whole, it held memory in proportion to the line rate and ReadTimeoutMs, without
// limit for a line that never falls silent. A whole number of hex lines (16 bytes each).
constexpr std::size_t kLongPacketPiece = 64 * 1024;

}  // namespace

// How the passes ended.
struct Terminal::Passes {
  bool gotByte = false;    // some read gave a byte
  bool portEmpty = false;  // the last read succeeded and found no byte
};

// A long packet's bytes so far go where the whole packet would at its end: the capture file,
// the text log and, with every packet shown, the received pane (the rest continues the line).
// A packet the panes would not show now is not shown at its end either (unless the count wraps
// to 0 meanwhile).
void Terminal::LetGoOfLongPacketPiece() {
  TConnectionState& c = ConnectionState;
  const bool shown = UserOptions.AllPackets;
  if (PanesShowPacketText() && !shown) return;
  if (Settings.WriteAllReceived) AppendToLog(c.PendingPacket);
  LogReceivedBytes(c.PendingPacket, false);
  if (shown) {
    AppendPacketPiece(c.PendingPacket, c.PendingShown, PacketStamp());
    c.PendingShown = true;
  }
  c.PendingDropped += c.PendingPacket.size();
  c.PendingPacket.clear();
}

// The passes of a tick, at most `passLimit` of them.
Terminal::Passes Terminal::ReadPasses(std::int64_t passLimit) {
  TConnectionState& c = ConnectionState;
  Passes passes;
  std::int32_t readCount = 0;
  bool done = true;
  do {
    char byte = 0;
    const rtl::IoResult result = c.PortStream.Read(&byte, 1, readCount);
    c.LastError = result;
    passes.portEmpty = result == 0 && readCount < 1;
    if (readCount < 1) {
      // No byte: the pending packet ends here. A failing read is told, except "not open".
      if (result != 0 && result != rtl::kIoFileNotOpen) ReportStatus(skReceiveError);
      if (c.PacketPending()) FlushPacket();
      if (DeviceWentAway(result)) WaitForPort();
      done = true;
    } else if (c.LastError != 0) {
      // The read failed after a byte of this tick: reported once the packet is too old, tried
      // again at the next tick (a device that keeps failing must not spin the loop).
      const std::uint32_t t = GetTickCount();
      if (!c.PacketPending()) c.PendingStart = t;
      if (static_cast<std::uint32_t>(t - c.PendingStart) > Settings.ReadTimeoutMs) {
        ReportStatus(skReceiveError);
      } else {
        c.LastError = 0;
      }
      done = true;
    } else {
      passes.gotByte = true;
      c.TotalReceived += static_cast<std::uint32_t>(readCount);
      const std::uint32_t t = GetTickCount();
      if (!c.PacketPending()) {
        c.PendingStart = t;
        GetLocalTime(&c.PendingTime);
        c.PendingSilence = t - c.LastByteTick;
      }
      c.LastByteTick = t;
      const std::uint32_t age = t - c.PendingStart;
      c.PendingPacket += byte;
      done = false;
      if (age > Settings.ReadTimeoutMs) {
        FlushPacket();
      } else {
        if (c.CountMode && static_cast<std::uint32_t>(c.TotalReceived - c.LastCountShown) <= 1000) {
          ReportStatus(skByteCount);
        }
        if (c.PendingPacket.size() >= kLongPacketPiece) LetGoOfLongPacketPiece();
      }
    }
    if (result == rtl::kIoFileNotOpen || c.LastError == rtl::kIoFileNotOpen) {
      c.LastError = 0;
      done = true;
    }
    const bool lastPass = done || passLimit == 1;
    // Between passes with no look due the pump would handle nothing: the timer and the watch
    // are left as they are, since nothing can fire before the next look, which switches them
    // off first. The last pass always leaves them as a pump does.
    if (lastPass || View().MessagesDue()) PumpMessages();
  } while (!done && --passLimit > 0);
  return passes;
}

// Nothing is pending and the port holds nothing: until a byte arrives, a tick would only read
// nothing again. The timer sleeps and the port wakes the loop; a port that cannot be waited on
// keeps the timer.
void Terminal::WatchIdlePort() {
  if (!View().WatchPort(ConnectionState.PortStream.Handle())) return;
  View().SetPollTimer(false);
}

void Terminal::PumpMessages() {
  MainView& view = View();
  view.SetPollTimer(false);
  view.StopWatchingPort();
  view.ProcessMessages();
  if (ConnectionState.Running && !ConnectionState.WaitingForPort) view.SetPollTimer(true);
}

void Terminal::PollTick() {
  const bool woken = wokenByPort_;
  wokenByPort_ = false;
  const Passes passes = ReadPasses(std::numeric_limits<std::int64_t>::max());
  // A wake-up that found nothing to read goes back to the timer for a round, so a device that
  // signals without data cannot spin the loop.
  const TConnectionState& c = ConnectionState;
  if (passes.portEmpty && !c.PacketPending() && c.Running && (passes.gotByte || !woken)) {
    WatchIdlePort();
  }
}

void Terminal::PortReadable() {
  wokenByPort_ = true;
  View().PollNow();
  wokenByPort_ = false;
}

void Terminal::ReceiveWaiting() {
  std::uint32_t input = 0, output = 0;
  const bool told = ConnectionState.PortStream.Queues(input, output) == 0;
  // Nothing to read and nothing to flush: a read would only wait out its time-out.
  if (told && input == 0 && !ConnectionState.PacketPending()) return;
  ReadPasses(kMostReadsOnTheSide);
}

void Terminal::FlushPacket() {
  TConnectionState& c = ConnectionState;
  if (Settings.WriteAllReceived) AppendToLog(c.PendingPacket);
  LogReceivedBytes(c.PendingPacket, true);
  if (c.PendingShown && UserOptions.AllPackets) {
    AppendPacketPiece(c.PendingPacket, true, {});
  } else {
    AppendToPane(c.PendingPacket, Pane::Received, PacketStamp());
  }
  c.ForgetPendingPacket();
}
