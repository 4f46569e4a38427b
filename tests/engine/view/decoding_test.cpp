// Decoded frames from a pseudo-terminal to the panes and the text log, against a fake view; the
// capture file keeps the raw bytes; the choice is kept in the options file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/checksums.h"
#include "engine/decode_frames.h"
#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::string_literals;
using testing_support::EngineTest;
using testing_support::ReadFileBytes;
using Lines = std::vector<std::string>;

// Appends the CRC low byte first, as Modbus RTU sends it: a CRC of 0x0BC4 ends the frame as C4 0B.
std::string Rtu(const std::string& bytes) {
  const std::uint16_t crc = Crc16Modbus(bytes);
  return bytes + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
}

// The s suffix keeps the whole length; without it the string would end at the first NUL, after two
// bytes.
const std::string kRequest = "\x01\x03\x00\x00\x00\x02\xC4\x0B"s;
// Differs from kRequest in one bit of the CRC's low byte, so the decoder reads 0x0BC5 where it
// works out 0x0BC4.
const std::string kBadRequest = "\x01\x03\x00\x00\x00\x02\xC5\x0B"s;
const std::string kReply = Rtu("\x01\x03\x04\x00\x0A\x01\x02"s);
const std::string kRequestLine =
    "01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2";
const std::string kBadLine =
    "01 03 00 00 00 02 C5 0B  CRC bad (got 0x0BC5, want 0x0BC4)  unit 1 Read Holding Registers "
    "start 0 quantity 2";
// The four data bytes are two registers, high byte first: 00 0A is 10 and 01 02 is 258.
const std::string kReplyLine =
    SpacedHex(kReply) +
    "  CRC ok  unit 1 Read Holding Registers reply byte count 4 registers 10 258";

class EngineDecoding : public EngineTest {};

TEST_F(EngineDecoding, FramesShowInThePaneAndTheLogWhileTheCaptureStaysRaw) {
  const std::string log = folder / "view.log";
  engine->UserOptions.TextLog = log;
  engine->UserOptions.TimeStamps = true;
  engine->SetDecoding(Decoding::ModbusRtu, '\n');
  tick = 1000;
  Start();
  tick = 1020;
  // The stamps give the time since the packet before, or since Start for the first: 1020 - 1000 is
  // the +20 ms that both frames of this packet carry.
  pty.SendAndSettle(kRequest + kReply);  // a request and its reply in one packet
  Tick();
  tick = 1100;
  // The stray byte must get a line of its own and not spoil the frame behind it.
  pty.SendAndSettle("\x55"s + kBadRequest);
  Tick();
  // A frame cut by a silence shorter than the protocol's comes whole with the next packet.
  tick = 1200;
  pty.SendAndSettle(kRequest.substr(0, 3));
  Tick();
  tick = 1210;
  // The finished frame keeps the time its first piece came: 1200 - 1100 gives +100 ms, and the 10
  // ms until the rest do not show.
  pty.SendAndSettle(kRequest.substr(3));
  Tick();
  const std::string first = "12:04:31.207 +20 ms ", second = "12:04:31.207 +80 ms ",
                    third = "12:04:31.207 +100 ms ";
  EXPECT_EQ(view.received.lines,
            (Lines{first + kRequestLine, first + kReplyLine, second + "55  no frame",
                   second + kBadLine, third + kRequestLine}));
  EXPECT_EQ(ReadFileBytes(log), first + "RX " + kRequestLine + "\n" + first + "RX " + kReplyLine +
                                    "\n" + second + "RX 55  no frame\n" + second + "RX " +
                                    kBadLine + "\n" + third + "RX " + kRequestLine + "\n");
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), kRequest + kReply + "\x55"s + kBadRequest + kRequest)
      << "the capture holds every byte as it came";
  engine->CloseTextLog();
}

TEST_F(EngineDecoding, WithoutTimeStampsAPacketsFramesShowInOrderAroundABadOne) {
  // Without stamps the good lines reach the pane straight from the decoder's text, a run at a
  // time; a bad frame between two runs keeps its place.
  engine->SetDecoding(Decoding::ModbusRtu, '\n');
  Start();
  pty.SendAndSettle(kRequest + kReply + "\x55"s + kBadRequest + kRequest + kReply);
  Tick();
  EXPECT_EQ(view.received.lines,
            (Lines{kRequestLine, kReplyLine, "55  no frame", kBadLine, kRequestLine, kReplyLine}));
}

TEST_F(EngineDecoding, WhatTheDecoderHoldsAtStopIsShownAsItStands) {
  engine->SetDecoding(Decoding::Nmea, '\n');
  Start();
  pty.SendAndSettle("$GPZDA,1*");
  Tick();
  EXPECT_TRUE(view.received.lines.empty()) << "a sentence waits for its end";
  // No more bytes can complete the sentence after a stop, so Stop has to hand out what the decoder
  // still holds or it would be lost.
  engine->StopConnection();
  EXPECT_EQ(view.received.lines, (Lines{"$GPZDA,1*  no frame"}));
  Start();
  pty.SendAndSettle("$GPZDA,1*5A\r\n");
  Tick();
  EXPECT_EQ(view.received.lines.size(), 1u) << "a new Start begins afresh";
}

TEST_F(EngineDecoding, ALineSentWithAChecksumEscapeGoesOutWholeAndShowsDecoded) {
  engine->SetDecoding(Decoding::ModbusRtu, '\n');
  engine->UserOptions.HexInput = true;
  Start();
  // The escape stands for the CRC over the six bytes before it, so eight bytes go out, the same as
  // kRequest.
  view.edit = R"(01 03 00 00 00 02 \k{modbus})";
  engine->SendLine();
  EXPECT_EQ(pty.Receive(8), kRequest);
  EXPECT_EQ(view.sent.lines, (Lines{kRequestLine}));
  view.edit = R"(01 03 00 00 00 02 \k{bogus})";
  engine->SendLine();
  // The six hex pairs with their spaces take 18 characters, so the escape begins at 19, counted
  // from 1. rfind with position 0 tests only the start of the message.
  EXPECT_EQ(view.action.rfind("hex error at 19: \\k{bogus} names no checksum", 0), 0u)
      << view.action;
  EXPECT_EQ(view.edit, R"(01 03 00 00 00 02 \k{bogus})") << "kept to be mended";
}

TEST_F(EngineDecoding, FramesEndAtTheChosenByteAcrossPackets) {
  engine->SetDecoding(Decoding::Delimiter, 0xBC);
  Start();
  // Split into two literals because a hex escape takes in every hex digit that follows, and c and
  // d are hex digits. "cd" has no end byte yet and waits for the "e" of the next packet; the end
  // byte itself is not shown.
  pty.SendAndSettle(
      "ab\xBC"
      "cd"s);
  Tick();
  pty.SendAndSettle("e\xBC"s);
  Tick();
  EXPECT_EQ(view.received.lines, (Lines{"ab", "cde"}));
}

TEST_F(EngineDecoding, TheChoiceIsKeptAndAFlagLastsOneRun) {
  engine->SetDecoding(Decoding::Nmea, 0xBC);
  EXPECT_EQ(options.texts["Decode/As"], "nmea");
  EXPECT_EQ(options.texts["Decode/FrameEnd"], "BC");
  // A frame end given without a decoding also switches to Delimiter, as the last row shows, even
  // though NMEA is stored.
  const struct {
    const char* what;
    std::optional<Decoding> decode;
    std::optional<std::uint8_t> frameEnd;
    Decoding now;
    std::uint8_t endNow;
  } rows[] = {
      {"no flag: as stored", std::nullopt, std::nullopt, Decoding::Nmea, 0xBC},
      {"--decode for this run", Decoding::Slip, std::nullopt, Decoding::Slip, 0xBC},
      {"--frame-end chooses the delimiter", std::nullopt, 0x0A, Decoding::Delimiter, 0x0A},
  };
  for (const auto& row : rows) {
    // The flags have to be set between Reset and the load, which lays them over the stored choice.
    // Both are assigned in each row, so none carries over from the row before.
    engine->Reset();
    engine->ForRun.Decode = row.decode;
    engine->ForRun.FrameEnd = row.frameEnd;
    engine->LoadUserOptions();
    EXPECT_EQ(engine->DecodingNow(), row.now) << row.what;
    EXPECT_EQ(engine->FrameEndNow(), row.endNow) << row.what;
    // Saving during a run with a flag is the risky moment: the flag's value is in force, but the
    // stored one must be what is written.
    engine->SaveUserOptions();
    EXPECT_EQ(options.texts["Decode/As"], "nmea") << row.what << ": the stored choice stays";
  }
}

}  // namespace
