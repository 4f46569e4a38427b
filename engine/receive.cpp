// The receive loop: every tick reads what the port holds, block by block, and cuts it into
// packets by silence on the line (a read that finds nothing) and by age. No tick runs the
// window's messages: a tick that read a lot returns and the next one follows at the loop's
// next turn.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reconnect.h"
#include "engine/terminal.h"
#include "platform/win32/win32.h"

namespace {

// A read takes at most this much of what the port holds.
constexpr std::size_t kReadBlock = 64 * 1024;
// A tick reads at most this much before the window's messages get their turn; the next tick
// follows at the loop's next turn.
constexpr std::size_t kMostBytesPerTick = 256 * 1024;

// A read that finds the port empty waits up to the read time-out (1 ms) for a byte. A device
// that trickles a byte in every such wait would keep one tick reading for seconds: after this
// many waiting reads the tick ends, and the packet goes on in the next one.
constexpr int kMostWaitingReadsPerTick = 8;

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
  bool more = false;       // the tick stopped with bytes still to read
};

// A long packet's bytes so far go where the whole packet would at its end: the capture file,
// the text log and, with every packet shown, the received pane (the rest continues the line).
// A packet the panes would not show now is not shown at its end either (unless the count wraps
// to 0 meanwhile).
void Terminal::LetGoOfLongPacketPiece() {
  TConnectionState& c = ConnectionState;
  if (DecodingNow() != Decoding::None) {
    if (Settings.WriteAllReceived) AppendToLog(c.PendingPacket);
    ShowDecoded(c.PendingPacket, false);
    c.PendingDropped += c.PendingPacket.size();
    c.PendingPacket.clear();
    return;
  }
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

// A packet's first bytes: its stamp, and the silence before it.
void Terminal::StartPacket(std::uint32_t t) {
  TConnectionState& c = ConnectionState;
  c.PendingStart = t;
  GetLocalTime(&c.PendingTime);
  c.PendingSilence = t - c.LastByteTick;
}

// Bytes of one read, all read at `t`, added to the pending packet as the byte-by-byte reading
// cut them: the byte that finds the packet older than ReadTimeoutMs is its last, and the bytes
// after it start the next one.
void Terminal::AddToPacket(std::string_view bytes, std::uint32_t t) {
  TConnectionState& c = ConnectionState;
  while (!bytes.empty()) {
    if (!c.PacketPending()) StartPacket(t);
    c.LastByteTick = t;
    const std::uint32_t age = t - c.PendingStart;
    if (age > Settings.ReadTimeoutMs) {
      c.PendingPacket += bytes.front();
      bytes.remove_prefix(1);
      FlushPacket();
      continue;
    }
    // A long packet goes on in whole pieces: the pieces before the last hold kLongPacketPiece.
    const std::size_t room = kLongPacketPiece - c.PendingPacket.size();
    const std::size_t take = std::min(room, bytes.size());
    c.PendingPacket.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (c.CountMode && static_cast<std::uint32_t>(c.TotalReceived - c.LastCountShown) <= 1000) {
      ReportStatus(skByteCount);
    }
    if (c.PendingPacket.size() >= kLongPacketPiece) LetGoOfLongPacketPiece();
  }
}

// Received bytes pass here, and only here: the consumer that took them has them (the capture
// file still gets them), or the packets do; then the watchers see them, so that whatever a
// watcher sets off (a Stop) finds them in the packet.
void Terminal::HandOn(std::string_view bytes, std::uint32_t t) {
  ReceivedBytesWatcher* taker = tap_.Taker();
  if (taker == nullptr) {
    AddToPacket(bytes, t);
  } else {
    // What a consumer takes ends the packet before it, and is captured as it comes.
    if (ConnectionState.PacketPending()) FlushPacket();
    ConnectionState.LastByteTick = t;
    if (Settings.WriteAllReceived) AppendToLog(rtl::AnsiString(bytes));
    taker->Received(bytes, t);
  }
  tap_.ShowWatchers(bytes, t);
}

// The reads of a tick: each takes what the port holds (one byte when it cannot tell), until a
// read finds nothing, fails, or the tick has read kMostBytesPerTick or waited in
// kMostWaitingReadsPerTick reads.
Terminal::Passes Terminal::ReadPasses() {
  TConnectionState& c = ConnectionState;
  Passes passes;
  bool byteThisTick = false;
  std::size_t readThisTick = 0;
  int waitingReads = 0;
  for (;;) {
    std::uint32_t waiting = 0, output = 0;
    std::size_t want = 1;
    const bool told = c.PortStream.Queues(waiting, output) == 0;
    if (told && waiting > 0) {
      want = std::min<std::size_t>(waiting, kReadBlock);
    } else if (told && byteThisTick && ++waitingReads > kMostWaitingReadsPerTick) {
      passes.more = true;
      return passes;
    }
    readBuffer_.resize(want);
    std::int32_t count = 0;
    const rtl::IoResult result =
        c.PortStream.Read(readBuffer_.data(), static_cast<std::int32_t>(want), count);
    c.LastError = result;
    passes.portEmpty = result == 0 && count < 1;
    if (result == 0 ? count < 1 : !byteThisTick) {
      // No byte: the pending packet ends here. A failing read is told, except "not open".
      if (result != 0 && result != rtl::kIoFileNotOpen) ReportStatus(skReceiveError);
      if (c.PacketPending()) FlushPacket();
      if (DeviceWentAway(result)) WaitForPort();
      if (c.LastError == rtl::kIoFileNotOpen) c.LastError = 0;
      return passes;
    }
    if (result != 0) {
      // The read failed after a byte of this tick: reported once the packet is too old, tried
      // again at the next tick (a device that keeps failing must not spin the loop).
      const std::uint32_t t = GetTickCount();
      if (!c.PacketPending()) c.PendingStart = t;
      if (static_cast<std::uint32_t>(t - c.PendingStart) > Settings.ReadTimeoutMs &&
          result != rtl::kIoFileNotOpen) {
        ReportStatus(skReceiveError);
      } else {
        c.LastError = 0;
      }
      return passes;
    }
    passes.gotByte = byteThisTick = true;
    c.TotalReceived += static_cast<std::uint32_t>(count);
    HandOn(std::string_view(readBuffer_.data(), static_cast<std::size_t>(count)), GetTickCount());
    readThisTick += static_cast<std::size_t>(count);
    // Stopped, or gone, by what the bytes set off: nothing more is read.
    if (!c.Running || c.WaitingForPort || !c.PortStream.IsOpen()) return passes;
    // Decoded, a block becomes thousands of lines: a tick takes less, so the window still
    // answers between two.
    const std::size_t most =
        DecodingNow() == Decoding::None ? kMostBytesPerTick : kMostBytesPerTick / 4;
    if (readThisTick >= most) {
      passes.more = true;
      return passes;
    }
  }
}

// Nothing is pending and the port holds nothing: until a byte arrives, a tick would only read
// nothing again. The timer sleeps and the port wakes the loop; a port that cannot be waited on
// keeps the timer.
void Terminal::WatchIdlePort() {
  const bool watched = Schedule().WatchPort(ConnectionState.PortStream.Handle());
  Schedule().SetPollTimer(!watched);
}

void Terminal::PollTick() {
  const bool woken = wokenByPort_;
  wokenByPort_ = false;
  const Passes passes = ReadPasses();
  if (ConnectionState.Sending) SendStep();
  const bool transferBusy = TransferStep();
  const TConnectionState& c = ConnectionState;
  if (!c.Running || c.WaitingForPort) return;
  // A transfer waits for the device's answer with the port watched and the timer on, for its
  // time-outs.
  if (transfer_ && !transferBusy && !passes.more) {
    Schedule().WatchPort(c.PortStream.Handle());
    Schedule().SetPollTimer(true);
    return;
  }
  // A send goes on at the loop's next turn; so does a tick that stopped with bytes waiting, so
  // the window's messages come between two ticks of a device that never falls silent.
  if (c.Sending || passes.more || transferBusy) {
    Schedule().PollSoon();
    return;
  }
  // A wake-up that found nothing to read goes back to the timer for a round, so a device that
  // signals without data cannot spin the loop.
  if (passes.portEmpty && !c.PacketPending() && (passes.gotByte || !woken)) {
    WatchIdlePort();
    return;
  }
  // A pending packet, or a failing read: the timer ticks on.
  Schedule().SetPollTimer(true);
}

void Terminal::PortReadable() {
  wokenByPort_ = true;
  Schedule().PollNow();
  wokenByPort_ = false;
}

void Terminal::FlushPacket() {
  TConnectionState& c = ConnectionState;
  if (Settings.WriteAllReceived) AppendToLog(c.PendingPacket);
  if (ShowDecoded(c.PendingPacket, true)) {
    c.ForgetPendingPacket();
    return;
  }
  LogReceivedBytes(c.PendingPacket, true);
  if (c.PendingShown && UserOptions.AllPackets) {
    AppendPacketPiece(c.PendingPacket, true, {});
  } else {
    AppendToPane(c.PendingPacket, Pane::Received, PacketStamp());
  }
  c.ForgetPendingPacket();
}
