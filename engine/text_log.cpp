#include "engine/text_log.h"

#include <string>
#include <string_view>
#include <vector>

#include "engine/connection_state.h"
#include "engine/pane_view.h"
#include "engine/status.h"
#include "engine/user_options.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/device_colours.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/pane_text.h"
#include "platform/win32/win32.h"

namespace {

rtl::BlockFile file;
std::string openPath;
bool failureTold = false;
// The log sees the device's colour sequences apart from the pane, so it keeps its own reading.
rtl::DeviceColours colours;

// The pending packet's shown text that no line of the log holds yet.
struct HeldPacket {
  std::string open;        // its open last line
  bool continues = false;  // a piece of it was logged: what follows continues it
  bool endsInCr = false;   // the text so far ends in a CR, which a following LF completes
};
HeldPacket held;

rtl::IoResult OpenLog() {
  if (file.IsOpen() && openPath == UserOptions.TextLog) return 0;
  if (file.IsOpen()) file.Close();
  openPath = UserOptions.TextLog;
  if (!rtl::FileExists(openPath)) return file.CreateOrTruncate(openPath, rtl::kShareReadWrite);
  rtl::IoResult code =
      file.OpenExisting(openPath, rtl::FileAccess::ReadWrite, rtl::kShareReadWrite);
  std::int64_t size = 0;
  if (code == 0) code = file.Size(size);
  if (code == 0) code = file.Seek(size);
  if (code != 0 && file.IsOpen()) file.Close();
  return code;
}

void Append(const std::string& stamp, std::string_view direction, std::string_view shown) {
  std::vector<std::string> lines = rtl::PaneLines(shown);
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  std::string text;
  for (const std::string& line : lines) {
    text.append(stamp).append(direction).append(" ").append(line).append("\n");
  }
  rtl::IoResult code = OpenLog();
  if (code == 0) code = file.Write(text.data(), text.size());
  if (code == 0) {
    failureTold = false;
    return;
  }
  if (file.IsOpen()) file.Close();
  if (failureTold) return;
  failureTold = true;
  // Told on the action line as the capture file's failures are, without taking the place of
  // the receive loop's own code.
  TConnectionState& c = ConnectionState;
  const std::int32_t kept = c.LastError;
  c.LastError = code;
  ReportStatus(skTextLogError);
  c.LastError = kept;
}

std::string Shown(const rtl::AnsiString& bytes, bool fromDevice) {
  if (UserOptions.HexView) return HexText(bytes);
  if (fromDevice && UserOptions.DeviceColours) return colours.Filter(bytes).bytes;
  return bytes;
}

}  // namespace

void LogReceivedBytes(const rtl::AnsiString& bytes, bool packetEnds) {
  if (UserOptions.TextLog.empty()) {
    held = {};
    return;
  }
  std::string shown = Shown(bytes, true);
  // The hex lines of a piece are whole: the next piece begins a line of its own.
  if (held.continues && UserOptions.HexView && !shown.empty()) shown.insert(0, "\n");
  std::string_view piece = shown;
  if (held.endsInCr && !piece.empty() && piece.front() == '\n') piece.remove_prefix(1);
  if (!piece.empty()) held.endsInCr = piece.back() == '\r';
  held.open += piece;
  const bool continued = held.continues;
  // Only whole lines are logged before the packet ends.
  std::size_t lineEnd = held.open.size();
  if (!packetEnds) {
    const std::size_t lastBreak = held.open.find_last_of("\r\n");
    lineEnd = lastBreak == std::string::npos ? 0 : lastBreak + 1;
  }
  const std::string text = held.open.substr(0, lineEnd);
  held.open.erase(0, lineEnd);
  held.continues = !packetEnds;
  if (packetEnds) held = {};
  // Nothing ended a line, or an ended packet's last piece closed its last line already.
  if (text.empty() && (continued || !packetEnds)) return;
  const TConnectionState& c = ConnectionState;
  Append(TimeStampText(c.PendingTime, c.PendingSilence), "RX", text);
}

void LogSentLine(const rtl::AnsiString& line) {
  if (UserOptions.TextLog.empty()) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::uint32_t silence = GetTickCount() - ConnectionState.LastByteTick;
  Append(TimeStampText(now, silence), "TX", Shown(line, false));
}

void CloseTextLog() {
  if (file.IsOpen()) file.Close();
  openPath.clear();
  failureTold = false;
  colours.Reset();
  held = {};
}
