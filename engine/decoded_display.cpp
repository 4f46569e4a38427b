// Showing decoded frames: the received pane and the text log get one line per frame, the sent
// pane one per frame of a line sent (decoding.h).

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/checksums.h"
#include "engine/decoders.h"
#include "engine/pane_view.h"
#include "engine/terminal.h"
#include "platform/win32/win32.h"

namespace {

// A bad frame is marked in red, as a device's colour sequence would colour it.
constexpr std::string_view kBadColour = "\x1B[31m";
constexpr std::string_view kPlainColour = "\x1B[0m";

}  // namespace

void Terminal::LoadDecoding() {
  FrameDecoding& d = decoding_;
  const OptionsFile& file = UserOptionsFile();
  d.chosen =
      DecodingFromWord(file.ReadText(kDecodingKey).value_or("none")).value_or(Decoding::None);
  d.frameEnd = FrameEndFromText(file.ReadText(kFrameEndKey).value_or("0A")).value_or('\n');
  if (ForRun.FrameEnd) {
    d.frameEnd = *ForRun.FrameEnd;
    d.chosen = Decoding::Delimiter;
  }
  if (ForRun.Decode) d.chosen = *ForRun.Decode;
  d.received.reset();
}

void Terminal::SetDecoding(Decoding decoding, std::uint8_t frameEnd) {
  FrameDecoding& d = decoding_;
  // What the old decoder held is shown as it stands before the new one starts.
  FinishDecoding();
  d.chosen = decoding;
  d.frameEnd = frameEnd;
  // What a fast line's ticks grew is let go of with the decoding.
  if (decoding == Decoding::None) {
    d.frames = {};
    d.shown = {};
    d.logged = {};
  }
  OptionValues values;
  values.texts.emplace_back(kDecodingKey, std::string(DecodingWord(decoding)));
  values.texts.emplace_back(kFrameEndKey, HexByte(frameEnd));
  TellIfOptionsNotSaved(UserOptionsFile().Write(values));
}

Decoding Terminal::DecodingNow() const { return decoding_.chosen; }
std::uint8_t Terminal::FrameEndNow() const { return decoding_.frameEnd; }

// Frames in a row that show alike go to the pane as one text of many lines (without time
// stamps, straight from the decoder's text), and all of them to the log as one: a fast line
// brings thousands of frames a tick.
void Terminal::ShowFrames(Pane pane, std::string_view sentStamp) {
  DecodedFrames& frames = decoding_.frames;
  if (frames.Frames().empty()) return;
  PaneLines& lines = View().PaneOf(pane);
  const bool logged = !UserOptions.TextLog.empty();
  const int keep = ScrollbackLines();
  const std::string_view direction = pane == Pane::Sent ? "TX" : "RX";
  const DecodedFrames::Frame* runFirst = nullptr;  // a run of lines without a stamp
  const DecodedFrames::Frame* runLast = nullptr;
  std::string& shown = decoding_.shown;  // stamped lines
  std::string& log = decoding_.logged;
  shown.clear();
  log.clear();
  // Each add is kept for a redraw in another view too (pane_replay.h).
  auto addText = [&](std::string_view text) {
    const int before = LinesBeforeGiving(lines, pane);
    lines.Append(text, {.newest = keep});
    KeepGiven(lines, pane, PaneReplay::Kind::Text, text, {}, before);
  };
  auto showPending = [&] {
    if (runFirst != nullptr && runFirst == &frames.Frames().front() &&
        runLast == &frames.Frames().back()) {
      // All the frames in one run, as a fast line's usually are: their text itself goes to the
      // pane and is kept for a redraw, not a copy of it (the frames are read no more).
      const int before = LinesBeforeGiving(lines, pane);
      std::shared_ptr<const std::string> text = frames.ShareText();
      lines.AppendShared(text, keep);
      ReplayOf(pane).Keep(PaneReplay::Kind::Text, std::move(text), {}, lines.Count() - before);
      runFirst = nullptr;
    }
    if (runFirst != nullptr) addText(frames.LinesOf(*runFirst, *runLast));
    if (!shown.empty()) addText(shown);
    runFirst = nullptr;
    shown.clear();
  };
  auto logPending = [&] {
    if (!log.empty()) WriteToTextLog(log);
    log.clear();
  };
  // Without stamps or a log, frames none of which is marked make one run: its text goes to the
  // pane whole without a look at each frame's place in it (a fast line's tick holds thousands).
  if (!logged && !UserOptions.TimeStamps &&
      std::all_of(frames.Frames().begin(), frames.Frames().end(), [](const auto& frame) {
        return frame.kind != DecodedFrame::Kind::Raw &&
               (frame.good || frame.kind == DecodedFrame::Kind::NoFrame);
      })) {
    const int before = LinesBeforeGiving(lines, pane);
    PaneReplay& replay = ReplayOf(pane);
    if (frames.Deferred()) {
      std::shared_ptr<const rtl::LazyLines> lazy = frames.ShareLazy();
      lines.AppendLazy(lazy, keep);
      replay.Keep(PaneReplay::Kind::Text, std::move(lazy), {}, lines.Count() - before);
    } else {
      std::shared_ptr<const std::string> text = frames.ShareText();
      lines.AppendShared(text, keep);
      replay.Keep(PaneReplay::Kind::Text, std::move(text), {}, lines.Count() - before);
    }
    KeepScrollback(lines, pane);
    return;
  }
  // Each frame is looked at: all their lines are needed now.
  frames.MakeText();
  for (const DecodedFrames::Frame& frame : frames.Frames()) {
    // The frame's stamp is the log's; the pane shows it with time stamps on (a sent line's as
    // the sent pane stamps it, without the silence before).
    const std::string& frameStamp = frames.StampOf(frame);
    const std::string_view stamp = !UserOptions.TimeStamps ? std::string_view()
                                   : pane == Pane::Sent    ? sentStamp
                                                           : std::string_view(frameStamp);
    if (frame.kind == DecodedFrame::Kind::Raw) {
      showPending();
      std::string_view bytes = frames.BytesOf(frame);
      if (!bytes.empty() && static_cast<std::uint8_t>(bytes.back()) == decoding_.frameEnd) {
        bytes.remove_suffix(1);
      }
      const rtl::AnsiString raw(bytes);
      const int before = LinesBeforeGiving(lines, pane);
      AppendShown(lines, raw, stamp, pane, keep, false);
      KeepGiven(lines, pane, PaneReplay::Kind::Packet, raw, stamp, before);
      logPending();
      if (logged) AppendToTextLog(frameStamp, direction, LoggedText(raw, pane == Pane::Received));
      continue;
    }
    // A bad frame is marked; bytes of no frame are told so in words alone.
    const std::string_view text = frames.TextOf(frame);
    if (!frame.good && frame.kind != DecodedFrame::Kind::NoFrame) {
      showPending();
      const std::string marked = std::string(kBadColour).append(text).append(kPlainColour);
      const int before = LinesBeforeGiving(lines, pane);
      lines.Append(marked, {.deviceText = true, .lead = stamp, .newest = keep});
      KeepGiven(lines, pane, PaneReplay::Kind::StyledText, marked, stamp, before);
    } else if (stamp.empty() && shown.empty()) {
      if (runFirst == nullptr) runFirst = &frame;
      runLast = &frame;
    } else {
      if (runFirst != nullptr) showPending();
      if (!shown.empty()) shown += '\n';
      shown.append(stamp).append(text);
    }
    // A frame's line holds no line break: it is one log line.
    if (logged) log.append(frameStamp).append(direction).append(" ").append(text).append("\n");
  }
  showPending();
  logPending();
  KeepScrollback(lines, pane);
}

bool Terminal::ShowDecoded(const rtl::AnsiString& bytes, bool packetEnds) {
  FrameDecoding& d = decoding_;
  if (d.chosen == Decoding::None) return false;
  if (!d.received) d.received = MakeFrameDecoder(d.chosen, d.frameEnd);
  const TConnectionState& c = ConnectionState;
  d.frames.Clear();
  // Without stamps or a log, a tick's good frames may all go to the pane whole (ShowFrames),
  // their lines written only when read.
  d.frames.Defer(!UserOptions.TimeStamps && UserOptions.TextLog.empty());
  d.received->Feed(bytes, packetEnds, TimeStampText(c.PendingTime, c.PendingSilence), d.frames);
  ShowFrames(Pane::Received);
  return true;
}

bool Terminal::ShowDecodedSent(const rtl::AnsiString& bytes) {
  FrameDecoding& d = decoding_;
  if (d.chosen == Decoding::None) return false;
  // A line sent is whole: what it leaves unended is shown as it stands.
  const std::unique_ptr<FrameDecoder> decoder = MakeFrameDecoder(d.chosen, d.frameEnd);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::string stamp = TimeStampText(now, GetTickCount() - ConnectionState.LastByteTick);
  d.frames.Clear();
  d.frames.Defer(false);
  decoder->Feed(bytes, true, stamp, d.frames);
  decoder->Finish(d.frames);
  ShowFrames(Pane::Sent, SentStamp());
  return true;
}

void Terminal::FinishDecoding() {
  FrameDecoding& d = decoding_;
  if (!d.received) return;
  d.frames.Clear();
  d.frames.Defer(false);
  d.received->Finish(d.frames);
  d.received.reset();
  ShowFrames(Pane::Received);
}
