/*
 * Sends files block by block, moving on only when the receiver answers. Received passes each byte
 * to Answer, which according to the current step starts a file, sends the next block or repeats
 * the last one. What goes out is queued in `output_` for TakeOutput, and `last_` keeps the latest
 * block or EOT for Resend. Tick repeats it when no answer comes.
 */
#include "engine/xmodem_sender.h"

#include <utility>

using namespace transfer;

XmodemSender::XmodemSender(TransferProtocol protocol, std::vector<OutgoingFile> files,
                           OutgoingFileReader& reader, std::uint32_t now)
    : protocol_(protocol), files_(std::move(files)), reader_(&reader), since_(now) {
  // Plain XMODEM carries no file names or batch, so only the first file is kept. An empty list is
  // allowed for YMODEM, where Start goes straight to the closing block 0.
  if (protocol_ != TransferProtocol::Ymodem && files_.size() > 1) files_.resize(1);
  if (files_.empty() && protocol_ != TransferProtocol::Ymodem) Fail("no file to send");
}

std::string XmodemSender::TakeOutput() { return std::exchange(output_, {}); }

void XmodemSender::Fail(const std::string& why) {
  if (state_ != TransferState::Running) return;
  state_ = TransferState::Failed;
  failure_ = why;
  output_ += kCancelSequence;
}

void XmodemSender::Cancel() {
  if (state_ != TransferState::Running) return;
  state_ = TransferState::Cancelled;
  failure_ = "cancelled";
  output_ += kCancelSequence;
}

void XmodemSender::Received(std::string_view bytes, std::uint32_t now) {
  for (const char byte : bytes) {
    if (state_ != TransferState::Running) return;
    if (byte == kCan) {
      // The count lives across calls, so two CANs arriving in separate reads still cancel; another
      // byte between them resets it.
      if (++cans_ >= 2) {
        state_ = TransferState::Cancelled;
        failure_ = "cancelled by the receiver";
        return;
      }
      continue;
    }
    cans_ = 0;
    Answer(byte, now);
  }
}

void XmodemSender::Tick(std::uint32_t now) {
  if (state_ != TransferState::Running) return;
  const std::uint32_t waited = now - since_;
  // Nothing is repeated here, as the receiver has to speak first. This step also covers the wait
  // for C after block 0 is acknowledged and between YMODEM files.
  if (step_ == Step::WaitStart) {
    if (waited >= kSenderStartWaitMs) Fail("the receiver did not start");
    return;
  }
  if (waited >= kAnswerWaitMs) {
    // No answer: the block (or EOT) goes again, as after a NAK.
    Resend(now);
  }
}

// Bytes that do not fit the current step are ignored, so line noise does not move the transfer on.
void XmodemSender::Answer(char byte, std::uint32_t now) {
  switch (step_) {
    case Step::WaitStart:
      if (byte == kCrcStart) Start(true, now);
      if (byte == kNak) Start(false, now);
      return;
    case Step::WaitBlockAnswer:
      if (byte == kAck) {
        if (!headerSent_ && protocol_ == TransferProtocol::Ymodem) {
          // Block 0 acknowledged: the receiver asks for the data with a C of its own.
          headerSent_ = true;
          step_ = Step::WaitStart;
          since_ = now;
          return;
        }
        // The offset advances only on an ACK, and by the bytes taken from the file, not the
        // padding.
        fileDone_ += lastData_;
        tries_ = 0;
        SendNext(now);
      } else if (byte == kNak) {
        Resend(now);
      }
      return;
    case Step::WaitEotAnswer:
      if (byte == kAck) {
        ++filesDone_;
        tries_ = 0;
        if (protocol_ != TransferProtocol::Ymodem) {
          state_ = TransferState::Done;
          return;
        }
        // The receiver's next C makes Start send the header of this file, or the closing block
        // when none is left.
        ++file_;
        headerSent_ = false;
        fileDone_ = 0;
        step_ = Step::WaitStart;
        since_ = now;
      } else if (byte == kNak && tries_ == 0) {
        // The receiver asks for EOT twice, as the published YMODEM description has it: no retry.
        ++tries_;
        since_ = now;
        output_ += kEot;
      } else if (byte == kNak) {
        Resend(now);
      }
      return;
    case Step::WaitFinalAnswer:
      if (byte == kAck) state_ = TransferState::Done;
      if (byte == kNak || byte == kCrcStart) Resend(now);
      return;
  }
}

// The receiver asked to start (a file, or in YMODEM also the data after block 0).
void XmodemSender::Start(bool crc, std::uint32_t now) {
  if (protocol_ == TransferProtocol::Ymodem) {
    if (!crc) return;  // YMODEM runs with CRCs only
    if (file_ >= files_.size()) {
      last_ = Block(0, BatchHeaderData({}, 0, 0), true);
      output_ += last_;
      batchEnd_ = true;
      step_ = Step::WaitFinalAnswer;
      since_ = now;
      tries_ = 0;
      return;
    }
    // The first C for a file gets its header; after the header's ACK, the next C falls through to
    // the data.
    if (!headerSent_) {
      const OutgoingFile& f = files_[file_];
      last_ = Block(0, BatchHeaderData(f.name, f.size, f.mtime), true);
      output_ += last_;
      lastData_ = 0;
      number_ = 0;
      step_ = Step::WaitBlockAnswer;
      since_ = now;
      tries_ = 0;
      return;
    }
  }
  crc_ = crc;
  // SendNext raises the number before use, so the first data block is 1.
  number_ = 0;
  lastData_ = 0;
  fileDone_ = 0;
  SendNext(now);
}

void XmodemSender::SendNext(std::uint32_t now) {
  const OutgoingFile& f = files_[file_];
  since_ = now;
  tries_ = 0;
  const std::uint64_t left = f.size - fileDone_;
  // An empty file gets here at once and goes out as a bare EOT.
  if (left == 0) {
    last_ = std::string(1, kEot);
    output_ += last_;
    step_ = Step::WaitEotAnswer;
    return;
  }
  // 1024-byte blocks need CRCs; a tail that fits in 128 bytes goes in a short block.
  const bool longBlocks = protocol_ != TransferProtocol::Xmodem && crc_;
  // With long blocks, 1100 bytes go as 1024 and then 76 in a short block; 1300 bytes leave 276,
  // which take a second long block.
  const std::size_t size = longBlocks && left > kShortBlock ? kLongBlock : kShortBlock;
  std::string data;
  const std::size_t want = left < size ? static_cast<std::size_t>(left) : size;
  if (!reader_->Read(file_, fileDone_, want, data) || data.size() != want) {
    Fail("the file cannot be read");
    return;
  }
  // Fills the block to its full size; `want` still holds the real byte count for `lastData_`.
  data.resize(size, kSub);
  ++number_;
  last_ = Block(number_, data, crc_);
  lastData_ = want;
  output_ += last_;
  step_ = Step::WaitBlockAnswer;
}

void XmodemSender::Resend(std::uint32_t now) {
  since_ = now;
  ++retries_;
  // Ten repeats are allowed, and the 11th call in a row fails. SendNext and Start reset the count
  // for each new block.
  if (++tries_ > kRetries) {
    Fail(step_ == Step::WaitEotAnswer
             ? "the receiver did not confirm the end"
             : "the receiver refused a block " + std::to_string(kRetries) + " times");
    return;
  }
  output_ += last_;
}
