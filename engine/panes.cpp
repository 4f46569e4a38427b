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

void ShowStageHint(PaneLines& lines, Pane pane, bool counting) {
  if (lines.Hint().empty() == !counting) return;
  lines.SetHint(!counting ? "" : pane == Pane::Sent ? kSentCountLinesHint : kCountLinesHint);
}

}  // namespace

// Adds the newest `maxLines` lines the text makes, the first continuing the pane's last line
// when `continuing`; the device's colours show in the received pane unless bytes are shown as
// hex.
void Terminal::AppendShown(PaneLines& lines, const rtl::AnsiString& text, std::string_view stamp,
                           Pane pane, int maxLines, bool continuing) {
  if (continuing && text.empty()) return;
  AppendStyle style{.lead = stamp, .continueLast = continuing, .newest = maxLines};
  if (UserOptions.HexView) {
    // The hex lines of a piece are whole.
    lines.Append(continuing ? "\n" + HexText(text) : HexText(text), style);
    return;
  }
  style.deviceText = pane == Pane::Received && UserOptions.DeviceColours;
  lines.Append(text, style);  // a long packet is not copied first
}

// A packet's text (or a long packet's piece, or a sent line), in the received pane each line in
// the colour a highlight rule gives it (line_highlight.h). Hex lines are not the device's
// lines: they are shown as they are.
void Terminal::AppendPacketText(PaneLines& lines, const rtl::AnsiString& text,
                                std::string_view stamp, Pane pane, int maxLines, bool continuing) {
  if (pane != Pane::Received || !highlighter_.Active() || UserOptions.HexView ||
      (continuing && text.empty())) {
    AppendShown(lines, text, stamp, pane, maxLines, continuing);
    return;
  }
  std::size_t at = 0;
  bool first = true;
  for (const HighlightedPiece& piece : highlighter_.Cut(text, continuing)) {
    lines.Append(std::string_view(text).substr(at, piece.size),
                 {.deviceText = UserOptions.DeviceColours,
                  .lead = first ? stamp : std::string_view(),
                  .continueLast = !first || continuing,
                  .newest = maxLines,
                  .highlight = piece.colour,
                  .highlightBefore = piece.before});
    at += piece.size;
    first = false;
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
    AppendPacketText(lines, text, stamp, pane, ScrollbackLines(), false);
    KeepGiven(lines, pane, PaneReplay::Kind::Packet, text, stamp, before);
    KeepScrollback(lines, pane);
    return;
  }
  if (lines.Count() > kMaxLines) lines.DeleteOldest(kTrimmedLines);
  if (c.TotalReceived < kTextStageBytes) {
    const int kept = LinesBeforeGiving(lines, pane);
    AppendPacketText(lines, text, stamp, pane, INT_MAX, false);
    KeepGiven(lines, pane, PaneReplay::Kind::Packet, text, stamp, kept);
  } else if (static_cast<std::int32_t>(c.TotalReceived - c.LastCountShown) > 10000) {
    c.LastCountShown = c.TotalReceived;
    c.CountMode = true;
    const int kept = LinesBeforeGiving(lines, pane);
    const std::string count = rtl::UIntToStr(c.TotalReceived);
    lines.Append(count, {});
    KeepGiven(lines, pane, PaneReplay::Kind::Text, count, {}, kept);
  }
  ShowStageHint(lines, pane, c.TotalReceived >= kTextStageBytes);
  lines.Repaint();
}

void Terminal::AppendPacketPiece(const rtl::AnsiString& piece, bool continuing,
                                 std::string_view stamp) {
  PaneLines& lines = View().PaneOf(Pane::Received);
  const int before = LinesBeforeGiving(lines, Pane::Received);
  const std::string_view lead = continuing ? std::string_view() : stamp;
  AppendPacketText(lines, piece, lead, Pane::Received, ScrollbackLines(), continuing);
  KeepGiven(lines, Pane::Received, continuing ? PaneReplay::Kind::Piece : PaneReplay::Kind::Packet,
            piece, lead, before);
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
  // Highlights are not drawn again, and the line a rule was waiting to see end is let go: the
  // pane lines that showed its pieces are not the same lines any more.
  highlighter_.ForgetOpenLine();
  for (const Pane pane : {Pane::Received, Pane::Sent}) {
    PaneLines& lines = View().PaneOf(pane);
    PaneReplay& replay = ReplayOf(pane);
    replay.Follow(lines.Count());
    const std::deque<PaneReplay::Entry> entries = replay.TakeAll();
    lines.Clear();
    bool first = true;
    for (const PaneReplay::Entry& entry : entries) {
      const int before = lines.Count();
      // Only a Text entry may share its text with the pane.
      const std::string& bytes = entry.bytes;
      switch (entry.kind) {
        case PaneReplay::Kind::Packet:
          AppendShown(lines, bytes, entry.stamp, pane, AppendStyle::kAllLines, false);
          break;
        case PaneReplay::Kind::Piece:
          // A piece whose packet's start is gone starts a line of its own.
          AppendShown(lines, bytes, {}, pane, AppendStyle::kAllLines, !first);
          break;
        case PaneReplay::Kind::Text:
          if (entry.lazy) {
            lines.AppendLazy(entry.lazy, AppendStyle::kAllLines);
          } else if (entry.shared) {
            lines.AppendShared(entry.shared, AppendStyle::kAllLines);
          } else {
            lines.Append(bytes, {});
          }
          break;
        case PaneReplay::Kind::StyledText:
          lines.Append(bytes, {.deviceText = true, .lead = entry.stamp});
          break;
      }
      if (entry.lazy) {
        replay.Keep(entry.kind, entry.lazy, entry.stamp, lines.Count() - before);
      } else if (entry.shared) {
        replay.Keep(entry.kind, entry.shared, entry.stamp, lines.Count() - before);
      } else {
        replay.Keep(entry.kind, entry.bytes, entry.stamp, lines.Count() - before);
      }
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
