#include "engine/transmit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/connection_state.h"
#include "engine/main_view.h"
#include "engine/panes.h"
#include "engine/receive.h"
#include "engine/send_options.h"
#include "engine/send_text.h"
#include "engine/sent_history.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/text_log.h"
#include "engine/user_options.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/file_system.h"
#include "platform/win32/win32.h"

namespace {

// A file goes out in pieces of this size, each read from the disk just before it is written.
constexpr std::size_t kPieceSize = 64 * 1024;
// A send running this long shows how far it is on the action line, this often.
constexpr std::uint32_t kProgressAfterMs = 500;
constexpr std::uint32_t kProgressEveryMs = 250;
// A device that has taken no byte for this long is told to be holding the send up.
constexpr std::uint32_t kStallNoticeMs = 1000;
// A line refused during a send stays told this long before the progress shows again.
constexpr std::uint32_t kRefusalShownMs = 2000;

// The bytes of one send: the typed line whole, or a file read piece by piece.
struct SendData {
  rtl::AnsiString piece;       // the bytes going out now
  std::uint64_t total = 0;     // bytes of the whole send
  std::uint64_t unread = 0;    // bytes of the file not read yet
  rtl::RaisingBlockFile file;  // open while bytes of the file are unread

  void TakeBytes(rtl::AnsiString bytes) {
    piece = std::move(bytes);
    total = piece.size();
  }
  // Opens the file for reading only, shared for reading and writing, and reads its first
  // piece; every failure raises EInOutError before anything is written.
  void OpenFile(const std::string& path) {
    file.OpenExisting(path, rtl::FileAccess::ReadOnly, rtl::kShareReadWrite);
    total = unread = static_cast<std::uint64_t>(std::max<std::int64_t>(file.Size(), 0));
    ReadNextPiece();
  }
  // Raises EInOutError; a file that ended early gives 100. The file is closed after its last
  // piece.
  void ReadNextPiece() {
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(unread, kPieceSize)));
    file.Read(piece.data(), piece.size());
    unread -= piece.size();
    if (unread == 0) file.Close();
  }
};

// Marks the send under way for as long as it runs, however it ends.
class SendUnderWay {
 public:
  explicit SendUnderWay(std::uint64_t total) {
    ConnectionState.Sending = true;
    ConnectionState.SendCancelled = false;
    ConnectionState.SendDone = 0;
    ConnectionState.SendTotal = total;
    ConnectionState.SendBusyTold = false;
  }
  ~SendUnderWay() {
    ConnectionState.Sending = false;
    ConnectionState.SendCancelled = false;
  }
  SendUnderWay(const SendUnderWay&) = delete;
  SendUnderWay& operator=(const SendUnderWay&) = delete;
};

// What the action line tells while a send runs: nothing for a short send; how far it is for a
// longer one; that the device is holding it up once it has taken nothing for a while.
class ProgressReport {
 public:
  ProgressReport() : start_(GetTickCount()), lastTaken_(start_) {}

  // After every step; `taken` tells whether the device took bytes since the step before.
  void Step(bool taken) {
    const std::uint32_t now = GetTickCount();
    if (taken) lastTaken_ = now;
    if (static_cast<std::uint32_t>(now - start_) < kProgressAfterMs) return;
    const TConnectionState& c = ConnectionState;
    if (c.SendBusyTold && static_cast<std::uint32_t>(now - c.SendBusyToldAt) < kRefusalShownMs) {
      return;
    }
    const std::uint32_t kind =
        static_cast<std::uint32_t>(now - lastTaken_) >= kStallNoticeMs ? skSendWaiting : skSending;
    if (shown_ && kind == lastKind_ &&
        static_cast<std::uint32_t>(now - lastShown_) < kProgressEveryMs) {
      return;
    }
    ReportStatus(kind);
    shown_ = true;
    lastKind_ = kind;
    lastShown_ = now;
  }

 private:
  std::uint32_t start_;
  std::uint32_t lastTaken_;  // when the device last took a byte
  std::uint32_t lastShown_ = 0;
  std::uint32_t lastKind_ = skSending;
  bool shown_ = false;
};

// Whether the device sent bytes on the line since the last call: its output queue shrank.
class OutputQueueWatch {
 public:
  bool Shrank() {
    std::uint32_t input = 0, output = 0;
    if (ConnectionState.PortStream.Queues(input, output) != 0) return false;
    const bool shrank = output < last_;
    last_ = output;
    return shrank;
  }

 private:
  std::uint32_t last_ = 0;
};

// Drops what the port holds unsent and returns how many bytes that was: the output queue before
// the purge less what it left there (a port on another machine keeps what is in the network).
std::uint32_t DiscardOutputQueue(TPortStream& port) {
  std::uint32_t input = 0, before = 0, after = 0;
  const bool counted = port.Queues(input, before) == 0;
  if (port.DiscardOutput() != 0 || !counted) return 0;
  if (port.Queues(input, after) != 0) after = 0;
  return before > after ? before - after : 0;
}

// Writes the data to the port, piece by piece. Every write returns within the device's write
// time-out with what the device took; between two writes the device is read and the window
// handles its messages, so it stays alive however long the device takes. A Stop meanwhile ends
// the send (`cancelled`, 995). Returns the IoResult of the write that failed, or 0.
rtl::IoResult Transmit(SendData& data, bool& cancelled) {
  TConnectionState& c = ConnectionState;
  SendUnderWay underWay(data.total);
  ProgressReport progress;
  OutputQueueWatch outputQueue;
  std::size_t at = 0;  // bytes of the piece written
  for (;;) {
    std::int32_t put = 0;
    const auto left = static_cast<std::int32_t>(data.piece.size() - at);
    const rtl::IoResult result = c.PortStream.WriteSome(data.piece.data() + at, left, put);
    if (result != 0) return result;
    at += static_cast<std::size_t>(put);
    c.SendDone += static_cast<std::uint64_t>(put);
    if (at == data.piece.size()) {
      if (data.unread == 0) return 0;
      try {
        data.ReadNextPiece();
      } catch (const rtl::EInOutError& error) {
        // Part of the file is out already: the send failed, and the error box tells why.
        c.LastError = error.ErrorCode;
        ReportStatus(skSendError);
        throw;
      }
      at = 0;
    }
    ReceiveWaiting();
    PumpMessages();
    if (c.SendCancelled) {
      cancelled = true;
      return static_cast<rtl::IoResult>(ERROR_OPERATION_ABORTED);
    }
    const bool shrank = outputQueue.Shrank();
    progress.Step(put > 0 || shrank);
  }
}

// The send of `data` and what it tells: false after a failure (told on the action line) or a
// Stop; true once the device took it all and "Line sent" is shown with `echo` in the sent pane.
bool SendAndEcho(SendData& data, const std::string& echo) {
  TConnectionState& c = ConnectionState;
  bool cancelled = false;
  const rtl::IoResult result = Transmit(data, cancelled);
  if (cancelled) return false;  // CancelSend has told it
  c.LastError = result;
  if (c.LastError != 0) {
    ReportStatus(skSendError);
    return false;
  }
  ReportStatus(skLineSent);
  LogSentLine(echo);
  AppendToPane(echo, Pane::Sent, SentStamp());
  return true;
}

// The typed line leaves the edit line while it is sent, so that what the user types meanwhile is
// a line of its own; a send that fails gives it back unless another line was typed.
class EditLineDuringSend {
 public:
  explicit EditLineDuringSend(std::string typed) : typed_(std::move(typed)) {
    View().SetEditText("");
  }
  ~EditLineDuringSend() {
    if (!sent_ && View().EditText().empty()) View().SetEditText(typed_);
  }
  EditLineDuringSend(const EditLineDuringSend&) = delete;
  EditLineDuringSend& operator=(const EditLineDuringSend&) = delete;
  void Sent() { sent_ = true; }

 private:
  std::string typed_;
  bool sent_ = false;
};

}  // namespace

void SendLine() {
  TConnectionState& c = ConnectionState;
  if (c.Sending) {  // one send at a time; the line typed stays for later
    c.SendBusyTold = true;
    c.SendBusyToldAt = GetTickCount();
    ReportStatus(skSendBusy);
    return;
  }
  MainView& view = View();
  // The line is taken whole: a long line once went out cut to 255 bytes while the echo showed
  // it all.
  const std::string typed = view.EditText();
  std::string echo = typed;
  SendData data;
  if (!typed.empty() && typed[0] == '*') {
    const std::string name = typed.substr(1);
    std::string path = name;
    if (!rtl::FileExists(name)) {
      if (!view.ChooseFileToSend(path)) return;
    }
    data.OpenFile(path);
  } else {
    SendBytes line =
        TypedLineBytes(typed, TypedFormNow(), SendOptions.LineEnding, Settings.TerminalChar.str());
    if (!line.ok()) {
      c.SendTextError = std::string(TypedFormNow() == TypedForm::Hex ? "hex" : "escape") +
                        " error at " + std::to_string(line.errorAt) + ": " + line.problem;
      ReportStatus(skSendTextError);
      return;
    }
    // The hex view shows the bytes that went out, the line ending among them.
    if (UserOptions.HexView) echo = line.bytes;
    data.TakeBytes(std::move(line.bytes));
  }
  // The history has the line from the start, to be walked to while the send runs.
  TellIfOptionsNotSaved(RememberSentLine(typed));
  RestartHistoryWalk();
  EditLineDuringSend editLine(typed);
  if (!SendAndEcho(data, echo)) return;
  editLine.Sent();
  // A line typed while a long send ran is the user's next one: it stays.
  view.FocusEdit();
}

bool SendMacroBytes(const std::string& bytes, const std::string& echo) {
  if (ConnectionState.Sending) return false;
  SendData data;
  data.TakeBytes(bytes);
  return SendAndEcho(data, echo);
}

void CancelSend() {
  TConnectionState& c = ConnectionState;
  if (!c.Sending || c.SendCancelled) return;
  c.SendCancelled = true;
  // What the device still holds goes too: closing the port would otherwise wait for it. Those
  // bytes never reached the line, so they are not told as sent.
  c.SendDone -= std::min<std::uint64_t>(c.SendDone, DiscardOutputQueue(c.PortStream));
  c.LastError = static_cast<std::int32_t>(ERROR_OPERATION_ABORTED);
  ReportStatus(skSendCancelled);
}
