// The room of file transfers: a transfer takes the received bytes, writes what its protocol
// answers, and is stepped by the poll ticks; the window stays with its own messages throughout.

#include <algorithm>

#include "engine/error_words.h"
#include "engine/file_transfer.h"
#include "engine/terminal.h"
#include "platform/rtl/file_system.h"
#include "platform/win32/win32.h"

bool Terminal::StartFileSend(TransferProtocol protocol, const std::vector<std::string>& paths) {
  if (!ConnectionState.Running || transfer_ || ConnectionState.Sending) return false;
  auto files = std::make_unique<OutgoingFiles>();
  for (const std::string& path : paths) {
    if (!files->Add(path)) {
      View().ShowAction(path + " cannot be read");
      return false;
    }
  }
  return StartTransfer(std::make_unique<FileTransfer>(protocol, std::move(files), GetTickCount()));
}

bool Terminal::StartFileReceive(TransferProtocol protocol, const std::string& folder) {
  if (!ConnectionState.Running || transfer_ || ConnectionState.Sending) return false;
  return StartTransfer(std::make_unique<FileTransfer>(protocol, folder, GetTickCount()));
}

bool Terminal::StartTransfer(std::unique_ptr<FileTransfer> transfer) {
  if (!TakeReceived(*transfer)) return false;
  transfer_ = std::move(transfer);
  View().ShowAction(transfer_->Progress());
  Schedule().PollSoon();
  return true;
}

bool Terminal::ReceiveFiles() {
  const std::string& folder = UserOptions.ReceiveFolder;
  return StartFileReceive(ReceiveProtocolOf(UserOptions.SendFilesAs),
                          folder.empty() ? "." : folder);
}

void Terminal::SetSendFilesAs(FileSending sending) {
  UserOptions.SendFilesAs = sending;
  TellIfOptionsNotSaved(SaveUserOptions());
}

// A "*file" line with a protocol chosen: the file named, else those the user picks (several
// for YMODEM), go out as a transfer.
void Terminal::SendFilesBy(TransferProtocol protocol, const std::string& typed) {
  if (!ConnectionState.Running) {
    View().ShowAction("start the port first");
    return;
  }
  std::vector<std::string> paths;
  const std::string name = typed.substr(1);
  if (!name.empty() && rtl::FileExists(name)) {
    paths.push_back(name);
  } else if (!View().ChooseFilesToSend(paths, protocol == TransferProtocol::Ymodem)) {
    return;
  }
  TellIfOptionsNotSaved(RememberSentLine(typed));
  RestartHistoryWalk();
  View().SetEditText("");
  StartFileSend(protocol, paths);
}

void Terminal::CancelTransfer() {
  if (!transfer_) return;
  transfer_->Cancel();
  TransferStep();
}

bool Terminal::TransferStep() {
  if (!transfer_) return false;
  FileTransfer& t = *transfer_;
  t.Tick(GetTickCount());
  // The device went away (the connection waits for it to return): nothing more can go.
  if (ConnectionState.WaitingForPort) t.Fail("the device went away");
  std::string& out = t.Unwritten();
  bool wrote = false;
  if (ConnectionState.WaitingForPort) out.clear();
  if (!out.empty()) {
    std::int32_t put = 0;
    const rtl::IoResult result = ConnectionState.PortStream.WriteSome(
        out.data(), static_cast<std::int32_t>(out.size()), put);
    if (result != 0) {
      // The port refused the write: the transfer ends as failed, and says why.
      t.Fail("the port could not be written (" + ErrorCodeWords(result, ErrorSource::Port) + ")");
      out.clear();
    } else {
      out.erase(0, static_cast<std::size_t>(put));
      wrote = put > 0;
    }
  }
  const std::string ended = t.TakeEndedLines(GetTickCount());
  if (!ended.empty()) {
    // Told as lines of their own: the pane's byte counting is for the device's text.
    PaneLines& pane = View().PaneOf(Pane::Received);
    const std::string_view told = std::string_view(ended).substr(0, ended.size() - 1);
    const int before = LinesBeforeGiving(pane, Pane::Received);
    pane.Append(told, {});
    KeepGiven(pane, Pane::Received, PaneReplay::Kind::Text, told, {}, before);
    pane.Repaint();
  }
  if (t.State() != TransferState::Running && out.empty()) {
    // The action line keeps the last line told, which may have come at an earlier step (a
    // batch's end follows its last file).
    const std::string last = t.LastEndedLine();
    GiveBackReceived(t);
    transfer_.reset();
    View().ShowAction(last);
    return false;
  }
  View().ShowAction(t.Progress());
  return wrote || !out.empty();
}
