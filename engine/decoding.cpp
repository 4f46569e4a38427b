// Showing decoded frames: the received pane and the text log get one line per frame, the sent
// pane one per frame of a line sent.

#include "engine/decoding.h"

#include <string>
#include <vector>

#include "engine/checksums.h"
#include "engine/pane_view.h"
#include "engine/terminal.h"
#include "platform/win32/win32.h"

namespace {

// A bad frame is marked in red, as a device's colour sequence would colour it.
constexpr std::string_view kBadColour = "\x1B[31m";
constexpr std::string_view kPlainColour = "\x1B[0m";

}  // namespace

std::optional<std::uint8_t> FrameEndFromText(std::string_view text) {
  if (text.size() != 2 || HexDigitValue(text[0]) < 0 || HexDigitValue(text[1]) < 0)
    return std::nullopt;
  return static_cast<std::uint8_t>(HexDigitValue(text[0]) * 16 + HexDigitValue(text[1]));
}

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
  OptionValues values;
  values.texts.emplace_back(kDecodingKey, std::string(DecodingWord(decoding)));
  values.texts.emplace_back(kFrameEndKey, HexByte(frameEnd));
  TellIfOptionsNotSaved(UserOptionsFile().Write(values));
}

Decoding Terminal::DecodingNow() const { return decoding_.chosen; }
std::uint8_t Terminal::FrameEndNow() const { return decoding_.frameEnd; }

// Frames in a row that show alike go to the pane, and to the log, as one text of many lines: a
// fast line brings thousands of frames a tick.
void Terminal::ShowFrames(const std::vector<DecodedFrame>& frames, Pane pane,
                          std::string_view sentStamp) {
  if (frames.empty()) return;
  PaneLines& lines = View().PaneOf(pane);
  const bool logged = !UserOptions.TextLog.empty();
  const int keep = ScrollbackLines();
  const std::string_view direction = pane == Pane::Sent ? "TX" : "RX";
  std::string shown;  // lines for the pane, in its own colours
  std::string log;    // lines for the log, all under logStamp
  const std::string* logStamp = nullptr;
  auto showPending = [&] {
    if (!shown.empty()) lines.Append(shown, {.newest = keep});
    shown.clear();
  };
  auto logPending = [&] {
    if (logged && logStamp != nullptr) AppendToTextLog(*logStamp, direction, log);
    log.clear();
    logStamp = nullptr;
  };
  auto logLine = [&](const std::string& stamp, std::string_view text) {
    if (!logged) return;
    if (logStamp != nullptr && *logStamp != stamp) logPending();
    if (logStamp != nullptr) log += '\n';
    logStamp = &stamp;
    log += text;
  };
  for (const DecodedFrame& frame : frames) {
    // The frame's stamp is the log's; the pane shows it with time stamps on (a sent line's as
    // the sent pane stamps it, without the silence before).
    const std::string_view stamp = !UserOptions.TimeStamps ? std::string_view()
                                   : pane == Pane::Sent    ? sentStamp
                                                           : std::string_view(frame.Stamp());
    if (frame.kind == DecodedFrame::Kind::Raw) {
      showPending();
      std::string_view bytes = frame.bytes;
      if (!bytes.empty() && static_cast<std::uint8_t>(bytes.back()) == decoding_.frameEnd) {
        bytes.remove_suffix(1);
      }
      const rtl::AnsiString raw(bytes);
      AppendShown(lines, raw, stamp, pane, keep, false);
      logPending();
      if (logged)
        AppendToTextLog(frame.Stamp(), direction, LoggedText(raw, pane == Pane::Received));
      continue;
    }
    // A bad frame is marked; bytes of no frame are told so in words alone.
    if (frame.good || frame.kind == DecodedFrame::Kind::NoFrame) {
      if (!shown.empty()) shown += '\n';
      shown.append(stamp).append(frame.text);
    } else {
      showPending();
      lines.Append(std::string(kBadColour) + frame.text + std::string(kPlainColour),
                   {.deviceText = true, .lead = stamp, .newest = keep});
    }
    logLine(frame.Stamp(), frame.text);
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
  std::vector<DecodedFrame> frames;
  d.received->Feed(bytes, packetEnds, TimeStampText(c.PendingTime, c.PendingSilence), frames);
  ShowFrames(frames, Pane::Received);
  return true;
}

bool Terminal::ShowDecodedSent(const rtl::AnsiString& bytes) {
  const FrameDecoding& d = decoding_;
  if (d.chosen == Decoding::None) return false;
  // A line sent is whole: what it leaves unended is shown as it stands.
  const std::unique_ptr<FrameDecoder> decoder = MakeFrameDecoder(d.chosen, d.frameEnd);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::string stamp = TimeStampText(now, GetTickCount() - ConnectionState.LastByteTick);
  std::vector<DecodedFrame> frames;
  decoder->Feed(bytes, true, stamp, frames);
  decoder->Finish(frames);
  ShowFrames(frames, Pane::Sent, SentStamp());
  return true;
}

void Terminal::FinishDecoding() {
  FrameDecoding& d = decoding_;
  if (!d.received) return;
  std::vector<DecodedFrame> frames;
  d.received->Finish(frames);
  d.received.reset();
  ShowFrames(frames, Pane::Received);
}
