#include "engine/panes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>

#include "engine/pane_view.h"
#include "engine/terminal.h"
#include "platform/rtl/int_text.h"
#include "platform/win32/win32.h"

const char* const kCountLinesHint =
    "After the first 4000 bytes received since Start, this pane shows only how many bytes have "
    "been received: a line when a packet arrives and more than 10000 bytes came since the last "
    "such line.\nTo see every packet, right-click the pane and choose \"Show every packet\" (or "
    "start vovaredu with --all-packets). The capture file always holds every byte.";
const char* const kSentCountLinesHint =
    "After the first 4000 bytes received since Start, both panes stop showing text so as to keep "
    "up with a busy line; this one too then shows only how many bytes have been received: a line "
    "when a line is sent and more than 10000 bytes came since the last such line.\nTo see every "
    "sent line, right-click the pane and choose \"Show every packet\" (or start vovaredu with "
    "--all-packets).";

namespace {

constexpr int kMaxLines = 1000;     // a pane with more lines is cut back before an append
constexpr int kTrimmedLines = 250;  // by this many lines
constexpr std::uint32_t kTextStageBytes = 4000;  // received since Start while texts are shown

rtl::AnsiString ShownText(const rtl::AnsiString& text, std::string_view stamp, bool hex) {
  if (!hex) return stamp.empty() ? text : std::string(stamp) + text;
  return std::string(stamp) + HexText(text);
}

void ShowStageHint(PaneLines& lines, Pane pane, bool counting) {
  if (lines.Hint().empty() == !counting) return;
  lines.SetHint(!counting ? "" : pane == Pane::Sent ? kSentCountLinesHint : kCountLinesHint);
}

}  // namespace

// Adds the newest `maxLines` lines the text makes; the device's colours show in the received
// pane unless bytes are shown as hex.
void Terminal::AddShown(PaneLines& lines, const rtl::AnsiString& text, std::string_view stamp,
                        Pane pane, int maxLines) const {
  if (pane == Pane::Received && UserOptions.DeviceColours && !UserOptions.HexView) {
    lines.AddDeviceText(stamp, text, maxLines);
  } else if (stamp.empty() && !UserOptions.HexView) {
    lines.AddNewest(text, maxLines);  // a long packet is not copied first
  } else {
    lines.AddNewest(ShownText(text, stamp, UserOptions.HexView), maxLines);
  }
}

// As AddShown, the first line continuing the pane's last line.
void Terminal::ContinueShown(PaneLines& lines, const rtl::AnsiString& text, Pane pane,
                             int maxLines) const {
  if (text.empty()) return;
  if (UserOptions.HexView) {
    lines.ContinueNewest("\n" + HexText(text), maxLines);  // the hex lines of a piece are whole
  } else if (pane == Pane::Received && UserOptions.DeviceColours) {
    lines.ContinueDeviceText(text, maxLines);
  } else {
    lines.ContinueNewest(text, maxLines);
  }
}

int Terminal::ScrollbackLines() const {
  return static_cast<int>(std::min<std::uint32_t>(UserOptions.Scrollback, INT_MAX));
}

// The newest lines up to the scrollback, whatever the packets' sizes.
void Terminal::KeepScrollback(PaneLines& lines, Pane pane) const {
  const int keep = ScrollbackLines();
  if (lines.Count() > keep) lines.DeleteOldest(lines.Count() - keep);
  ShowStageHint(lines, pane, false);
  lines.Repaint();
}

void Terminal::AppendToPane(const rtl::AnsiString& text, Pane pane, std::string_view stamp) {
  TConnectionState& c = ConnectionState;
  PaneLines& lines = View().PaneOf(pane);
  if (UserOptions.AllPackets) {
    const int before = LinesBeforeGiving(lines, pane);
    AddShown(lines, text, stamp, pane, ScrollbackLines());
    KeepGiven(lines, pane, PaneReplay::Kind::Packet, text, stamp, before);
    KeepScrollback(lines, pane);
    return;
  }
  if (lines.Count() > kMaxLines) lines.DeleteOldest(kTrimmedLines);
  if (c.TotalReceived < kTextStageBytes) {
    const int kept = LinesBeforeGiving(lines, pane);
    AddShown(lines, text, stamp, pane, INT_MAX);
    KeepGiven(lines, pane, PaneReplay::Kind::Packet, text, stamp, kept);
  } else if (static_cast<std::int32_t>(c.TotalReceived - c.LastCountShown) > 10000) {
    c.LastCountShown = c.TotalReceived;
    c.CountMode = true;
    const int kept = LinesBeforeGiving(lines, pane);
    const std::string count = rtl::UIntToStr(c.TotalReceived);
    lines.Add(count);
    KeepGiven(lines, pane, PaneReplay::Kind::Text, count, {}, kept);
  }
  ShowStageHint(lines, pane, c.TotalReceived >= kTextStageBytes);
  lines.Repaint();
}

void Terminal::AppendPacketPiece(const rtl::AnsiString& piece, bool continuing,
                                 std::string_view stamp) {
  PaneLines& lines = View().PaneOf(Pane::Received);
  const int before = LinesBeforeGiving(lines, Pane::Received);
  if (continuing) {
    ContinueShown(lines, piece, Pane::Received, ScrollbackLines());
    KeepGiven(lines, Pane::Received, PaneReplay::Kind::Piece, piece, {}, before);
  } else {
    AddShown(lines, piece, stamp, Pane::Received, ScrollbackLines());
    KeepGiven(lines, Pane::Received, PaneReplay::Kind::Packet, piece, stamp, before);
  }
  KeepScrollback(lines, Pane::Received);
}

int Terminal::LinesBeforeGiving(PaneLines& lines, Pane pane) {
  const int count = lines.Count();
  ReplayOf(pane).Follow(count);
  return count;
}

void Terminal::KeepGiven(PaneLines& lines, Pane pane, PaneReplay::Kind kind, std::string_view bytes,
                         std::string_view stamp, int linesBefore) {
  ReplayOf(pane).Keep(kind, bytes, stamp, lines.Count() - linesBefore);
}

void Terminal::RedrawPanes() {
  for (const Pane pane : {Pane::Received, Pane::Sent}) {
    PaneLines& lines = View().PaneOf(pane);
    PaneReplay& replay = ReplayOf(pane);
    replay.Follow(lines.Count());
    const std::deque<PaneReplay::Entry> entries = replay.TakeAll();
    lines.Clear();
    bool first = true;
    for (const PaneReplay::Entry& entry : entries) {
      const int before = lines.Count();
      switch (entry.kind) {
        case PaneReplay::Kind::Packet:
          AddShown(lines, entry.bytes, entry.stamp, pane, INT_MAX);
          break;
        case PaneReplay::Kind::Piece:
          // A piece whose packet's start is gone starts a line of its own.
          if (first) {
            AddShown(lines, entry.bytes, {}, pane, INT_MAX);
          } else {
            ContinueShown(lines, entry.bytes, pane, INT_MAX);
          }
          break;
        case PaneReplay::Kind::Text: lines.Add(entry.bytes); break;
        case PaneReplay::Kind::StyledText:
          lines.AddDeviceText(entry.stamp, entry.bytes, INT_MAX);
          break;
      }
      replay.Keep(entry.kind, entry.bytes, entry.stamp, lines.Count() - before);
      first = false;
    }
    const int keep = ScrollbackLines();
    if (lines.Count() > keep) lines.DeleteOldest(lines.Count() - keep);
    replay.Follow(lines.Count());
    lines.Repaint();
  }
}

bool Terminal::PanesShowPacketText() const {
  return UserOptions.AllPackets || ConnectionState.TotalReceived < kTextStageBytes;
}

std::string Terminal::PacketStamp() const {
  if (!UserOptions.TimeStamps) return {};
  return TimeStampText(ConnectionState.PendingTime, ConnectionState.PendingSilence);
}

std::string Terminal::SentStamp() const {
  if (!UserOptions.TimeStamps) return {};
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return TimeStampText(now, std::nullopt);
}
