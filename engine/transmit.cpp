// Sending: the typed line, or a whole file named after a leading "*", as a send the engine's
// ticks step one write at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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

}  // namespace

void SendRun::TakeBytes(rtl::AnsiString bytes) {
  piece = std::move(bytes);
  total = piece.size();
}

void SendRun::OpenFile(const std::string& path) {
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
  c.SendDone = 0;
  c.SendTotal = run->total;
  run->start = run->lastTaken = GetTickCount();
  send_ = std::move(run);
  lastSendFailed_ = false;
  SendStep();
  if (c.Sending) View().PollSoon();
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

// The send is over: "send error " and the code, or "Line sent" with its echo in the sent pane
// (a typed line also remembered, and taken out of the edit line unless the user typed on).
void Terminal::EndSend(rtl::IoResult result) {
  TConnectionState& c = ConnectionState;
  const std::unique_ptr<SendRun> run = std::move(send_);
  c.Sending = false;
  c.LastError = result;
  lastSendFailed_ = result != 0;
  if (result != 0) {
    ReportStatus(skSendError);
    return;
  }
  ReportStatus(skLineSent);
  LogSentLine(run->echo);
  AppendToPane(run->echo, Pane::Sent, SentStamp());
  if (!run->typed) return;
  TellIfOptionsNotSaved(RememberSentLine(run->echo));
  RestartHistoryWalk();
  // A line typed while a long send ran is the user's next one: it stays.
  if (View().EditText() == run->echo) View().SetEditText("");
  View().FocusEdit();
}

void Terminal::SendLine() {
  TConnectionState& c = ConnectionState;
  if (c.Sending) {  // one send at a time; the line typed stays for later
    ReportStatus(skSendBusy);
    return;
  }
  MainView& view = View();
  // The line is taken whole: a long line once went out cut to 255 bytes while the echo showed
  // it all.
  const std::string typed = view.EditText();
  auto run = std::make_unique<SendRun>();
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
    run->TakeBytes(std::move(line.bytes));
  }
  run->echo = typed;
  run->typed = true;
  StartSend(std::move(run));
}

bool Terminal::SendMacroBytes(const std::string& bytes, const std::string& echo) {
  if (ConnectionState.Sending) return false;
  auto run = std::make_unique<SendRun>();
  run->TakeBytes(bytes);
  run->echo = echo;
  return StartSend(std::move(run));
}

void Terminal::CancelSend() {
  TConnectionState& c = ConnectionState;
  if (!c.Sending) return;
  // What the device still holds goes too: closing the port would otherwise wait for it.
  c.PortStream.DiscardOutput();
  send_.reset();
  c.Sending = false;
  c.LastError = static_cast<std::int32_t>(ERROR_OPERATION_ABORTED);
  ReportStatus(skSendCancelled);
}
