/*
 * Turns the sender's byte stream into file data for the sink and queues the answers until
 * TakeOutput fetches them. Received gathers bytes in `pending_`, Parse cuts whole blocks and
 * control bytes from it, and TakeBlock checks the numbering and writes. Tick covers silence by
 * repeating the start request, refusing again or giving up. Once the state leaves Running, further
 * bytes and ticks are ignored, but output already queued can still be fetched.
 */
#include "engine/xmodem_receiver.h"

#include <utility>

using namespace transfer;

XmodemReceiver::XmodemReceiver(TransferProtocol protocol, IncomingFileSink& sink, std::uint32_t now)
    : protocol_(protocol),
      sink_(&sink),
      startedAsking_(now),
      since_(now),
      lastByte_(now),
      expectHeader_(protocol == TransferProtocol::Ymodem) {
  AskToStart(now);
}

std::string XmodemReceiver::TakeOutput() { return std::exchange(output_, {}); }

// Attempts 1 to 3 send C; the fourth finds `startTries_` at 3 and goes over to NAK. YMODEM keeps
// asking with C.
void XmodemReceiver::AskToStart(std::uint32_t now) {
  // The published XMODEM description: a sender that does not answer C may know only checksums.
  if (protocol_ != TransferProtocol::Ymodem && startTries_ >= kCrcTriesBeforeChecksum) {
    // This also changes the length Parse waits for: a short block is 133 bytes with a CRC and 132
    // with a checksum.
    crc_ = false;
  }
  ++startTries_;
  output_ += crc_ ? kCrcStart : kNak;
  since_ = now;
}

void XmodemReceiver::Fail(const std::string& why) {
  if (state_ != TransferState::Running) return;
  state_ = TransferState::Failed;
  failure_ = why;
  // End is called only for a file that Begin opened, and clearing `inFile_` keeps it from being
  // called twice.
  if (inFile_) sink_->End(false);
  inFile_ = false;
  output_ += kCancelSequence;
}

void XmodemReceiver::Cancel() {
  if (state_ != TransferState::Running) return;
  state_ = TransferState::Cancelled;
  failure_ = "cancelled";
  if (inFile_) sink_->End(false);
  inFile_ = false;
  output_ += kCancelSequence;
}

void XmodemReceiver::Received(std::string_view bytes, std::uint32_t now) {
  if (state_ != TransferState::Running) return;
  lastByte_ = now;
  pending_ += bytes;
  Parse(now);
}

// Asks again: NAK after a bad or missing block, C while waiting for a YMODEM file to begin.
void XmodemReceiver::Refuse(std::uint32_t now) {
  // `retries_` counts over the whole transfer, while `tries_` starts again after each good block,
  // so the 11th refusal in a row fails.
  ++retries_;
  if (++tries_ > kRetries) {
    Fail("no good block after " + std::to_string(kRetries) + " tries");
    return;
  }
  output_ += expectHeader_ ? kCrcStart : kNak;
  since_ = now;
}

void XmodemReceiver::Parse(std::uint32_t now) {
  std::size_t at = 0;
  while (state_ == TransferState::Running && at < pending_.size()) {
    const char head = pending_[at];
    if (head == kSoh || head == kStx) {
      const std::size_t size = head == kStx ? kLongBlock : kShortBlock;
      const std::size_t length = 3 + size + (crc_ ? 2 : 1);
      // The block is not whole yet: `at` stays on its header, so the erase at the end keeps the
      // part for the next call.
      if (pending_.size() - at < length) break;
      const std::string_view block(pending_.data() + at, length);
      const std::string_view data = block.substr(3, size);
      const auto number = static_cast<std::uint8_t>(block[1]);
      // The third byte must be the complement of the number: block 5 comes with 0xFA. The cast is
      // needed because ~ works on an int.
      bool good = static_cast<std::uint8_t>(block[2]) == static_cast<std::uint8_t>(~number);
      if (crc_) {
        good = good && Crc16(data) == ((static_cast<std::uint8_t>(block[3 + size]) << 8) |
                                       static_cast<std::uint8_t>(block[4 + size]));
      } else {
        good = good && Checksum(data) == static_cast<std::uint8_t>(block[3 + size]);
      }
      if (!good) {
        // Whatever else came with it is of no use: the sender sends the block again.
        at = pending_.size();
        Refuse(now);
        break;
      }
      TakeBlock(number, data, now);
      at += length;
    } else if (head == kEot) {
      ++at;
      if (!inFile_ && filesDone_ > 0 && protocol_ == TransferProtocol::Ymodem) {
        // Our answer to the last EOT was lost.
        output_ += kAck;
        output_ += kCrcStart;
        since_ = now;
        continue;
      }
      // A good block clears `eotSeen_`, so the file ends only on a second EOT with no good block
      // between.
      if (!eotSeen_) {
        // A single EOT may be a damaged byte: the published YMODEM description asks again.
        eotSeen_ = true;
        output_ += kNak;
        since_ = now;
        continue;
      }
      eotSeen_ = false;
      // An empty file brings no data block, so it is begun here to give the End below its Begin.
      if (!inFile_ && !sink_->Begin({}, std::nullopt, 0)) {
        Fail("the file cannot be made");
        break;
      }
      // Only a YMODEM header sets `size_`. Fail runs while `inFile_` is still true, so the sink
      // hears that the file is incomplete.
      if (size_ && written_ != *size_) {
        Fail("the file ended before its size");
        break;
      }
      inFile_ = false;
      sink_->End(true);
      ++filesDone_;
      output_ += kAck;
      since_ = now;
      tries_ = 0;
      if (protocol_ != TransferProtocol::Ymodem) {
        state_ = TransferState::Done;
      } else {
        // The next block must be a header: another file's, or the nameless one that ends the
        // batch. The C queued below asks for it.
        expectHeader_ = true;
        started_ = true;
        output_ += kCrcStart;
      }
    } else if (head == kCan) {
      // A lone CAN at the end waits for the next byte, since the pair may be split between two
      // calls.
      if (pending_.size() - at < 2) break;
      if (pending_[at + 1] == kCan) {
        state_ = TransferState::Cancelled;
        failure_ = "cancelled by the sender";
        if (inFile_) sink_->End(false);
        inFile_ = false;
        break;
      }
      ++at;
    } else {
      ++at;  // noise between blocks
    }
  }
  pending_.erase(0, at);
  if (state_ != TransferState::Running) pending_.clear();
}

// Takes a block whose check already passed. A repeat of the last block is acknowledged but not
// written again, so a lost ACK does not duplicate data.
void XmodemReceiver::TakeBlock(std::uint8_t number, std::string_view data, std::uint32_t now) {
  started_ = true;
  eotSeen_ = false;
  tries_ = 0;
  since_ = now;
  if (expectHeader_) {
    if (number != 0) {
      // The last block of the file before, again: its answer was lost.
      if (number == static_cast<std::uint8_t>(expected_ - 1)) output_ += kAck;
      return;
    }
    const BatchHeader header = ParseBatchHeader(data);
    if (header.name.empty()) {
      output_ += kAck;
      state_ = TransferState::Done;
      return;
    }
    if (!sink_->Begin(header.name, header.size, header.mtime)) {
      Fail("the file cannot be made");
      return;
    }
    inFile_ = true;
    expectHeader_ = false;
    name_ = header.name;
    size_ = header.size;
    written_ = 0;
    // Data blocks count from 1 in each file, block 0 being the header.
    expected_ = 1;
    output_ += kAck;
    output_ += kCrcStart;
    return;
  }
  if (number == 0 && expected_ == 1 && protocol_ == TransferProtocol::Ymodem) {
    // Block 0 again: our answer to it was lost.
    output_ += kAck;
    output_ += kCrcStart;
    return;
  }
  // The cast handles the wrap: when `expected_` is 0 after block 255, the subtraction gives -1,
  // which becomes 255.
  if (number == static_cast<std::uint8_t>(expected_ - 1)) {
    output_ += kAck;
    return;
  }
  if (number != expected_) {
    Fail("a block came out of order");
    return;
  }
  if (!inFile_) {
    if (!sink_->Begin({}, std::nullopt, 0)) {
      Fail("the file cannot be made");
      return;
    }
    inFile_ = true;
  }
  std::string_view keep = data;
  if (size_) {
    // Cuts the padding: for a 200-byte file in short blocks, the second has 72 bytes left, so 72
    // of its 128 are kept. `written_` thus stays within the size, and the subtraction cannot wrap.
    const std::uint64_t left = *size_ - written_;
    if (keep.size() > left) keep = keep.substr(0, static_cast<std::size_t>(left));
  }
  if (!keep.empty() && !sink_->Write(keep)) {
    Fail("the file cannot be written");
    return;
  }
  written_ += keep.size();
  ++expected_;
  output_ += kAck;
}

void XmodemReceiver::Tick(std::uint32_t now) {
  if (state_ != TransferState::Running) return;
  // Unsigned subtraction gives the right interval even when the tick count wraps past zero.
  if (!pending_.empty() && now - lastByte_ >= kByteWaitMs) {
    // A block that stopped coming: dropped bytes.
    pending_.clear();
    Refuse(now);
    return;
  }
  if (!started_) {
    if (now - startedAsking_ >= kReceiverStartWaitMs) {
      Fail("the sender did not start");
    } else if (now - since_ >= kStartRepeatMs) {
      AskToStart(now);
    }
    return;
  }
  // Refuse sets `since_` anew, so a silent line is asked again every 10 s until the tries run out.
  if (now - since_ >= kBlockWaitMs) Refuse(now);
}
