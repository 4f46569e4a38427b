/*
 * Appends stamped lines of received, sent and noted text to the file named in UserOptions.TextLog;
 * while that name is empty, nothing is logged. Received bytes pass through LoggedText into the
 * text held in textLog_, and the whole lines of it go on to AppendToTextLog, which stamps them,
 * and WriteToTextLog, which opens the file when needed. Sent lines and notes are complete already
 * and skip the holding. CloseTextLog drops the file together with the held text and the colour
 * reading.
 */
#include <string>
#include <string_view>
#include <vector>

#include "engine/pane_view.h"
#include "engine/terminal.h"
#include "platform/rtl/pane_text.h"
#include "platform/win32/win32.h"

namespace {

void ForgetHeldPacket(TextLogFile& log) {
  log.open.clear();
  log.continues = false;
  log.endsInCr = false;
}

// A changed path closes the old file, so a new TextLog option takes effect at the next write.
// WriteToTextLog leaves the file closed after a failure, which makes the next call here open it
// again.
rtl::IoResult OpenLog(TextLogFile& log, const std::string& path) {
  rtl::BlockFile& file = log.file;
  if (file.IsOpen() && log.openPath == path) return 0;
  if (file.IsOpen()) file.Close();
  log.openPath = path;
  return file.OpenForAppending(path, rtl::kShareReadWrite);
}

}  // namespace

void Terminal::AppendToTextLog(const std::string& stamp, std::string_view direction,
                               std::string_view shown) {
  std::vector<std::string> lines = rtl::PaneLines(shown);
  // A lone empty line stays, so it still gets its stamp.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  std::string text;
  for (const std::string& line : lines) {
    text.append(stamp).append(direction).append(" ").append(line).append("\n");
  }
  WriteToTextLog(text);
}

void Terminal::WriteToTextLog(std::string_view text) {
  rtl::IoResult code = OpenLog(textLog_, UserOptions.TextLog);
  if (code == 0) code = textLog_.file.Write(text.data(), text.size());
  if (code == 0) {
    textLog_.failureTold = false;
    return;
  }
  if (textLog_.file.IsOpen()) textLog_.file.Close();
  if (textLog_.failureTold) return;
  textLog_.failureTold = true;
  // Told on the action line as the capture file's failures are, without taking the place of
  // the receive loop's own code.
  TConnectionState& c = ConnectionState;
  const std::int32_t kept = c.LastError;
  c.LastError = code;
  ReportStatus(skTextLogError);
  c.LastError = kept;
}

// Hex view shows the bytes as they came and so bypasses the colour filter. Sent text must stay out
// of that filter, which follows the device's stream.
std::string Terminal::LoggedText(const rtl::AnsiString& bytes, bool fromDevice) {
  if (UserOptions.HexView) return HexText(bytes);
  if (fromDevice && UserOptions.DeviceColours) return textLog_.colours.Filter(bytes).bytes;
  return bytes;
}

void Terminal::LogReceivedBytes(const rtl::AnsiString& bytes, bool packetEnds) {
  TextLogFile& held = textLog_;
  if (UserOptions.TextLog.empty()) {
    ForgetHeldPacket(held);
    return;
  }
  std::string shown = LoggedText(bytes, true);
  // The hex lines of a piece are whole: the next piece begins a line of its own.
  if (held.continues && UserOptions.HexView && !shown.empty()) shown.insert(0, "\n");
  std::string_view piece = shown;
  // With "OK\r" and then "\nAT", the first call has logged its line at the CR; the LF kept here
  // would add an empty one.
  if (held.endsInCr && !piece.empty() && piece.front() == '\n') piece.remove_prefix(1);
  if (!piece.empty()) held.endsInCr = piece.back() == '\r';
  held.open += piece;
  // Taken before the reset below, because the last test still needs it.
  const bool continued = held.continues;
  // Only whole lines are logged before the packet ends.
  std::size_t lineEnd = held.open.size();
  if (!packetEnds) {
    const std::size_t lastBreak = held.open.find_last_of("\r\n");
    // "AB\nCD" gives 3: "AB\n" is logged now and "CD" waits for the next piece.
    lineEnd = lastBreak == std::string::npos ? 0 : lastBreak + 1;
  }
  const std::string text = held.open.substr(0, lineEnd);
  held.open.erase(0, lineEnd);
  held.continues = !packetEnds;
  if (packetEnds) ForgetHeldPacket(held);
  // Nothing ended a line, or an ended packet's last piece closed its last line already.
  if (text.empty() && (continued || !packetEnds)) return;
  const TConnectionState& c = ConnectionState;
  AppendToTextLog(TimeStampText(c.PendingTime, c.PendingSilence), "RX", text);
}

void Terminal::LogSentLine(const rtl::AnsiString& line) {
  if (UserOptions.TextLog.empty()) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The unsigned difference holds when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const std::uint32_t silence = GetTickCount() - ConnectionState.LastByteTick;
  AppendToTextLog(TimeStampText(now, silence), "TX", LoggedText(line, false));
}

void Terminal::CloseTextLog() {
  if (textLog_.file.IsOpen()) textLog_.file.Close();
  textLog_.openPath.clear();
  textLog_.failureTold = false;
  textLog_.colours.Reset();
  ForgetHeldPacket(textLog_);
}

// A note does not pass LoggedText, so it stays readable in hex view.
void Terminal::LogNote(std::string_view text) {
  if (UserOptions.TextLog.empty()) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  AppendToTextLog(TimeStampText(now, GetTickCount() - ConnectionState.LastByteTick), "--", text);
}
