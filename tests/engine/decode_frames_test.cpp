// The decoders as tables: good frames, bad checksums, frames cut across two packets at every
// place, two frames in one packet, junk between frames, the shortest and longest frames.

#include "engine/decode_frames.h"
#include "engine/decoders.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/checksums.h"
#include "engine/decode_modbus.h"
#include "engine/decode_nmea.h"
#include "engine/program_flags.h"

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// An RTU frame: the bytes with their CRC, low byte first.
std::string Rtu(const std::string& bytes) {
  // For 01 03 00 00 00 02 the CRC is 0x0BC4, so the frame ends in C4 0B, which is how kReadRequest
  // spells it out by hand.
  const std::uint16_t crc = Crc16Modbus(bytes);
  return bytes + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
}

// The lines a decoder shows for `packets`, each ended by silence, then what it still held.
Lines Decode(Decoding decoding, const std::vector<std::string>& packets, std::uint8_t end = 0) {
  // A fresh decoder for each call: what one stream leaves behind, such as a request waiting for
  // its reply, can't reach the next. Only the text of the frames is returned, so verdict flags and
  // stamps are checked in tests of their own.
  auto decoder = MakeFrameDecoder(decoding, end);
  std::vector<DecodedFrame> frames;
  for (const std::string& packet : packets) decoder->Feed(packet, true, "", frames);
  // Needed after the last packet, since silence alone does not close every kind of frame: the SLIP
  // row without an END gets its line only here.
  decoder->Finish(frames);
  Lines lines;
  for (const DecodedFrame& frame : frames) lines.push_back(frame.text);
  return lines;
}

// One case: `what` is printed on failure, and `lines` must match in number and order, lines for
// junk included.
struct Row {
  const char* what;
  std::vector<std::string> packets;
  Lines lines;
};

// Runs with the default end byte of 0, so the delimiter decoder, which needs a chosen byte, calls
// Decode directly instead.
void Check(Decoding decoding, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(Decode(decoding, row.packets), row.lines) << row.what;
  }
}

// Every way of cutting `stream` in two packets shows what the stream shows whole.
void CheckEveryCut(Decoding decoding, const std::string& stream) {
  // The expected lines come from the decoder itself, so this proves only that cuts change nothing;
  // the tables prove that the lines are right. The cuts run from 1 to size - 1, so both pieces
  // hold bytes: an 8-byte request is cut in 7 ways.
  const Lines whole = Decode(decoding, {stream});
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    EXPECT_EQ(Decode(decoding, {stream.substr(0, cut), stream.substr(cut)}), whole)
        << "cut after byte " << cut;
  }
}

// The `s` suffix matters: these bytes contain zeros, and a plain literal would turn into a string
// that stops at the first one, leaving 01 03. The CRC is written out rather than computed by Rtu,
// so a mistake in Crc16Modbus can't hide by being on both sides.
const std::string kReadRequest = "\x01\x03\x00\x00\x00\x02\xC4\x0B"s;
// Byte count 4, then registers 0x000A and 0x0102, shown as 10 and 258. With its CRC the reply is 9
// bytes long.
const std::string kReadReply = Rtu("\x01\x03\x04\x00\x0A\x01\x02"s);

// Some rows depend on more than one frame. The coils reply CD 01 is read from the lowest bit up, 1
// 0 1 1 0 0 1 1 and then 1 0, and stops at ten because the request before it asked for 0x0A; alone
// it could not tell coils from padding. In the last row 01 is given up as junk and reading starts
// again one byte later, so 0x32 becomes unit 50, 07 the function, and A3 E1 a CRC of 0xE1A3 that
// does not match.
TEST(DecodeModbusRtu, FramesWithTheirVerdictsAndFields) {
  // The low CRC byte is C5 instead of C4; as it comes first, the value received reads as 0x0BC5.
  const std::string badCrc = "\x01\x03\x00\x00\x00\x02\xC5\x0B"s;
  // 0x7B is 123 registers and 0xF6 their 246 bytes. Seven bytes of header, 246 of data and 2 of
  // CRC make the 255 asserted below.
  const std::string longest = Rtu("\x01\x10\x00\x00\x00\x7B\xF6"s + std::string(246, '\x11'));
  ASSERT_EQ(longest.size(), 255u);
  std::string longestLine = SpacedHex(longest) +
                            "  CRC ok  unit 1 Write Multiple Registers start 0 "
                            "quantity 123 byte count 246 registers";
  // Each register is the bytes 11 11, that is 0x1111 or 4369.
  for (int i = 0; i < 123; ++i) longestLine += " 4369";
  Check(
      Decoding::ModbusRtu,
      {
          {"a read request",
           {kReadRequest},
           {"01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2"}},
          {"a bad CRC tells both values",
           {badCrc},
           {"01 03 00 00 00 02 C5 0B  CRC bad (got 0x0BC5, want 0x0BC4)  unit 1 Read Holding "
            "Registers start 0 quantity 2"}},
          {"a request and its reply in one packet",
           {kReadRequest + kReadReply},
           {"01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2",
            SpacedHex(kReadReply) +
                "  CRC ok  unit 1 Read Holding Registers reply byte count 4 registers 10 258"}},
          {"an exception by name",
           {"\x01\x83\x02\xC0\xF1"s},
           {"01 83 02 C0 F1  CRC ok  unit 1 Read Holding Registers exception 2 Illegal Data "
            "Address"}},
          {"write multiple registers and its reply",
           {Rtu("\x11\x10\x00\x01\x00\x02\x04\x00\x0A\x01\x02"s), Rtu("\x11\x10\x00\x01\x00\x02"s)},
           {SpacedHex(Rtu("\x11\x10\x00\x01\x00\x02\x04\x00\x0A\x01\x02"s)) +
                "  CRC ok  unit 17 Write Multiple Registers start 1 quantity 2 byte count 4 "
                "registers 10 258",
            SpacedHex(Rtu("\x11\x10\x00\x01\x00\x02"s)) +
                "  CRC ok  unit 17 Write Multiple Registers reply start 1 quantity 2"}},
          {"coils of a reply, as many as the request asked",
           {Rtu("\x05\x01\x00\x13\x00\x0A"s), Rtu("\x05\x01\x02\xCD\x01"s)},
           {SpacedHex(Rtu("\x05\x01\x00\x13\x00\x0A"s)) +
                "  CRC ok  unit 5 Read Coils start 19 quantity 10",
            SpacedHex(Rtu("\x05\x01\x02\xCD\x01"s)) +
                "  CRC ok  unit 5 Read Coils reply byte count 2 coils 1 0 1 1 0 0 1 1 1 0"}},
          {"the shortest frame: a function with no data",
           {Rtu("\x02\x07"s)},
           {SpacedHex(Rtu("\x02\x07"s)) + "  CRC ok  unit 2 Read Exception Status"}},
          {"the longest frame", {longest}, {longestLine}},
          {"junk before a frame in the same packet",
           {"\x55\xAA"s + kReadRequest},
           {"55 AA  no frame",
            "01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2"}},
          {"a corrupted frame between two good ones",
           {kReadRequest + badCrc + kReadRequest},
           {"01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2",
            "01 03 00 00 00 02 C5 0B  CRC bad (got 0x0BC5, want 0x0BC4)  unit 1 Read Holding "
            "Registers start 0 quantity 2",
            "01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2"}},
          {"a frame cut short by silence, then a whole one: read as its length rule reads it",
           {kReadRequest.substr(0, 5), kReadRequest},
           {"01 03 00 00 00  CRC bad (got 0x0000, want 0xF020)  unit 1 Read Holding Registers "
            "reply byte count 0 registers",
            "01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2"}},
          {"an unknown function found by its CRC",
           {Rtu("\x01\x41\x07\x08"s)},
           {SpacedHex(Rtu("\x01\x41\x07\x08"s)) + "  CRC ok  unit 1 function 65 data 07 08"}},
          {"a function without a length rule, right after a frame",
           {kReadRequest + Rtu("\x01\x41\x07\x08"s)},
           {"01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2",
            SpacedHex(Rtu("\x01\x41\x07\x08"s)) + "  CRC ok  unit 1 function 65 data 07 08"}},
          {"a code no function has makes no frame, though its CRC holds",
           {Rtu("\x01\x32\x07\x08"s)},
           {"01  no frame",
            "32 07 08 A3 E1  CRC bad (got 0xE1A3, want 0xF9D3)  unit 50 Read "
            "Exception Status reply status 0x08"}},
      });
}

// Silence after the first piece must not settle what it holds. Cut after byte 5, the request
// leaves 01 03 00 00 00, which by length alone could be a reply with byte count 0 and a bad CRC;
// the decoder has to wait for the next packet before it shows that reading.
TEST(DecodeModbusRtu, AFrameCutAtEveryPlaceAcrossTwoPacketsShowsWhole) {
  CheckEveryCut(Decoding::ModbusRtu, kReadRequest);
  CheckEveryCut(Decoding::ModbusRtu, kReadRequest + kReadReply);
  CheckEveryCut(Decoding::ModbusRtu, Rtu("\x11\x10\x00\x01\x00\x02\x04\x00\x0A\x01\x02"s));
}

TEST(DecodeModbusRtu, ALongStreamOfBackToBackFramesInPiecesLosesNone) {
  std::string stream;
  // A request and a reply take 17 bytes together, so the stream is 17000 bytes and goes in as 17
  // pieces. The first cut, at 1000 = 58 * 17 + 14, falls six bytes into a reply.
  for (int i = 0; i < 2000; ++i) stream += i % 2 == 0 ? kReadRequest : kReadReply;
  auto decoder = MakeFrameDecoder(Decoding::ModbusRtu, 0);
  std::vector<DecodedFrame> frames;
  // Pieces of a packet that never falls silent, cut inside frames.
  for (std::size_t at = 0; at < stream.size(); at += 1000) {
    // `false` says that the packet goes on, so the decoder must carry an unfinished frame over to
    // the next piece.
    decoder->Feed(std::string_view(stream).substr(at, 1000), false, "", frames);
  }
  // No bytes, only the silence: it lets out whatever the decoder still held at the end of the
  // packet.
  decoder->Feed("", true, "", frames);
  // The exact count catches both kinds of error: a lost frame lowers it, and a frame broken into
  // junk and remainder raises it.
  ASSERT_EQ(frames.size(), 2000u);
  for (const DecodedFrame& frame : frames) ASSERT_TRUE(frame.good) << frame.text;
}

TEST(DecodeModbusRtu, FramesAmongJunkInALongPacketAreFound) {
  // Bytes of no frame, each function byte one whose frames have no length rule: the search
  // inside junk skips them, and must still find the frames after it.
  std::string junk;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same junk on each
  // run. Odd places get 0x41 to 0x48, even places any byte value. The result must be repeatable,
  // because a chance CRC match inside random junk would add a frame to the list expected below.
  for (unsigned i = 0, x = 12345; i < 3000; ++i) {
    x = x * 1103515245u + 12345u;
    junk += static_cast<char>(i % 2 == 1 ? 0x41 + (x >> 16) % 8 : (x >> 16) & 0xFF);
  }
  const std::string userDefined = Rtu("\x01\x41\x07\x08"s);
  // The user-defined frame has no length rule and stands between a request and junk, so its CRC is
  // the only thing that marks where it ends.
  const std::string stream = junk + kReadRequest + userDefined + junk + kReadReply + junk;
  auto decoder = MakeFrameDecoder(Decoding::ModbusRtu, 0);
  std::vector<DecodedFrame> frames;
  for (std::size_t at = 0; at < stream.size(); at += 1000) {
    decoder->Feed(std::string_view(stream).substr(at, 1000), false, "", frames);
  }
  decoder->Finish(frames);
  std::string again;
  std::vector<std::string> good;
  for (const DecodedFrame& frame : frames) {
    // Junk and frames are joined alike, so a byte skipped, shown twice or moved makes this differ
    // from the stream.
    again += frame.bytes;
    // The kind is checked beside the verdict, so that a piece of junk can't be counted as a found
    // frame.
    if (frame.good && frame.kind == DecodedFrame::Kind::Frame) good.push_back(frame.bytes);
  }
  EXPECT_EQ(again, stream) << "every byte once, in order";
  EXPECT_EQ(good, (std::vector<std::string>{kReadRequest, userDefined, kReadReply}));
}

// Lines left to be written when read (DecodedFrames::Defer) read as the lines written at once,
// whether the tick's frames are handed over whole (ShareLazy) or read one by one (MakeText):
// requests and the replies that take their quantity, bad frames, junk, packets cut anywhere.
TEST(DecodeModbusRtu, LinesWrittenWhenReadAreTheLinesWrittenAtOnce) {
  std::string junk;
  for (unsigned i = 0, x = 99; i < 300; ++i) {
    x = x * 1103515245u + 12345u;
    junk += static_cast<char>((x >> 16) & 0xFF);
  }
  // Eleven coils (0x0B), so the reply CD 05 shows 1 0 1 1 0 0 1 1 and then 1 0 1. A reply line
  // written later still needs the quantity from a request that may have come in an earlier tick.
  const std::string coils = Rtu("\x05\x01\x00\x10\x00\x0B"s);
  const std::string coilsReply = Rtu("\x05\x01\x02\xCD\x05"s);
  std::string badCrc = kReadRequest;
  // The CRC now ends in C4 00 and reads as 0x00C4 where 0x0BC4 is wanted.
  badCrc.back() = '\x00';
  const std::string stream = kReadRequest + kReadReply + coils + coilsReply + junk + badCrc +
                             kReadRequest + Rtu("\x01\x83\x02"s) + kReadReply;
  // With pieces of 7 bytes no 8-byte request fits in one, so frames are carried from tick to tick;
  // with the whole stream as one piece nothing is carried.
  for (const std::size_t piece : {std::size_t{7}, std::size_t{64}, stream.size()}) {
    for (const bool lazy : {false, true}) {
      // Two decoders, because each keeps its own unfinished bytes and last request; one decoder
      // fed twice would see the stream doubled.
      auto eager = MakeFrameDecoder(Decoding::ModbusRtu, 0);
      auto deferring = MakeFrameDecoder(Decoding::ModbusRtu, 0);
      Lines written, read;
      int ticksDeferred = 0;
      for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::string_view bytes = std::string_view(stream).substr(at, piece);
        // Neither 7 nor 64 divides by 3, so every third piece, starting with the first, ends in
        // silence, as does the last. Both decoders get the same value, so their frames are split
        // alike.
        const bool ends = at + piece >= stream.size() || at % 3 == 0;
        std::vector<DecodedFrame> frames;
        eager->Feed(bytes, ends, "", frames);
        for (const DecodedFrame& frame : frames) written.push_back(frame.text);
        DecodedFrames deferred;
        // Set before Feed, on a new list for each tick, so that the lines of that tick can be left
        // unwritten.
        deferred.Defer(true);
        deferring->Feed(bytes, ends, "", deferred);
        // Counted before the lines are read below, while they are still waiting to be written.
        ticksDeferred += deferred.Deferred() ? 1 : 0;
        if (lazy) {
          const std::shared_ptr<const rtl::LazyLines> lines = deferred.ShareLazy();
          // `read` holds strings of its own, so the lines stay valid after this tick's list is
          // gone.
          for (std::size_t i = 0; i < lines->Count(); ++i) read.emplace_back(lines->Line(i));
        } else {
          deferred.MakeText();
          for (const auto& frame : deferred.Frames()) read.emplace_back(deferred.TextOf(frame));
        }
      }
      EXPECT_EQ(read, written) << "pieces of " << piece << (lazy ? ", shared" : ", made");
      // Two empty lists would be equal too. The stream is built with eight frames besides the
      // junk, so at least that many lines must be there, and the next check makes sure that the
      // deferred path really ran.
      EXPECT_GE(written.size(), 8u);
      EXPECT_GT(ticksDeferred, 0) << "some lines were left to be written";
    }
  }
}

// A tick of thousands of frames, its lines read in any order (a paint reads the newest first,
// a find goes from the top) or as one text: each line as written at once, whichever was read
// before it.
TEST(DecodeModbusRtu, ManyLinesWrittenWhenReadReadTheSameInAnyOrder) {
  std::string stream;
  for (unsigned i = 0; i < 700; ++i) {
    // The pair's number in two bytes, high byte first, serves as the start address and as the
    // register value in the reply: pair 300 is 01 2C, so its lines say "start 300" and "registers
    // 300". With all 700 pairs different, a line taken from the wrong place shows up. The braces
    // build the string from the two characters, so zero bytes are kept.
    const std::string start{static_cast<char>(i >> 8), static_cast<char>(i & 0xFF)};
    stream += Rtu("\x01\x03"s + start + "\x00\x01"s);
    stream += Rtu("\x01\x03\x02"s + start);
  }
  std::vector<DecodedFrame> frames;
  MakeFrameDecoder(Decoding::ModbusRtu, 0)->Feed(stream, true, "", frames);
  Lines written;
  for (const DecodedFrame& frame : frames) written.push_back(frame.text);
  ASSERT_EQ(written.size(), 1400u);
  std::string whole;
  // A newline goes between lines but not after the last, which is the form Text() must return.
  for (const std::string& line : written) whole += (whole.empty() ? "" : "\n") + line;

  // The first order jumps from the newest line to the oldest and then around 256, 512 and 1024,
  // backwards as well as forwards; the second starts in the middle. The empty one leaves the first
  // reading to the whole text or to the loop from the top.
  const std::vector<std::vector<std::size_t>> orders = {
      {1399, 0, 256, 255, 257, 1024, 511, 512, 1398}, {700}, {}};
  for (const auto& order : orders) {
    for (const bool textFirst : {false, true}) {
      // A new list for each round: lines already read in an earlier round would no longer test the
      // first reading.
      DecodedFrames deferred;
      deferred.Defer(true);
      MakeFrameDecoder(Decoding::ModbusRtu, 0)->Feed(stream, true, "", deferred);
      ASSERT_TRUE(deferred.Deferred());
      const std::shared_ptr<const rtl::LazyLines> lines = deferred.ShareLazy();
      // Stops the test here if the counts differ, since the indexes below are taken from
      // `written`.
      ASSERT_EQ(lines->Count(), written.size());
      if (textFirst) {
        EXPECT_EQ(lines->Text(), whole);
      }
      for (const std::size_t i : order) {
        EXPECT_EQ(lines->Line(i), written[i]) << "line " << i;
      }
      // Goes over the lines read above a second time and the rest for the first time; both must
      // give the same text.
      for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(lines->Line(i), written[i]) << "line " << i;
      }
      EXPECT_EQ(lines->Text(), whole);
    }
  }
}

TEST(DecodeModbusRtu, EachFrameKeepsTheStampOfThePacketItBeganIn) {
  auto decoder = MakeFrameDecoder(Decoding::ModbusRtu, 0);
  std::vector<DecodedFrame> frames;
  // The first packet ends with 01 03 04, three bytes of a 9-byte reply. They must be held through
  // the silence together with the stamp they came with, though the frame is only complete in the
  // second packet.
  decoder->Feed(kReadRequest + kReadReply.substr(0, 3), true, "first ", frames);
  decoder->Feed(kReadReply.substr(3), true, "second ", frames);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].Stamp(), "first ");
  EXPECT_EQ(frames[1].Stamp(), "first ") << "the reply began in the first packet";
  EXPECT_TRUE(frames[1].good);
}

// The LRC is the negated sum of the bytes, kept to 8 bits: 01 + 03 + 02 = 06 gives FA, and for the
// exception 01 + 83 + 02 = 86 gives 7A. It is computed over the decoded bytes, not the characters,
// so lower-case hex has the same one.
TEST(DecodeModbusAscii, FramesWithTheirLrc) {
  Check(Decoding::ModbusAscii,
        {
            {"a read request",
             {":010300000002FA\r\n"},
             {":010300000002FA  LRC ok  unit 1 Read Holding Registers start 0 quantity 2"}},
            {"lower-case hex reads too",
             {":010300000002fa\r\n"},
             {":010300000002fa  LRC ok  unit 1 Read Holding Registers start 0 quantity 2"}},
            {"a bad LRC",
             {":010300000002FB\r\n"},
             {":010300000002FB  LRC bad (got 0xFB, want 0xFA)  unit 1 Read Holding Registers "
              "start 0 quantity 2"}},
            {"request and reply in one packet, junk between",
             {":010300000002FA\r\nxx:01030400010002F5\r\n"},
             {":010300000002FA  LRC ok  unit 1 Read Holding Registers start 0 quantity 2",
              "78 78  no frame",
              ":01030400010002F5  LRC ok  unit 1 Read Holding Registers reply byte count 4 "
              "registers 1 2"}},
            {"an exception",
             {":018302" + HexByte(Lrc("\x01\x83\x02"s)) + "\r\n"},
             {":0183027A  LRC ok  unit 1 Read Holding Registers exception 2 Illegal Data Address"}},
            {"not hex", {":01G3\r\n"}, {":01G3  no frame"}},
            {"a frame cut short by the next",
             {":0103:010300000002FA\r\n"},
             {"3A 30 31 30 33  no frame",
              ":010300000002FA  LRC ok  unit 1 Read Holding Registers start 0 quantity 2"}},
        });
  // The cuts also fall between the two digits of one byte and between CR and LF, so half a byte
  // and half a line end must both survive a silence.
  CheckEveryCut(Decoding::ModbusAscii, ":010300000002FA\r\n:01030400010002F5\r\n");
}

// Without a line end, so that rows can add one and reuse the sentence as the start of the expected
// line.
const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

TEST(DecodeNmea, SentencesWithTheirChecksums) {
  // Shared by the good and the bad row, as the fields are shown whatever the checksum says. Empty
  // fields keep their numbers: the two commas after the last M give "13= 14=".
  const std::string ggaFields =
      "talker GP (GPS) sentence GGA (fix data) fields 1=123519 2=4807.038 3=N 4=01131.000 5=E "
      "6=1 7=08 8=0.9 9=545.4 10=M 11=46.9 12=M 13= 14=";
  const std::string rmc = "$GNRMC,001031.00,A,4404.13993,N,12118.86023,W,0.146,,100117,,,A*7B";
  // The checksum is the XOR of the characters between the start sign and the asterisk. In the
  // shortest sentence that is the single P, 0x50, hence *50. A second $ inside a sentence starts a
  // new one and leaves the part before it as no frame.
  Check(Decoding::Nmea,
        {
            {"a good sentence", {kGga + "\r\n"}, {kGga + "  checksum ok  " + ggaFields}},
            {"a bad checksum",
             {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48\r\n"},
             {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48  checksum bad "
              "(got 0x48, want 0x47)  " +
              ggaFields}},
            {"two sentences in one packet, junk between",
             {kGga + "\r\nnoise" + kGga + "\r\n"},
             {kGga + "  checksum ok  " + ggaFields, "noise  no frame",
              kGga + "  checksum ok  " + ggaFields}},
            {"AIS with !",
             {"!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26\r\n"},
             {"!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26  checksum ok"
              "  talker AI (AIS) sentence VDM (AIS message) fields 1=1 2=1 3= 4=A "
              "5=13aEOK?P00PD2wVMdLDRhgvL289? 6=0"}},
            {"no checksum",
             {"$GPZDA,1\r\n"},
             {"$GPZDA,1  no checksum  talker GP (GPS) sentence ZDA (time and date) fields 1=1"}},
            {"a sentence cut short by the next",
             {"$GPGG" + kGga + "\r\n"},
             {"$GPGG  no frame", kGga + "  checksum ok  " + ggaFields}},
            {"the shortest sentence", {"$P*50\r\n"}, {"$P*50  checksum ok  address P"}},
        });
  // A cut before the asterisk or between its two digits must not make the sentence look as if it
  // had no checksum or a short one.
  CheckEveryCut(Decoding::Nmea, kGga + "\r\n" + rmc + "\r\n");
  // Leaves out the $ in front and the three characters *7B behind, four in all. It calls XorSum
  // directly, so the sentence is checked without the decoder.
  EXPECT_EQ(XorSum(rmc.substr(1, rmc.size() - 4)), 0x7B) << "the recorded sentence's own checksum";
}

TEST(DecodeSlipAndCobs, ReferenceEncodings) {
  // A line starts with the raw bytes up to the closing END; the opening END is left out, and the
  // empty space between two ENDs makes no frame. In the payload DB DC becomes C0 and DB DD becomes
  // DB. Places in the messages count from 1, so the escape in 01 DB 41 is at byte 2.
  Check(Decoding::Slip,
        {
            {"END and ESC escaped (RFC 1055)",
             {"\xC0\x01\xDB\xDC\x02\xDB\xDD\xC0"s},
             {"01 DB DC 02 DB DD C0  SLIP ok  payload 4 bytes: 01 C0 02 DB"}},
            {"two frames, each opened and closed by END",
             {"\xC0\x41\xC0\xC0\x42\x43\xC0"s},
             {"41 C0  SLIP ok  payload 1 bytes: 41", "42 43 C0  SLIP ok  payload 2 bytes: 42 43"}},
            {"a broken escape",
             {"\x01\xDB\x41\xC0"s},
             {"01 DB 41 C0  SLIP bad (broken escape DB 41 at byte 2)"}},
            {"a frame that never ends", {"\x01\x02"s}, {"01 02  SLIP bad (no END)"}},
        });
  // Cuts after bytes 3 and 8 part DB from the byte that completes its escape; the cut after byte 1
  // leaves a lone opening END in its packet.
  CheckEveryCut(Decoding::Slip, "\xC0\x01\xDB\xDC\x02\xC0\x03\xDB\xDD\xC0"s);
  // A code byte n stands for n - 1 bytes that follow and then a zero, except at the end of the
  // frame or after 0xFF. So 03 11 22 02 33 gives 11 22, a zero, and 33, while 01 01 gives just one
  // zero. Code 05 needs four more bytes and finds one, so its frame is bad.
  Check(Decoding::Cobs,
        {
            {"the paper's zero", {"\x01\x01\x00"s}, {"01 01 00  COBS ok  payload 1 bytes: 00"}},
            {"two zeros", {"\x01\x01\x01\x00"s}, {"01 01 01 00  COBS ok  payload 2 bytes: 00 00"}},
            {"11 22 00 33",
             {"\x03\x11\x22\x02\x33\x00"s},
             {"03 11 22 02 33 00  COBS ok  payload 4 bytes: 11 22 00 33"}},
            {"254 bytes without a zero take a 0xFF code",
             {"\xFF"s + std::string(254, 'x') + "\x00"s},
             {SpacedHex("\xFF"s + std::string(254, 'x') + "\x00"s) +
              "  COBS ok  payload 254 bytes: " + SpacedHex(std::string(254, 'x'))}},
            {"a code byte past the end",
             {"\x05\x11\x00"s},
             {"05 11 00  COBS bad (code byte 05 at byte 1 runs past the end)"}},
        });
  CheckEveryCut(Decoding::Cobs, "\x03\x11\x22\x02\x33\x00\x01\x01\x00"s);
}

TEST(DecodeDelimiter, FramesEndAtTheChosenByte) {
  // The literal is in two parts because a hex escape takes in all the hex digits after it:
  // "\xBCcd" would be read as one escape. The bytes "cd" are held through the silence and joined
  // to the "e" of the next packet, and the end byte stays in the frame's text.
  EXPECT_EQ(Decode(Decoding::Delimiter,
                   {"ab\xBC"
                    "cd"s,
                    "e\xBC"s},
                   0xBC),
            (Lines{"ab\xBC"s, "cde\xBC"s}))
      << "the byte ends a frame, silence does not";
  EXPECT_EQ(Decode(Decoding::Delimiter, {"one\ntwo\n"}, '\n'), (Lines{"one\n", "two\n"}));
}

TEST(DecodeFrames, NamesAndWordsReadBack) {
  for (Decoding decoding : Decodings()) {
    // The word for each listed decoding must lead back to the same one, so a decoding whose word
    // can't be read fails here by name.
    EXPECT_EQ(DecodingFromWord(DecodingWord(decoding)), decoding) << DecodingWord(decoding);
  }
  // Words are matched with their case: the flag's form is modbus-rtu.
  EXPECT_EQ(DecodingFromWord("Modbus-RTU"), std::nullopt);
  EXPECT_EQ(ModbusFunctionName(16), "Write Multiple Registers");
  EXPECT_EQ(ModbusExceptionName(11), "Gateway Target Device Failed to Respond");
  EXPECT_EQ(NmeaTalkerName("GN"), "GNSS");
}

}  // namespace

namespace {

TEST(DecodeFlags, DecodeAndFrameEndTakeTheirValueOrEndTheRunSayingWhy) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int exitStatus;
    // Empty means that the flag gave no value, which differs from Decoding::None, the answer to
    // --decode=none. Rows with exit status 2 expect both values empty.
    std::optional<Decoding> decode;
    std::optional<std::uint8_t> frameEnd;
    // The whole error output, compared exactly; an empty string means that nothing may be written
    // there.
    std::string told;
  } rows[] = {
      {"modbus rtu", {"--decode=modbus-rtu"}, 0, Decoding::ModbusRtu, std::nullopt, ""},
      {"none, the packets as usual", {"--decode=none"}, 0, Decoding::None, std::nullopt, ""},
      {"a frame end in either case", {"--frame-end=bc"}, 0, std::nullopt, 0xBC, ""},
      {"a decoder it does not know",
       {"--decode=modbus"},
       2,
       std::nullopt,
       std::nullopt,
       "vovaredu: --decode takes modbus-rtu, modbus-ascii, nmea, slip, cobs or none, not "
       "\"modbus\"\n"},
      {"the delimiter is chosen by its byte, not by name",
       {"--decode=delimiter"},
       2,
       std::nullopt,
       std::nullopt,
       "vovaredu: --decode takes modbus-rtu, modbus-ascii, nmea, slip, cobs or none, not "
       "\"delimiter\"\n"},
      {"a frame end of three digits",
       {"--frame-end=0A0"},
       2,
       std::nullopt,
       std::nullopt,
       "vovaredu: --frame-end takes one byte as two hex digits (0A, BC), not \"0A0\"\n"},
      {"a frame end as a character",
       {"--frame-end=\\n"},
       2,
       std::nullopt,
       std::nullopt,
       "vovaredu: --frame-end takes one byte as two hex digits (0A, BC), not \"\\n\"\n"},
  };
  for (const auto& row : rows) {
    // New streams for each row, so `err` holds only the message of that row's arguments.
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags(row.arguments, "1.0.0", out, err);
    EXPECT_EQ(run.exitStatus, row.exitStatus) << row.what;
    EXPECT_EQ(run.decode, row.decode) << row.what;
    EXPECT_EQ(run.frameEnd, row.frameEnd) << row.what;
    EXPECT_EQ(err.str(), row.told) << row.what;
  }
}

}  // namespace
