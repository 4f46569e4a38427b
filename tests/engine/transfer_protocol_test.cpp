// The XMODEM/YMODEM state machines against hand-built frames and against each other, over a
// channel that can lose or damage bytes. Time is the test's own tick count.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/transfer_frames.h"
#include "engine/xmodem_receiver.h"
#include "engine/xmodem_sender.h"

using namespace transfer;

namespace {

// The same n and seed give the same bytes on each run, so a failing transfer can be repeated
// exactly.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class MemoryReader : public OutgoingFileReader {
 public:
  explicit MemoryReader(std::vector<std::string> contents) : contents_(std::move(contents)) {}
  // substr cuts the count at the end of the contents, so the last read comes back short and a read
  // at the exact end gives an empty string. An offset past the end, or an index without contents,
  // throws. It answers true whenever it returns, so a failed read is not played here.
  bool Read(std::size_t index, std::uint64_t offset, std::size_t count, std::string& out) override {
    out = contents_.at(index).substr(static_cast<std::size_t>(offset), count);
    return true;
  }
  std::vector<std::string> contents_;
};

// ended and complete are separate so that a test can tell a file that was never closed (ended
// false) from one closed as broken off (ended true, complete false).
struct SunkFile {
  std::string name;
  std::optional<std::uint64_t> size;
  std::string bytes;
  bool complete = false;
  bool ended = false;
};

class MemorySink : public IncomingFileSink {
 public:
  // Each Begin adds a record, so files.size() also shows whether a file was begun twice. Write and
  // End work on the last record and need a Begin before them.
  bool Begin(const std::string& name, std::optional<std::uint64_t> size, std::int64_t) override {
    files.push_back({name, size, {}, false, false});
    return true;
  }
  bool Write(std::string_view bytes) override {
    files.back().bytes += bytes;
    return true;
  }
  void End(bool complete) override {
    files.back().complete = complete;
    files.back().ended = true;
  }
  std::vector<SunkFile> files;
};

// Fills the last block up with SUB. 300 bytes in blocks of 128 become (300 / 128 + 1) * 128 = 384,
// that is 84 SUBs. A length that already divides evenly, zero included, stays as it is.
std::string Padded(const std::string& bytes, std::size_t block) {
  std::string padded = bytes;
  if (padded.size() % block != 0) padded.resize((padded.size() / block + 1) * block, kSub);
  return padded;
}

// An XMODEM file as received: the bytes, then the sender's padding to its last block.
bool PaddedCopy(const std::string& received, const std::string& bytes) {
  // XMODEM carries no file size, so the length is only held within bounds: whole 128-byte units,
  // nothing missing, and less than one 1024-byte block of padding. For an empty file the bound is
  // one higher, so that a single block of pure padding, 1024 bytes, still passes.
  if (received.size() % 128 != 0 || received.size() < bytes.size() ||
      received.size() >= bytes.size() + 1024 + (bytes.empty() ? 0 : 1)) {
    return false;
  }
  // The search starts just behind the real bytes and finds nothing when only SUBs follow, or
  // nothing at all.
  return received.compare(0, bytes.size(), bytes) == 0 &&
         received.find_first_not_of(kSub, bytes.size()) == std::string::npos;
}

TEST(TransferFrames, CrcAndChecksumHaveTheirCheckValues) {
  EXPECT_EQ(Crc16("123456789"), 0x31C3);
  EXPECT_EQ(Crc16(""), 0);
  // The codes of '1' to '9' add up to 477, 0x1DD; the cast keeps the low byte, 0xDD.
  EXPECT_EQ(Checksum("123456789"), static_cast<std::uint8_t>(0x1DD));
}

TEST(TransferFrames, BlocksAreBuiltByHand) {
  const std::string data(128, 'A');
  // 133 bytes are 3 of header, 128 of data and 2 of CRC. The header's third byte is the complement
  // of the block number: 255 - 1 = 0xFE.
  const std::string crcBlock = Block(1, data, true);
  ASSERT_EQ(crcBlock.size(), 133u);
  EXPECT_EQ(crcBlock.substr(0, 3), std::string("\x01\x01\xFE"));
  const std::uint16_t crc = Crc16(data);
  // The CRC goes out high byte first; swapped bytes would fail here.
  EXPECT_EQ(static_cast<std::uint8_t>(crcBlock[131]), crc >> 8);
  EXPECT_EQ(static_cast<std::uint8_t>(crcBlock[132]), crc & 0xFF);
  // The highest block number has the complement 0, so the expected header holds a NUL and needs
  // its explicit length of 3. One checksum byte in place of two CRC bytes makes 132.
  const std::string sumBlock = Block(255, data, false);
  ASSERT_EQ(sumBlock.size(), 132u);
  EXPECT_EQ(sumBlock.substr(0, 3), std::string("\x01\xFF\x00", 3));
  // 128 * 65 is 8320, 0x2080, of which the checksum keeps 0x80.
  EXPECT_EQ(static_cast<std::uint8_t>(sumBlock[131]), static_cast<std::uint8_t>(128 * 'A'));
  const std::string longBlock = Block(2, std::string(1024, 'x'), true);
  EXPECT_EQ(longBlock.size(), 1029u);
  EXPECT_EQ(longBlock[0], kStx);
}

TEST(TransferFrames, BatchHeadersRoundTrip) {
  struct Row {
    const char* what;
    std::string name;
    std::uint64_t size;
    std::int64_t mtime;
    std::size_t blockSize;
  };
  // 01234567 is an octal literal, 342391 in decimal. The name of 200 characters cannot fit in 128
  // bytes, so its header takes a block of 1024.
  const Row rows[] = {
      {"short name", "firmware.bin", 2097152, 01234567, 128},
      {"name with spaces", "a name with spaces.txt", 0, 0, 128},
      {"name past 128 bytes", std::string(200, 'n'), 5, 1, 1024},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string data = BatchHeaderData(row.name, row.size, row.mtime);
    EXPECT_EQ(data.size(), row.blockSize);
    const BatchHeader header = ParseBatchHeader(data);
    EXPECT_EQ(header.name, row.name);
    ASSERT_TRUE(header.size.has_value());
    EXPECT_EQ(*header.size, row.size);
    EXPECT_EQ(header.mtime, row.mtime);
  }
  // A header without a name is all zeros, which is how a YMODEM batch says that no file follows;
  // parsing must give the empty name back.
  EXPECT_EQ(BatchHeaderData({}, 0, 0), std::string(128, '\0'));
  EXPECT_TRUE(ParseBatchHeader(std::string(128, '\0')).name.empty());
  // Hand-built as another sender writes it: the size alone, no time.
  std::string handmade(
      "fw.bin\0"
      "300",
      10);
  // The 10 bytes are 6 of name, a NUL and 3 digits. The literal stands in two pieces because \0300
  // in one would be read as the escape \030 and a '0'. The rest of the block is zeros.
  handmade.resize(128, '\0');
  EXPECT_EQ(ParseBatchHeader(handmade).size.value_or(0), 300u);
}

TEST(XmodemReceiverFrames, HandBuiltBlocksAreAnsweredAndWritten) {
  MemorySink sink;
  XmodemReceiver receiver(TransferProtocol::Xmodem, sink, 0);
  // The receiver speaks first: its request is ready after construction, before any Tick.
  EXPECT_EQ(receiver.TakeOutput(), "C");
  const std::string one(128, '1');
  std::string bad = Block(1, one, true);
  // Index 50 lies behind the 3 header bytes, so the header still holds and only the CRC can show
  // the damage.
  bad[50] ^= 0x40;
  struct Step {
    const char* what;
    std::string in;
    std::string answer;
  };
  // The steps share one receiver and only make sense in this order: the repeat is a repeat because
  // block 1 was taken just before, and the second EOT counts because the first was refused.
  const Step steps[] = {
      {"a damaged block is refused", bad, "\x15"},
      {"the block again is taken", Block(1, one, true), "\x06"},
      {"a repeat of it is acknowledged, not written", Block(1, one, true), "\x06"},
      {"the first EOT is asked again", "\x04", "\x15"},
      {"the second ends the file", "\x04", "\x06"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    receiver.Received(step.in, 10);
    EXPECT_EQ(receiver.TakeOutput(), step.answer);
  }
  EXPECT_EQ(receiver.State(), TransferState::Done);
  ASSERT_EQ(sink.files.size(), 1u);
  // One copy of the block, though it was accepted once and acknowledged twice.
  EXPECT_EQ(sink.files[0].bytes, one);
  EXPECT_TRUE(sink.files[0].complete);
}

TEST(XmodemReceiverFrames, AnOutOfOrderBlockFailsAndLeavesTheFileIncomplete) {
  MemorySink sink;
  XmodemReceiver receiver(TransferProtocol::Xmodem, sink, 0);
  receiver.TakeOutput();
  receiver.Received(Block(1, std::string(128, 'a'), true), 0);
  // After block 1 only block 2, or a repeat of 1, can be answered. Block 3 means that data is lost
  // for good, since the sender will not go back.
  receiver.Received(Block(3, std::string(128, 'c'), true), 0);
  EXPECT_EQ(receiver.State(), TransferState::Failed);
  // The answers to both blocks are taken together, so the ACK for block 1 is cut off before the
  // comparison.
  EXPECT_EQ(receiver.TakeOutput().substr(1), std::string(kCancelSequence));
  ASSERT_EQ(sink.files.size(), 1u);
  EXPECT_TRUE(sink.files[0].ended);
  EXPECT_FALSE(sink.files[0].complete);
}

TEST(XmodemReceiverFrames, StartsWithCAndFallsBackToChecksumsWithoutAnAnswer) {
  MemorySink sink;
  XmodemReceiver receiver(TransferProtocol::Xmodem, sink, 0);
  std::string asked = receiver.TakeOutput();
  // Five requests are expected: the one from construction and one for each of the four repeat
  // periods. The bound is inclusive so that the tick at the end of the fourth period still runs.
  for (std::uint32_t t = 0; t <= 4 * kStartRepeatMs; t += 100) {
    receiver.Tick(t);
    asked += receiver.TakeOutput();
  }
  EXPECT_EQ(asked, "CCC\x15\x15");
  const std::string data(128, 'z');
  // Having switched to NAK, the receiver must take a block that ends in a checksum instead of a
  // CRC.
  receiver.Received(Block(1, data, false), 20000);
  EXPECT_EQ(receiver.TakeOutput(), "\x06");
  MemorySink ysink;
  XmodemReceiver ymodem(TransferProtocol::Ymodem, ysink, 0);
  asked = ymodem.TakeOutput();
  for (std::uint32_t t = 0; t <= 4 * kStartRepeatMs; t += 100) {
    ymodem.Tick(t);
    asked += ymodem.TakeOutput();
  }
  // YMODEM has no checksum form to fall back to, so it goes on asking with C.
  EXPECT_EQ(asked, "CCCCC");
}

TEST(XmodemSenderFrames, WaitsForTheStartThenGivesUp) {
  MemoryReader reader({"abc"});
  XmodemSender sender(TransferProtocol::Xmodem, {{"f", 3, 0}}, reader, 0);
  // One millisecond before the limit nothing may happen yet; at the limit itself the sender gives
  // up and also tells the other side.
  sender.Tick(kSenderStartWaitMs - 1);
  EXPECT_EQ(sender.TakeOutput(), "");
  EXPECT_EQ(sender.State(), TransferState::Running);
  sender.Tick(kSenderStartWaitMs);
  EXPECT_EQ(sender.State(), TransferState::Failed);
  EXPECT_EQ(sender.TakeOutput(), std::string(kCancelSequence));
}

TEST(XmodemSenderFrames, ChecksumStartGetsShortChecksumBlocksEvenForOneK) {
  MemoryReader reader({std::string(300, 'q')});
  XmodemSender sender(TransferProtocol::Xmodem1k, {{"f", 300, 0}}, reader, 0);
  // A NAK as the first request asks for checksums. That also overrides the 1K choice, so blocks of
  // 128 are expected.
  sender.Received("\x15", 0);
  // 300 bytes are padded to 384, three blocks; the first two hold only file bytes, the third 44 of
  // them and 84 SUBs.
  std::string padded = Padded(std::string(300, 'q'), 128);
  EXPECT_EQ(sender.TakeOutput(), Block(1, padded.substr(0, 128), false));
  sender.Received("\x06", 0);
  EXPECT_EQ(sender.TakeOutput(), Block(2, padded.substr(128, 128), false));
  // No answer: the block goes again after the wait, counted as a retry.
  sender.Tick(kAnswerWaitMs);
  EXPECT_EQ(sender.TakeOutput(), Block(2, padded.substr(128, 128), false));
  EXPECT_EQ(sender.Retries(), 1);
  sender.Received("\x06\x06", 0);
  // The second ACK answered the repeat and is taken as the third block's: no more than once.
  sender.TakeOutput();
  // Two CANs in a row are the other side's cancel, and end the transfer as Cancelled rather than
  // Failed.
  sender.Received("\x18\x18", 0);
  EXPECT_EQ(sender.State(), TransferState::Cancelled);
}

// Carries bytes between a sender and a receiver, damaging every `period`th byte one way or
// both, until both ended. Time passes only while nothing moves.
struct Wire {
  std::size_t period = 0;  // 0: a clean line
  bool drop = false;       // drop the byte, else flip its bits
  // Runs on over all calls of Carry, so the damage falls on every period-th byte of the whole
  // stream, not of each piece. With a period of 7, one-byte answers lose their 7th, their 14th and
  // so on.
  std::size_t count = 0;
  std::string Carry(std::string bytes) {
    if (period == 0) return bytes;
    std::string out;
    for (const char c : bytes) {
      if (++count % period == 0) {
        // XOR with a nonzero value changes the byte for certain: an ACK, 0x06, arrives as 0x5C.
        if (!drop) out += static_cast<char>(c ^ 0x5A);
      } else {
        out += c;
      }
    }
    return out;
  }
};

struct RunResult {
  TransferState sent;
  TransferState received;
  std::uint32_t ms;
};

// Each round moves what both sides have to say, once each way, until neither is Running. With
// cancelAfterFile set, one side cancels as soon as the sender's FileDone passes that number; -1
// means no cancel.
RunResult Carry(XmodemSender& sender, XmodemReceiver& receiver, Wire& forth, Wire& back,
                int cancelAfterFile = -1, bool cancelSender = true) {
  std::uint32_t now = 0;
  // The bound keeps a transfer that gets stuck from hanging the test. The states are then returned
  // as they stand, still Running, and the caller's checks fail.
  for (int round = 0; round < 2000000; ++round) {
    if (cancelAfterFile >= 0 && sender.FileDone() > static_cast<std::uint64_t>(cancelAfterFile)) {
      // Cancelling before the outputs are taken lets whatever it queues cross in this same round.
      // The -1 below makes it happen once.
      cancelSender ? sender.Cancel() : receiver.Cancel();
      cancelAfterFile = -1;
    }
    // Both outputs are taken before either is delivered, so an answer to these bytes crosses in
    // the next round.
    const std::string s = forth.Carry(sender.TakeOutput());
    const std::string r = back.Carry(receiver.TakeOutput());
    if (!s.empty()) receiver.Received(s, now);
    if (!r.empty()) sender.Received(r, now);
    if (sender.State() != TransferState::Running && receiver.State() != TransferState::Running) {
      break;
    }
    // Judged by what came out of the wires: an answer dropped on the way counts as silence, and
    // the clock then moves on until a timeout sends something again.
    if (s.empty() && r.empty()) {
      now += 100;
      sender.Tick(now);
      receiver.Tick(now);
    }
  }
  return {sender.State(), receiver.State(), now};
}

TEST(XmodemLoop, EverySizeArrivesByteExactForEachProtocol) {
  // The sizes stand on and around the edges of both block lengths. 1 MiB is 8192 blocks of 128, so
  // the one-byte block number wraps 32 times.
  const std::size_t sizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 1 << 20};
  const TransferProtocol protocols[] = {TransferProtocol::Xmodem, TransferProtocol::Xmodem1k,
                                        TransferProtocol::Ymodem};
  for (const TransferProtocol protocol : protocols) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE("protocol " + std::to_string(static_cast<int>(protocol)) + ", " +
                   std::to_string(size) + " bytes");
      const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
      MemoryReader reader({bytes});
      MemorySink sink;
      XmodemSender sender(protocol, {{"a file.bin", size, 0}}, reader, 0);
      XmodemReceiver receiver(protocol, sink, 0);
      Wire forth, back;
      const RunResult result = Carry(sender, receiver, forth, back);
      EXPECT_EQ(result.sent, TransferState::Done);
      EXPECT_EQ(result.received, TransferState::Done);
      // On a clean line a retry would mean that a timeout or an answer was misjudged, even if the
      // bytes came out right.
      EXPECT_EQ(sender.Retries(), 0);
      ASSERT_EQ(sink.files.size(), 1u);
      EXPECT_TRUE(sink.files[0].complete);
      if (protocol == TransferProtocol::Ymodem) {
        // Only YMODEM sends a header with name and size; the size lets the receiver cut the
        // padding off, so here the bytes must match exactly.
        EXPECT_EQ(sink.files[0].name, "a file.bin");
        EXPECT_EQ(sink.files[0].bytes, bytes);
      } else {
        // XMODEM keeps the padding: SUB to the end of the last block.
        EXPECT_TRUE(PaddedCopy(sink.files[0].bytes, bytes));
      }
    }
  }
}

TEST(XmodemLoop, YmodemBatchOfThree) {
  // The empty file stands in the middle: it has a header but no data, must still be begun and
  // ended, and must not be taken for the end of the batch.
  const std::vector<std::string> contents = {RandomBytes(5000, 1), "", RandomBytes(129, 3)};
  MemoryReader reader(contents);
  MemorySink sink;
  XmodemSender sender(TransferProtocol::Ymodem,
                      {{"one.bin", 5000, 100}, {"two", 0, 0}, {"three.txt", 129, 0}}, reader, 0);
  XmodemReceiver receiver(TransferProtocol::Ymodem, sink, 0);
  Wire forth, back;
  const RunResult result = Carry(sender, receiver, forth, back);
  EXPECT_EQ(result.sent, TransferState::Done);
  EXPECT_EQ(result.received, TransferState::Done);
  ASSERT_EQ(sink.files.size(), 3u);
  const char* names[] = {"one.bin", "two", "three.txt"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sink.files[i].name, names[i]);
    EXPECT_EQ(sink.files[i].bytes, contents[i]);
    EXPECT_TRUE(sink.files[i].complete);
  }
  EXPECT_EQ(sender.FilesDone(), 3u);
}

// A line that damages one byte in 2000, or in 300: the transfer ends byte-exact after retries,
// or fails; a file never ends complete with wrong bytes.
TEST(XmodemLoop, LossyLineEndsExactOrFailsNeverWrong) {
  struct Row {
    const char* what;
    TransferProtocol protocol;
    std::size_t forthPeriod, backPeriod;
    bool drop;
  };
  const Row rows[] = {
      {"XMODEM, corrupt one in 2000", TransferProtocol::Xmodem, 2000, 0, false},
      {"XMODEM-1K, drop one in 2000", TransferProtocol::Xmodem1k, 2000, 0, true},
      {"YMODEM, drop one in 2000", TransferProtocol::Ymodem, 2000, 0, true},
      {"YMODEM, corrupt one in 2000", TransferProtocol::Ymodem, 2000, 0, false},
      {"YMODEM, answers damaged too", TransferProtocol::Ymodem, 300, 7, false},
      {"XMODEM-1K, answers dropped too", TransferProtocol::Xmodem1k, 300, 5, true},
  };
  int exact = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // 65553 bytes at one damaged in 2000 make more than 30 hits. A 128-byte block is then hit
    // about once in 15, a 1K block about every second time.
    const std::string bytes = RandomBytes(64 * 1024 + 17, 7);
    MemoryReader reader({bytes});
    MemorySink sink;
    XmodemSender sender(row.protocol, {{"lossy.bin", bytes.size(), 0}}, reader, 0);
    XmodemReceiver receiver(row.protocol, sink, 0);
    Wire forth{row.forthPeriod, row.drop}, back{row.backPeriod, row.drop};
    const RunResult result = Carry(sender, receiver, forth, back);
    EXPECT_NE(result.received, TransferState::Running);
    // A failed run may have begun no file, so this loop may have nothing to check; what was begun
    // must have been ended.
    for (const SunkFile& file : sink.files) {
      EXPECT_TRUE(file.ended);
      if (file.complete) {
        EXPECT_TRUE(row.protocol == TransferProtocol::Ymodem ? file.bytes == bytes
                                                             : PaddedCopy(file.bytes, bytes));
      }
    }
    if (result.received == TransferState::Done) {
      ASSERT_EQ(sink.files.size(), 1u);
      EXPECT_TRUE(sink.files[0].complete);
      // The line did damage bytes, so a transfer that ended well without any retry would have
      // missed it.
      EXPECT_GT(receiver.Retries() + sender.Retries(), 0);
      ++exact;
    } else {
      EXPECT_FALSE(receiver.Failure().empty());
    }
  }
  // One byte in 2000 is well within what the retries mend.
  EXPECT_GE(exact, 4);
}

TEST(XmodemLoop, CancelFromEitherSideEndsBoth) {
  struct Row {
    const char* what;
    TransferProtocol protocol;
    bool senderCancels;
  };
  const Row rows[] = {
      {"YMODEM sender cancels", TransferProtocol::Ymodem, true},
      {"YMODEM receiver cancels", TransferProtocol::Ymodem, false},
      {"XMODEM sender cancels", TransferProtocol::Xmodem, true},
      {"XMODEM-1K receiver cancels", TransferProtocol::Xmodem1k, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string bytes = RandomBytes(100000, 9);
    MemoryReader reader({bytes});
    MemorySink sink;
    XmodemSender sender(row.protocol, {{"c.bin", bytes.size(), 0}}, reader, 0);
    XmodemReceiver receiver(row.protocol, sink, 0);
    Wire forth, back;
    // The cancel comes once more than 20000 of the 100000 bytes are done, well inside the file.
    // The side that did not cancel must learn of it over the wire and end as Cancelled too.
    const RunResult result = Carry(sender, receiver, forth, back, 20000, row.senderCancels);
    EXPECT_EQ(result.sent, TransferState::Cancelled);
    EXPECT_EQ(result.received, TransferState::Cancelled);
    ASSERT_EQ(sink.files.size(), 1u);
    EXPECT_TRUE(sink.files[0].ended);
    EXPECT_FALSE(sink.files[0].complete);
  }
}

}  // namespace
