/*
 * Runs one transfer as either a sender or a receiver; the constructor chosen decides which, and
 * the other pointer stays null for the object's life. Received bytes, ticks, cancelling and
 * failing are passed to whichever exists. Its output gathers in one buffer for the caller to
 * write. Progress and ended lines are built by asking the same state machine, with counters that
 * keep a file or the ending from being told twice.
 */
#include "engine/file_transfer.h"

#include <cstdio>

const char* ProtocolName(TransferProtocol protocol) {
  switch (protocol) {
    case TransferProtocol::Xmodem: return "XMODEM";
    case TransferProtocol::Xmodem1k: return "XMODEM-1K";
    case TransferProtocol::Ymodem: return "YMODEM";
  }
  return "";
}

FileTransfer::FileTransfer(TransferProtocol protocol, std::unique_ptr<OutgoingFiles> files,
                           std::uint32_t now)
    : protocol_(protocol), files_(std::move(files)), fileStart_(now) {
  // The parameter has been moved from by now, so the sender is given the member. files_ is
  // declared before sender_ and is therefore destroyed after it.
  sender_ = std::make_unique<XmodemSender>(protocol, files_->Files(), *files_, now);
}

FileTransfer::FileTransfer(TransferProtocol protocol, const std::string& folder, std::uint32_t now)
    : protocol_(protocol),
      folder_(std::make_unique<IncomingFolder>(folder, TransferStampNow())),
      fileStart_(now) {
  receiver_ = std::make_unique<XmodemReceiver>(protocol, *folder_, now);
}

void FileTransfer::Received(std::string_view bytes, std::uint32_t tick) {
  if (sender_) sender_->Received(bytes, tick);
  if (receiver_) receiver_->Received(bytes, tick);
}

void FileTransfer::Tick(std::uint32_t now) {
  if (sender_) sender_->Tick(now);
  if (receiver_) receiver_->Tick(now);
}

void FileTransfer::Cancel() {
  if (sender_) sender_->Cancel();
  if (receiver_) receiver_->Cancel();
}

void FileTransfer::Fail(const std::string& why) {
  if (sender_) sender_->Fail(why);
  if (receiver_) receiver_->Fail(why);
}

// New output goes behind what is still waiting, so the byte order holds when a write takes only
// part. The caller gets the buffer itself and removes what it has written; anything left is
// returned again next time.
std::string& FileTransfer::Unwritten() {
  unwritten_ += sender_ ? sender_->TakeOutput() : receiver_->TakeOutput();
  return unwritten_;
}

TransferState FileTransfer::State() const {
  return sender_ ? sender_->State() : receiver_->State();
}

const std::string& FileTransfer::Failure() const {
  return sender_ ? sender_->Failure() : receiver_->Failure();
}

std::string FileTransfer::Progress() const {
  std::string text = ProtocolName(protocol_);
  int retries = 0;
  if (sender_) {
    retries = sender_->Retries();
    // An index past the last file means that all files are through and only the batch's end
    // remains.
    if (sender_->FileIndex() < sender_->Files().size()) {
      const OutgoingFile& f = sender_->Files()[sender_->FileIndex()];
      text += " sending " + f.name + ": " + std::to_string(sender_->FileDone()) + " of " +
              std::to_string(f.size) + " bytes";
    } else {
      text += " sending: ending the batch";
    }
  } else {
    retries = receiver_->Retries();
    if (receiver_->InFile()) {
      // The name is left out while it is empty, and the total below while no size is known.
      text += " receiving " + (receiver_->FileName().empty() ? "" : receiver_->FileName() + ": ") +
              std::to_string(receiver_->FileDone());
      if (receiver_->FileSize()) text += " of " + std::to_string(*receiver_->FileSize());
      text += " bytes";
    } else {
      text += " receiving: waiting for the sender";
    }
  }
  return text + ", " + std::to_string(retries) + " retries";
}

// filesTold_ marks how far earlier calls got, so each result gives one line however often this is
// called.
std::string FileTransfer::TakeEndedLines(std::uint32_t now) {
  std::string lines;
  char seconds[32];
  // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFF00 and a now of
  // 0x100 give 512 ms, shown as "0.5". The text is made once, so files that end within the same
  // call show the same time.
  std::snprintf(seconds, sizeof seconds, "%.1f", (now - fileStart_) / 1000.0);
  const std::string name = ProtocolName(protocol_);
  if (folder_) {
    const auto& results = folder_->Results();
    for (; filesTold_ < results.size(); ++filesTold_) {
      const IncomingFileResult& r = results[filesTold_];
      lines += name + (r.complete ? " received " : " failed, kept ") + r.name + ", " +
               std::to_string(r.bytes) + " bytes in " + seconds + " s, " +
               std::to_string(receiver_->Retries()) + " retries\n";
      // The next file's time counts from here, the moment this one was told, not from its first
      // byte.
      fileStart_ = now;
    }
  } else {
    for (; filesTold_ < sender_->FilesDone(); ++filesTold_) {
      const OutgoingFile& f = sender_->Files()[filesTold_];
      lines += name + " sent " + f.name + ", " + std::to_string(f.size) + " bytes in " + seconds +
               " s, " + std::to_string(sender_->Retries()) + " retries\n";
      fileStart_ = now;
    }
  }
  // Comes after the file lines, so that the ending is the last line. A transfer that is Done adds
  // no line of its own.
  if (State() != TransferState::Running && !endTold_) {
    endTold_ = true;
    if (State() != TransferState::Done) {
      lines += name + (State() == TransferState::Cancelled ? " " : " failed: ") + Failure() + "\n";
    }
  }
  if (!lines.empty()) {
    // Starting at size - 2 skips the final line break and finds the one before the last line: in
    // "a\nb\n" it finds index 1, and the text from index 2 is "b". With a single line nothing is
    // found, and the copy starts at 0.
    const std::size_t start = lines.rfind('\n', lines.size() - 2);
    lastLine_ = lines.substr(start == std::string::npos ? 0 : start + 1);
    lastLine_.pop_back();
  }
  return lines;
}
