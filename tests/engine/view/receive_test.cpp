// Packets from a pseudo-terminal to the received pane and the capture file, against a fake view.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/panes.h"
#include "engine/settings.h"
#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::EngineTest;
using testing_support::ReadFileBytes;
using Lines = std::vector<std::string>;

class EngineReceive : public EngineTest {};

TEST_F(EngineReceive, APacketReachesThePaneAndTheCaptureFileAndThenThePortIsWatched) {
  Start();
  EXPECT_EQ(view.state, "Started : COM1 baud=115200 parity=N data=8 stop=1");
  pty.SendAndSettle("OK\r\n");
  Tick();
  EXPECT_EQ(view.received.lines, (Lines{"OK", ""}));
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "OK\r\n");
  EXPECT_GE(view.received.repaints, 1) << "shown at once";
  EXPECT_EQ(view.watchedPort, engine->ConnectionState.PortStream.Handle())
      << "an idle port is waited on, not polled";
  EXPECT_FALSE(view.pollTimer);
  EXPECT_GE(view.pumps, 4) << "the window's messages run after every read";
}

// A pump with no look due would handle nothing: the passes between go on without one, and the
// last pass still pumps, leaving the timer on and the watch off before the idle port is watched.
TEST_F(EngineReceive, WithNoLookDueOnlyTheLastPassPumps) {
  Start();
  pty.SendAndSettle("abc");
  view.messagesDue = false;
  bool stopped = false;
  view.pendingMessages.push_back([&] {
    stopped = true;
    EXPECT_FALSE(view.pollTimer) << "no tick starts inside a tick";
    EXPECT_EQ(view.watchedPort, nullptr);
    EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "abc") << "the pump came after the last read";
  });
  view.watchedPort = engine->ConnectionState.PortStream.Handle();  // woken by the port
  view.pumps = 0;
  Tick();
  EXPECT_EQ(view.pumps, 1);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(view.received.lines, (Lines{"abc"}));
  EXPECT_EQ(view.watchedPort, engine->ConnectionState.PortStream.Handle());
  EXPECT_FALSE(view.pollTimer);

  view.messagesDue = true;
  pty.SendAndSettle("de");
  Tick();
  EXPECT_EQ(view.pumps, 4) << "a look due after every read: a pump after each of them";
}

// The window's messages run after every read: a Stop clicked then flushes what was read and ends
// the tick; what the device still holds stays unread.
TEST_F(EngineReceive, AStopClickedDuringATickFlushesWhatWasReadAndEndsTheTick) {
  Start();
  pty.SendAndSettle("partial");
  view.pendingMessages.push_back([this] { engine->StopConnection(); });
  Tick();
  EXPECT_FALSE(engine->ConnectionState.Running);
  EXPECT_EQ(view.state, "Stopped");
  EXPECT_FALSE(view.pollTimer) << "no tick after Stop";
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "p");
  EXPECT_EQ(view.received.lines, (Lines{"p"}));
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen());
}

TEST_F(EngineReceive, PastTheTextStageThePaneCountsAndItsTipSaysWhy) {
  Start();
  engine->ConnectionState.TotalReceived = 20000;
  pty.SendAndSettle("abcd");
  Tick();
  EXPECT_EQ(view.received.lines, (Lines{"20004"}));
  EXPECT_EQ(view.received.hint, kCountLinesHint);
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "abcd") << "the capture keeps every byte";
}

TEST_F(EngineReceive, EveryPacketShownKeepsTheNewestLinesOfTheViewOnly) {
  engine->UserOptions.AllPackets = true;
  engine->UserOptions.Scrollback = 1000;
  Start();
  std::string burst;
  for (int i = 0; i < 1500; ++i) burst += std::to_string(i) + "\n";
  engine->AppendToPane(burst, Pane::Received);
  ASSERT_EQ(view.received.lines.size(), 1000u) << "one append adds its newest 1000 lines";
  EXPECT_EQ(view.received.lines.front(), "501");
  EXPECT_EQ(view.received.lines.back(), "");
  engine->AppendToPane("y", Pane::Received);
  EXPECT_EQ(view.received.lines.size(), 1000u) << "the scrollback holds, line by line";
  EXPECT_EQ(view.received.lines.front(), "502");
  EXPECT_EQ(view.received.lines.back(), "y");
}

// With every packet shown, a packet too long to wait for its end reaches the pane in pieces,
// each continuing its line; a CR LF cut between two pieces stays one break.
TEST_F(EngineReceive, ALongPacketReachesThePaneInPiecesThatContinueItsLine) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string packet(kPiece - 1, 'a');
  packet += "\r\nb";
  packet += std::string(kPiece, 'c');
  testing_support::WriteFileBytes("packet.bin", packet);
  engine->Settings.PortName = "packet.bin";
  engine->Settings.ReadTimeoutMs = 10'000'000;
  engine->UserOptions.AllPackets = true;
  Start();
  tickStep = 1;
  Tick();
  ASSERT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), packet);
  EXPECT_EQ(view.received.lines,
            (Lines{std::string(kPiece - 1, 'a'), "b" + std::string(kPiece, 'c')}));
}

}  // namespace
