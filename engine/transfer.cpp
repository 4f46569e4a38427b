// The room of file transfers: a transfer takes the received bytes, writes what its protocol
// answers, and is stepped by the poll ticks; the window stays with its own messages throughout.

#include <algorithm>

#include "engine/file_transfer.h"
#include "engine/terminal.h"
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

void Terminal::CancelTransfer() {
  if (!transfer_) return;
  transfer_->Cancel();
  TransferStep();
}

bool Terminal::TransferStep() {
  if (!transfer_) return false;
  FileTransfer& t = *transfer_;
  t.Tick(GetTickCount());
  std::string& out = t.Unwritten();
  bool wrote = false;
  if (!out.empty()) {
    std::int32_t put = 0;
    const rtl::IoResult result = ConnectionState.PortStream.WriteSome(
        out.data(), static_cast<std::int32_t>(out.size()), put);
    if (result != 0) {
      // The device went away: the transfer ends as failed.
      t.Cancel();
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
    pane.Append(std::string_view(ended).substr(0, ended.size() - 1), {});
    pane.Repaint();
  }
  if (t.State() != TransferState::Running && out.empty()) {
    const std::string last = ended.empty() ? std::string() : ended.substr(0, ended.size() - 1);
    GiveBackReceived(t);
    transfer_.reset();
    View().ShowAction(
        last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1));
    return false;
  }
  View().ShowAction(t.Progress());
  return wrote || !out.empty();
}
