// Sending: the typed line, or a whole file named after a leading "*", as a send the engine's
// ticks step one write at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/send_run.h"
#include "engine/send_text.h"
#include "engine/terminal.h"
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

namespace {

// Drops what the port holds unsent and returns how many bytes that was: the output queue before
// the purge less what it left there (a port on another machine keeps what is in the network).
std::uint32_t DiscardOutputQueue(TPortStream& port) {
  std::uint32_t input = 0, before = 0, after = 0;
  const bool counted = port.Queues(input, before) == 0;
  if (port.DiscardOutput() != 0 || !counted) return 0;
  if (port.Queues(input, after) != 0) after = 0;
  return before > after ? before - after : 0;
}

}  // namespace

}  // namespace

void SendRun::TakeBytes(rtl::AnsiString bytes) {
  piece = std::move(bytes);
  total = piece.size();
}

void SendRun::OpenFile(const std::string& path) {
  fromFile = true;
  file.OpenExisting(path, rtl::FileAccess::ReadOnly, rtl::kShareReadWrite);
  total = unread = static_cast<std::uint64_t>(std::max<std::int64_t>(file.Size(), 0));
  ReadNextPiece();
}

void SendRun::ReadNextPiece() {
  piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(unread, kPieceSize)));
  file.Read(piece.data(), piece.size());
  unread -= piece.size();
  if (unread == 0) file.Close();
}

// Whether the device sent bytes on the line since the step before: its output queue shrank.
bool Terminal::OutputQueueShrank() {
  std::uint32_t input = 0, output = 0;
  if (ConnectionState.PortStream.Queues(input, output) != 0) return false;
  const bool shrank = output < send_->lastOutput;
  send_->lastOutput = output;
  return shrank;
}

// After every step; `taken` tells whether the device took bytes since the step before.
void Terminal::ReportSendProgress(bool taken) {
  SendRun& run = *send_;
  const std::uint32_t now = GetTickCount();
  if (taken) run.lastTaken = now;
  if (static_cast<std::uint32_t>(now - run.start) < kProgressAfterMs) return;
  // A refused line stays told for a while before the progress takes the line again.
  const TConnectionState& c = ConnectionState;
  if (c.SendBusyTold && static_cast<std::uint32_t>(now - c.SendBusyToldAt) < kRefusalShownMs) {
    return;
  }
  const std::uint32_t kind =
      static_cast<std::uint32_t>(now - run.lastTaken) >= kStallNoticeMs ? skSendWaiting : skSending;
  if (run.shown && kind == run.lastKind &&
      static_cast<std::uint32_t>(now - run.lastShown) < kProgressEveryMs) {
    return;
  }
  ReportStatus(kind);
  run.shown = true;
  run.lastKind = kind;
  run.lastShown = now;
}

// Starts the send, and makes its first step at once: a short one is out when this returns. A
// longer one goes on at the engine's ticks, the window handling its messages between them.
// False when the send failed already (told on the action line).
bool Terminal::StartSend(std::unique_ptr<SendRun> run) {
  TConnectionState& c = ConnectionState;
  c.Sending = true;
  c.SendBusyTold = false;
  c.SendDone = 0;
  c.SendTotal = run->total;
  run->start = run->lastTaken = GetTickCount();
  send_ = std::move(run);
  lastSendFailed_ = false;
  SendStep();
  if (c.Sending) Schedule().PollSoon();
  return !lastSendFailed_;
}

// One write of what is left of the piece, bounded by the device's write time-out; then the next
// piece is read, or the send ends.
void Terminal::SendStep() {
  TConnectionState& c = ConnectionState;
  SendRun& run = *send_;
  std::int32_t put = 0;
  const auto left = static_cast<std::int32_t>(run.piece.size() - run.at);
  const rtl::IoResult result = c.PortStream.WriteSome(run.piece.data() + run.at, left, put);
  if (result != 0) {
    EndSend(result);
    return;
  }
  run.at += static_cast<std::size_t>(put);
  c.SendDone += static_cast<std::uint64_t>(put);
  if (run.at == run.piece.size()) {
    if (run.unread == 0) {
      EndSend(0);
      return;
    }
    try {
      run.ReadNextPiece();
    } catch (const rtl::EInOutError& error) {
      // Part of the file is out already: the send failed, and the error box tells why.
      EndSend(error.ErrorCode);
      throw;
    }
    run.at = 0;
  }
  const bool shrank = OutputQueueShrank();
  ReportSendProgress(put > 0 || shrank);
}

// A typed line whose send failed or was cancelled goes back to the edit line, unless the user
// typed another one meanwhile.
void Terminal::GiveBackTypedLine(const SendRun& run) {
  if (run.typed && View().EditText().empty()) View().SetEditText(*run.typed);
}

// The send is over: "send error " and the code, or "Line sent" with its echo in the sent pane.
void Terminal::EndSend(rtl::IoResult result) {
  TConnectionState& c = ConnectionState;
  const std::unique_ptr<SendRun> run = std::move(send_);
  c.Sending = false;
  c.LastError = result;
  lastSendFailed_ = result != 0;
  if (result != 0) {
    ReportStatus(skSendError);
    GiveBackTypedLine(*run);
    return;
  }
  ReportStatus(skLineSent);
  if (run->fromFile || !ShowDecodedSent(run->piece)) {
    LogSentLine(run->echo);
    AppendToPane(run->echo, Pane::Sent, SentStamp());
  }
  if (run->typed) View().FocusEdit();
}

void Terminal::SendLine() {
  TConnectionState& c = ConnectionState;
  if (c.Sending) {  // one send at a time; the line typed stays for later
    c.SendBusyTold = true;
    c.SendBusyToldAt = GetTickCount();
    ReportStatus(skSendBusy);
    return;
  }
  MainView& view = View();
  // A line among a transfer's blocks would spoil it; the typed line stays.
  if (transfer_) {
    view.ShowAction("a file transfer runs (Esc ends it)");
    return;
  }
  // The line is taken whole: a long line once went out cut to 255 bytes while the echo showed
  // it all.
  const std::string typed = view.EditText();
  const std::optional<TransferProtocol> protocol = SendProtocolOf(UserOptions.SendFilesAs);
  if (!typed.empty() && typed[0] == '*' && protocol) {
    SendFilesBy(*protocol, typed);
    return;
  }
  auto run = std::make_unique<SendRun>();
  std::string echo = typed;
  if (!typed.empty() && typed[0] == '*') {
    const std::string name = typed.substr(1);
    std::string path = name;
    if (!rtl::FileExists(name)) {
      if (!view.ChooseFileToSend(path)) return;
    }
    run->OpenFile(path);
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
    run->TakeBytes(std::move(line.bytes));
  }
  run->echo = echo;
  run->typed = typed;
  // The history has the line from the start, to be walked to while the send runs; the edit line
  // is free for the next one meanwhile.
  TellIfOptionsNotSaved(RememberSentLine(typed));
  RestartHistoryWalk();
  view.SetEditText("");
  StartSend(std::move(run));
}

bool Terminal::SendMacroBytes(const std::string& bytes, const std::string& echo) {
  if (ConnectionState.Sending || transfer_) return false;
  auto run = std::make_unique<SendRun>();
  run->TakeBytes(bytes);
  run->echo = echo;
  return StartSend(std::move(run));
}

void Terminal::CancelSend() {
  TConnectionState& c = ConnectionState;
  CancelTransfer();
  if (!c.Sending) return;
  // What the device still holds goes too: closing the port would otherwise wait for it. Those
  // bytes never reached the line, so they are not told as sent.
  c.SendDone -= std::min<std::uint64_t>(c.SendDone, DiscardOutputQueue(c.PortStream));
  const std::unique_ptr<SendRun> run = std::move(send_);
  c.Sending = false;
  GiveBackTypedLine(*run);
  c.LastError = static_cast<std::int32_t>(ERROR_OPERATION_ABORTED);
  ReportStatus(skSendCancelled);
}
