// Decoding in the real window: the received pane's "Decode as" rows, the flag's choice for one
// run, and a bad frame drawn in colour while a good one keeps the pane's own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/checksums.h"
#include "engine/decode_frames.h"
#include "engine/decoders.h"
#include "engine/terminal.h"
#include "platform/forms/memo.h"
#include "platform/forms/menu.h"
#include "tests/support/main_window_fixture.h"

namespace {

using namespace std::string_literals;
using testing_support::CapturingWindowTest;
using testing_support::MainWindowTest;

class DecodeWindowTest : public MainWindowTest {};

// The checked row of the "Decode as" group, and every row's caption.
std::string CheckedDecoding(const forms::TControl& pane, std::vector<std::string>* rows = nullptr) {
  std::string checked;
  for (const forms::TMenuItemState& item : forms::MenuItems(pane)) {
    if (!item.Caption.starts_with("Decode as ")) continue;
    EXPECT_TRUE(item.Radio) << item.Caption;
    if (rows) rows->push_back(item.Caption);
    if (item.Checked) checked = item.Caption;
  }
  return checked;
}

TEST_F(DecodeWindowTest, TheReceivedPanesRowsChooseAndKeepTheDecoder) {
  overrides.FrameEnd = 0xBC;  // --frame-end=BC
  CreateMainWindow();
  std::vector<std::string> rows;
  EXPECT_EQ(CheckedDecoding(*Form1->Memo1, &rows), "Decode as frames ending in byte BC");
  EXPECT_EQ(rows, (std::vector<std::string>{"Decode as None", "Decode as Modbus RTU",
                                            "Decode as Modbus ASCII", "Decode as NMEA 0183",
                                            "Decode as SLIP", "Decode as COBS",
                                            "Decode as frames ending in byte BC"}));
  EXPECT_EQ(CheckedDecoding(*Form1->Memo2), "") << "the sent pane has no rows of its own";
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Decode as Modbus RTU"));
  EXPECT_EQ(engine->DecodingNow(), Decoding::ModbusRtu);
  engine->ForRun = {};  // a new run, without the flag
  engine->LoadUserOptions();
  EXPECT_EQ(CheckedDecoding(*Form1->Memo1), "Decode as Modbus RTU") << "kept per user";
}

class DecodeColourTest : public CapturingWindowTest {};

TEST_F(DecodeColourTest, ABadFrameIsDrawnInColourAGoodOneInThePanesOwn) {
  engine->SetDecoding(Decoding::ModbusRtu, '\n');
  Start();
  Receive("\x01\x03\x00\x00\x00\x02\xC4\x0B"s);
  Receive("\x01\x03\x00\x00\x00\x02\xC5\x0B"s);
  Receive("\x55"s);  // held across the silence, in case a frame begins with it ...
  Receive("\x01\x03\x00\x00\x00\x02\xC4\x0B"s);  // ... and no frame did
  ASSERT_EQ(
      Received(),
      (std::vector<std::string>{
          "01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2",
          "01 03 00 00 00 02 C5 0B  CRC bad (got 0x0BC5, want 0x0BC4)  unit 1 Read Holding "
          "Registers start 0 quantity 2",
          "55  no frame",
          "01 03 00 00 00 02 C4 0B  CRC ok  unit 1 Read Holding Registers start 0 quantity 2"}));
  const rtl::TextStyle own{};
  for (const int line : {0, 2, 3}) {
    for (const forms::DrawnPiece& piece : Form1->Memo1->LinePieces(line)) {
      EXPECT_EQ(piece.style, own) << piece.text;
    }
  }
  const std::vector<forms::DrawnPiece> bad = Form1->Memo1->LinePieces(1);
  ASSERT_FALSE(bad.empty());
  EXPECT_NE(bad.front().style.foreground, own.foreground) << "marked in colour";
}

// A fast line's frames, a tick at a time, reach the real pane as lines written when first read
// (which the redraw record shares): the pane keeps the newest lines of the scrollback, a hex
// view and back draws them again from the record as they were, and later frames follow them,
// also in a tick that holds a bad frame, whose lines are written as they come.
TEST_F(DecodeColourTest, ATicksFramesKeptWholeFollowTheScrollbackAndTheViews) {
  engine->SetDecoding(Decoding::ModbusRtu, '\n');
  engine->UserOptions.TimeStamps = false;
  engine->UserOptions.Scrollback = 50;
  Start();
  const std::unique_ptr<FrameDecoder> reference = MakeFrameDecoder(Decoding::ModbusRtu, '\n');
  std::vector<std::string> all;
  // `bad`: one frame's CRC is spoiled, so that the tick's lines are written as they come.
  auto receive = [&](int batch, bool bad = false) {
    std::string bytes;
    for (int i = 0; i < 12; ++i) {
      const char unit = static_cast<char>(1 + batch), start = static_cast<char>(i);
      std::string request{unit, '\x03', '\x00', start, '\x00', '\x02'};
      std::string reply{unit, '\x03', '\x04', '\x00', start, '\x00', static_cast<char>(batch)};
      for (std::string* frame : {&request, &reply}) {
        const std::uint16_t crc = Crc16Modbus(*frame);
        *frame += static_cast<char>(crc & 0xFF);
        *frame += static_cast<char>(crc >> 8);
        bytes += *frame;
      }
    }
    if (bad) bytes[20] = static_cast<char>(bytes[20] ^ 0x40);
    Receive(bytes);
    std::vector<DecodedFrame> frames;
    reference->Feed(bytes, true, "", frames);
    for (const DecodedFrame& frame : frames) all.push_back(frame.text);
  };
  auto newest = [&] { return std::vector<std::string>(all.end() - 50, all.end()); };
  for (int batch = 0; batch < 10; ++batch) receive(batch);
  ASSERT_EQ(Received(), newest());
  engine->SetOption(&TUserOptions::HexView, true);
  EXPECT_EQ(Received(), newest()) << "decoded lines read the same in the hex view";
  receive(10);
  EXPECT_EQ(Received(), newest());
  engine->SetOption(&TUserOptions::HexView, false);
  EXPECT_EQ(Received(), newest());
  receive(11);
  EXPECT_EQ(Received(), newest());
  receive(12, true);
  EXPECT_EQ(Received(), newest()) << "a tick with a bad frame";
  engine->SetOption(&TUserOptions::HexView, true);
  EXPECT_EQ(Received(), newest());
}

}  // namespace
