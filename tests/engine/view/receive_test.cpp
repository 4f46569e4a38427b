// Packets from a pseudo-terminal to the received pane and the capture file, against a fake view.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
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
  EXPECT_EQ(view.pumps, 0) << "a tick never runs the window's messages";
}

// A line that never falls silent: a tick reads its share and hands the rest to the next one, at
// the loop's next turn, so the window's messages come between; the packet goes on across ticks.
TEST_F(EngineReceive, ATickThatReadItsShareLeavesTheRestToTheNextAndThePacketGoesOn) {
  std::string stream;
  for (int i = 0; stream.size() < 600 * 1024; ++i) stream += std::to_string(i) + ",";
  testing_support::WriteFileBytes("stream.bin", stream);
  engine->Settings.PortName = "stream.bin";
  engine->Settings.ReadTimeoutMs = 10'000'000;
  Start();
  Tick();
  EXPECT_EQ(view.pollsSoon, 1) << "the next tick at the loop's next turn";
  EXPECT_EQ(view.watchedPort, nullptr);
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT").size(), 256u * 1024) << "whole pieces so far";
  EXPECT_TRUE(engine->ConnectionState.PacketPending());
  for (int ticks = 0; ticks < 10 && engine->ConnectionState.TotalReceived < stream.size();) {
    Tick();
    ++ticks;
  }
  Tick();  // the read that finds nothing ends the packet
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), stream);
  EXPECT_FALSE(engine->ConnectionState.PacketPending());
  EXPECT_EQ(view.pumps, 0);
}

// A consumer of the received bytes: takes them until the device says "OK", then gives them back.
class UntilOk final : public ReceivedBytesWatcher {
 public:
  explicit UntilOk(Terminal& terminal) : terminal_(terminal) { terminal_.TakeReceived(*this); }
  void Received(std::string_view bytes, std::uint32_t) override {
    seen += bytes;
    if (seen.find("OK") != std::string::npos) terminal_.GiveBackReceived(*this);
  }
  std::string seen;

 private:
  Terminal& terminal_;
};

// Every block passes one tap: a watcher sees it all; a consumer that took the bytes has them
// instead of the panes, and the capture file still gets every byte.
TEST_F(EngineReceive, AConsumerTakesTheBytesForAWhileAndTheCaptureKeepsThemAll) {
  struct Everything final : ReceivedBytesWatcher {
    void Received(std::string_view bytes, std::uint32_t) override { seen += bytes; }
    std::string seen;
  } watcher;
  engine->WatchReceived(watcher);
  Start();
  pty.SendAndSettle("before\r\n");
  Tick();
  UntilOk consumer(*engine);
  Tick();
  pty.SendAndSettle("ab");
  Tick();
  pty.SendAndSettle("cOK");
  Tick();
  EXPECT_EQ(consumer.seen, "abcOK") << "given back at OK";
  pty.SendAndSettle("after\r\n");
  Tick();
  EXPECT_EQ(view.received.lines, (Lines{"before", "", "after", ""})) << "the taken bytes not shown";
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "before\r\nabcOKafter\r\n");
  EXPECT_EQ(watcher.seen, "before\r\nabcOKafter\r\n");
  engine->StopWatchingReceived(watcher);
}

// A watcher that ends another's watch from inside a block: the other is not asked any more, not
// even for that block.
TEST_F(EngineReceive, AWatchEndedFromInsideABlockIsNotAskedAgain) {
  struct Counting final : ReceivedBytesWatcher {
    void Received(std::string_view, std::uint32_t) override { ++blocks; }
    int blocks = 0;
  } second;
  struct Ending final : ReceivedBytesWatcher {
    Ending(Terminal& terminal, ReceivedBytesWatcher& other) : terminal_(terminal), other_(other) {}
    void Received(std::string_view, std::uint32_t) override {
      terminal_.StopWatchingReceived(other_);
    }
    Terminal& terminal_;
    ReceivedBytesWatcher& other_;
  } first(*engine, second);
  engine->WatchReceived(first);
  engine->WatchReceived(second);
  Start();
  pty.SendAndSettle("x");
  Tick();
  EXPECT_EQ(second.blocks, 0);
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "x") << "the bytes went on as ever";
  engine->StopWatchingReceived(first);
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
