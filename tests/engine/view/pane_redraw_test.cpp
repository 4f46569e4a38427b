// Turning the hex view or the device's colours on or off draws what the panes hold again, from
// the bytes that came: the panes then show what they would have shown had the view been so from
// the start.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/decoding.h"
#include "engine/terminal.h"
#include "engine/user_options.h"
#include "tests/support/engine_fixture.h"

namespace {

using testing_support::EngineTest;
using Lines = std::vector<std::string>;

class PaneRedraw : public EngineTest {
 protected:
  struct Shown {
    Lines received;
    Lines sent;
  };

  // Start, the packets from the device, a typed line, and what the panes hold then. A packet
  // longer than a pseudo-terminal holds comes from an ordinary file as the port instead, with
  // no line typed.
  Shown Run(const std::vector<std::string>& packets, bool fromFile) {
    if (fromFile) {
      testing_support::WriteFileBytes("stream.bin", packets.front());
      engine->Settings.PortName = "stream.bin";
      engine->Settings.ReadTimeoutMs = 10'000'000;
    }
    Start();
    if (fromFile) {
      for (int ticks = 0;
           ticks < 20 && engine->ConnectionState.TotalReceived < packets.front().size(); ++ticks) {
        Tick();
      }
      Tick();  // the read that finds nothing ends the packet
      return Panes();
    }
    for (const std::string& packet : packets) {
      pty.SendAndSettle(packet);
      Tick();
    }
    view.edit = "typed \x01";
    engine->SendLine();
    return Panes();
  }
  Shown Panes() const { return {view.received.lines, view.sent.lines}; }
};

TEST_F(PaneRedraw, TheOtherViewShowsWhatItWouldHaveShownFromTheStart) {
  std::string longPacket;  // more than a piece: it reaches the pane as it grows
  for (int i = 0; longPacket.size() < 200 * 1024; ++i) {
    longPacket += "row " + std::to_string(i) + (i % 7 == 0 ? "\x1b[1m\xff\r\n" : "\r\n");
  }
  std::string manyBytes(3500, 'x');  // past the text stage: count lines follow
  struct Row {
    const char* what;
    bool allPackets;
    bool hexFirst;
    bool coloursTurned;  // the device's colours turned, not the hex view
    std::vector<std::string> packets;
    bool fromFile = false;
    Decoding decoding = Decoding::None;
  };
  const Row rows[] = {
      {"text, then hex", true, false, false, {"hello\r\n", std::string("\x00\x01\xff", 3), "a\tb"}},
      {"hex, then text", true, true, false, {"hello\r\n", std::string("\x00\x01\xff", 3), "a\tb"}},
      {"a long packet in pieces", true, false, false, {longPacket}, true},
      {"a long packet in pieces, with the device's colours", true, false, true, {longPacket}, true},
      {"count lines after the text stage",
       false,
       false,
       false,
       {"first\r\n", manyBytes, manyBytes, manyBytes, manyBytes, "last"}},
      {"the device's colours turned on",
       true,
       false,
       true,
       {"\x1b[31mred\x1b[0m plain\r\n", "\x1b[1mbold"}},
      {"decoded sentences, a bad one among them",
       true,
       false,
       false,
       {"$GPZDA,1*55\r\n$GPZDA,2*00\r\n", "junk\r\n$GPZDA,3*57\r\n"},
       false,
       Decoding::Nmea},
      {"frames cut at a byte, shown as they came",
       true,
       false,
       false,
       {"ab\xBC"
        "c\x01d",
        "e\xBC"},
       false,
       Decoding::Delimiter},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    bool TUserOptions::*const turned =
        row.coloursTurned ? &TUserOptions::DeviceColours : &TUserOptions::HexView;
    engine->Settings.PortName = "COM1";
    engine->SetDecoding(row.decoding, 0xBC);
    engine->UserOptions.AllPackets = row.allPackets;
    engine->UserOptions.HexView = false;
    engine->UserOptions.DeviceColours = false;

    // The view it is turned to, from the start.
    engine->UserOptions.*turned = !row.hexFirst;
    const Shown wanted = Run(row.packets, row.fromFile);
    engine->StopConnection();

    // The other view first, then turned.
    engine->UserOptions.*turned = row.hexFirst;
    const Shown before = Run(row.packets, row.fromFile);
    // Decoded lines read the same in both views: they must only come back as they were.
    if (row.decoding != Decoding::Nmea) {
      ASSERT_NE(before.received, wanted.received) << "the two views differ";
    }
    ASSERT_FALSE(before.received.empty());
    engine->SetOption(turned, !row.hexFirst);
    EXPECT_EQ(Panes().received, wanted.received);
    EXPECT_EQ(Panes().sent, wanted.sent);

    // And back.
    engine->SetOption(turned, row.hexFirst);
    EXPECT_EQ(Panes().received, before.received);
    EXPECT_EQ(Panes().sent, before.sent);
    engine->StopConnection();
  }
}

// What the pane let go of (the scrollback, a clear) is not brought back by a redraw.
TEST_F(PaneRedraw, WhatThePaneLetGoOfStaysGone) {
  engine->UserOptions.AllPackets = true;
  engine->UserOptions.Scrollback = 3;
  Start();
  for (const char* packet : {"one\r\n", "two\r\n", "three\r\n", "four"}) {
    pty.SendAndSettle(packet);
    Tick();
  }
  ASSERT_EQ(view.received.lines, (Lines{"three", "", "four"}));
  engine->SetOption(&TUserOptions::HexView, true);
  EXPECT_EQ(view.received.lines.size(), 2u) << "three and four, a hex line each";
  EXPECT_EQ(view.received.lines.back().substr(0, 11), "66 6F 75 72") << "four, in hex";
  engine->SetOption(&TUserOptions::HexView, false);
  EXPECT_EQ(view.received.lines.back(), "four");

  view.received.Clear();  // as the pane's Clear does
  pty.SendAndSettle("five");
  Tick();
  engine->SetOption(&TUserOptions::HexView, true);
  EXPECT_EQ(view.received.lines.size(), 1u) << "only what came after the clear";
}

}  // namespace
