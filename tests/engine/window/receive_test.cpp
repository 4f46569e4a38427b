// The receive loop on a pseudo-terminal, with an injected tick source.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/panes.h"
#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/forms/port_watch.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/pane_text.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/received_action.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::CapturingWindowTest;
using testing_support::PathExists;
using testing_support::ReadFileBytes;
using Lines = std::vector<std::string>;

class ReceiveTest : public CapturingWindowTest {};

TEST_F(ReceiveTest, TypicalPacketOkCrLf) {
  Start();
  pty.SendAndSettle("OK\r\n");
  Tick();
  EXPECT_EQ(Received(), (Lines{"OK", ""}));
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "OK\r\n");
  EXPECT_EQ(engine->ConnectionState.TotalReceived, 4u);
  EXPECT_TRUE(engine->ConnectionState.PendingPacket.empty());
  EXPECT_EQ(engine->ConnectionState.LastError, 0);
}

TEST_F(ReceiveTest, EveryByteIsShownAndCapturedUnchanged) {
  Start();
  const std::string bytes("AB\r\nCD\0E\xFF", 9);
  pty.SendAndSettle(bytes);
  Tick();
  EXPECT_EQ(Received(), (Lines{"AB", "CD\u2039NUL\u203AE\u2039xFF\u203A"}));
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), bytes);
}

// Painting a pane takes long next to a write: a burst must reach the capture file without
// waiting for the window to paint it.
TEST_F(ReceiveTest, TheCaptureFileHoldsAPacketBeforeThePanePaintsIt) {
  class PaintWatch : public QObject {
   public:
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) captured.push_back(ReadFileBytes("IO/RECEIVED.DAT"));
      return false;
    }
    std::vector<std::string> captured;  // the capture file as each paint found it
  } watch;
  Form1->Show();
  Start();
  QCoreApplication::processEvents();
  for (QWidget* part : Form1->Memo1->Widget()->findChildren<QWidget*>()) {
    part->installEventFilter(&watch);
  }
  pty.SendAndSettle("OK\r\n");
  Tick();
  ASSERT_FALSE(watch.captured.empty()) << "the pane was not painted at once";
  EXPECT_EQ(watch.captured.front(), "OK\r\n");
}

TEST_F(ReceiveTest, PacketsAreCutByAge) {
  const struct {
    const char* what;
    std::uint32_t timeout, firstTick, step;
    Lines packets;
  } cases[] = {
      {"timeout 0: a later tick ends the packet", 0, 1000, 1, {"ab", "cd", "e"}},
      {"timeout 0, same tick: one packet", 0, 1000, 0, {"abcde"}},
      {"largest timeout: only silence ends it", 4294967295u, 0, 100000000, {"abcde"}},
      {"tick passing 4294967295 to 0 mid-packet", 2, 4294967294u, 1, {"abcd", "e"}},
      {"age must exceed the timeout", 3, 10, 1, {"abcde"}},
  };
  // An ordinary file as the port is read a byte per read, each at its own reading of the tick.
  testing_support::WriteFileBytes("bytes.bin", "abcde");
  engine->Settings.PortName = "bytes.bin";
  for (const auto& c : cases) {
    engine->Settings.ReadTimeoutMs = c.timeout;
    Start();
    tick = c.firstTick;
    tickStep = c.step;
    Tick();
    EXPECT_EQ(Received(), c.packets) << c.what;
    EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "abcde") << c.what;
    engine->StopConnection();
    tickStep = 0;
  }
}

// A long packet goes to the capture file in pieces as it grows, so that neither its memory nor
// its write grows with the line rate. Where packets are cut stays the same either way. An
// ordinary file as the port gives a long packet that no timing can cut short.
// With every packet shown the pieces reach the pane too, continuing the packet's line, so the
// pane ends as the whole packets would leave it.
TEST_F(ReceiveTest, ALongPacketIsCapturedAsItGrowsAndCutWhereItWasBefore) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string line(150'000, '\0');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>(i * 7 + i / 251);
  testing_support::WriteFileBytes("line.bin", line);
  engine->Settings.PortName = "line.bin";
  // One reading of the tick per byte: the first packet is cut after 131072 bytes, two whole
  // pieces, so nothing of it is left for its end.
  engine->Settings.ReadTimeoutMs = 131'070;
  struct Seen {
    std::vector<std::uint32_t> packetStarts;  // TotalReceived when each packet was first seen
    std::size_t mostHeld = 0;                 // the most PendingPacket held
    std::int64_t capturedInFirstPacket = 0;   // the capture file's size while it was pending
    std::size_t linesInFirstPacket = 0;       // the pane's lines while it was pending
    Lines pane;
  };
  const auto run = [&](bool everyPacketShown) {
    engine->UserOptions.AllPackets = everyPacketShown;
    Start();
    tick = 0;
    tickStep = 1;
    Seen seen;
    std::uint32_t lastStart = 1;
    // Looks after every read, each of one byte here.
    struct Sample final : ReceivedBytesWatcher {
      std::function<void()> look;
      void Received(std::string_view, std::uint32_t) override { look(); }
    } sample;
    sample.look = [&] {
      const TConnectionState& c = engine->ConnectionState;
      if (!c.PacketPending()) return;
      if (c.PendingStart != lastStart) seen.packetStarts.push_back(c.TotalReceived);
      lastStart = c.PendingStart;
      seen.mostHeld = std::max(seen.mostHeld, c.PendingPacket.size());
      struct stat info {};
      if (seen.packetStarts.size() == 1 && stat("IO/RECEIVED.DAT", &info) == 0) {
        seen.capturedInFirstPacket = info.st_size;
        seen.linesInFirstPacket = static_cast<std::size_t>(Form1->Memo1->Lines().Count());
      }
    };
    engine->WatchReceived(sample);
    Tick();
    engine->StopWatchingReceived(sample);
    tickStep = 0;
    EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), line) << everyPacketShown;
    EXPECT_FALSE(engine->ConnectionState.PacketPending()) << everyPacketShown;
    seen.pane = Received();
    engine->StopConnection();
    return seen;
  };
  const Seen shown = run(true);
  const Seen notShown = run(false);
  EXPECT_EQ(shown.packetStarts, (std::vector<std::uint32_t>{1, 131'073}));
  EXPECT_EQ(notShown.packetStarts, shown.packetStarts);
  for (const Seen& seen : {shown, notShown}) {
    EXPECT_LE(seen.mostHeld, kPiece);
    EXPECT_GE(seen.capturedInFirstPacket, static_cast<std::int64_t>(kPiece));
  }
  EXPECT_GT(shown.linesInFirstPacket, 0u) << "the pane shows a packet as it grows";
  Lines whole = rtl::PaneLines(std::string_view(line).substr(0, 131'072));
  const Lines second = rtl::PaneLines(std::string_view(line).substr(131'072));
  whole.insert(whole.end(), second.begin(), second.end());
  EXPECT_EQ(shown.pane, whole);
  EXPECT_EQ(notShown.pane, (Lines{"131072", "150000"})) << "a count line at each end, as before";
}

TEST_F(ReceiveTest, PaneStagesFollowTheReceivedCount) {
  Start();
  engine->ConnectionState.TotalReceived = 3999;
  pty.SendAndSettle("x");
  Tick();
  EXPECT_EQ(engine->ConnectionState.TotalReceived, 4000u);
  EXPECT_TRUE(Received().empty()) << "the count is 4000 before the flush";
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "x") << "the capture takes every packet";

  engine->ConnectionState.TotalReceived = 10000;
  engine->AppendToPane("y", Pane::Received);
  EXPECT_TRUE(Received().empty());
  EXPECT_FALSE(engine->ConnectionState.CountMode);
  engine->ConnectionState.TotalReceived = 10001;
  engine->AppendToPane("y", Pane::Received);
  EXPECT_EQ(Received(), (Lines{"10001"}));
  EXPECT_EQ(engine->ConnectionState.LastCountShown, 10001u);
  EXPECT_TRUE(engine->ConnectionState.CountMode);
}

TEST_F(ReceiveTest, ByteCountIsReportedUpToAThousandAfterACountLine) {
  engine->Settings.ReadTimeoutMs = 4294967295u;
  Start();
  engine->ConnectionState.CountMode = true;
  engine->ConnectionState.LastCountShown = 20000;
  engine->ConnectionState.TotalReceived = 20998;
  pty.SendAndSettle("ab");
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "recv bytes 21000");
  pty.SendAndSettle("c");
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "recv bytes 21000") << "21001 is past the thousand";
}

TEST_F(ReceiveTest, PaneWithMoreThan1000LinesLosesItsOldest250First) {
  Start();
  for (int i = 0; i < 1000; ++i) Form1->Memo1->Lines().Add(std::to_string(i));
  engine->AppendToPane("a", Pane::Received);
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 1001) << "exactly 1000 lines are not trimmed";
  engine->AppendToPane("b", Pane::Received);
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 752);
  EXPECT_EQ(Form1->Memo1->Lines()[0], "250");
  EXPECT_EQ(Form1->Memo1->Lines()[751], "b");
}

TEST_F(ReceiveTest, ReceivedCountWrapsAndTextsShowAgain) {
  Start();
  engine->ConnectionState.TotalReceived = 4294967295u;
  pty.SendAndSettle("z");
  Tick();
  EXPECT_EQ(engine->ConnectionState.TotalReceived, 0u);
  EXPECT_EQ(Received(), (Lines{"z"}));
}

TEST_F(ReceiveTest, CaptureFileDeletedMeanwhileIsCreatedAnew) {
  Start();
  pty.SendAndSettle("one");
  Tick();
  ASSERT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "one");
  ASSERT_EQ(unlink("IO/RECEIVED.DAT"), 0);
  pty.SendAndSettle("two");
  Tick();
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "two");
}

TEST_F(ReceiveTest, CaptureFailuresAreReportedAndTheNextFlushTriesAgain) {
  Start();
  ASSERT_EQ(rmdir("IO"), 0);
  pty.SendAndSettle("lost");
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "disk error 3");
  EXPECT_EQ(Received(), (Lines{"lost"})) << "the pane still shows the packet";
  mkdir("IO", 0777);
  pty.SendAndSettle("kept");
  Tick();
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "kept");
  EXPECT_EQ(engine->ConnectionState.LastError, 0);

  ASSERT_EQ(unlink("IO/RECEIVED.DAT"), 0);
  mkdir("IO/RECEIVED.DAT", 0777);  // the capture file replaced by a folder
  pty.SendAndSettle("x");
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "disk error 5");
}

TEST_F(ReceiveTest, CaptureFileThatCannotBeOpenedIsToldByTheOpensOwnCode) {
  const struct {
    const char* what;
    bool holdIt;  // another program holds it without sharing; otherwise it is made read-only
    const char* action;
  } cases[] = {
      {"held by another program without sharing", true, "disk error 32"},
      {"read-only", false, "disk error 5"},
  };
  for (const auto& c : cases) {
    Start();
    pty.SendAndSettle("first");
    Tick();
    rtl::BlockFile holder;
    if (c.holdIt) {
      ASSERT_EQ(holder.OpenExisting("IO/RECEIVED.DAT", rtl::FileAccess::ReadWrite, rtl::kShareNone),
                0);
    } else {
      chmod("IO/RECEIVED.DAT", 0444);
    }
    pty.SendAndSettle("second");
    Tick();
    EXPECT_EQ(Form1->Label2->Caption(), c.action) << c.what;
    EXPECT_EQ(engine->ConnectionState.LastError, std::stoi(std::string(c.action).substr(11)))
        << c.what;
    EXPECT_EQ(Received(), (Lines{"first", "second"})) << c.what;
    holder.Close();
    EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "first") << c.what;
    engine->StopConnection();
    chmod("IO/RECEIVED.DAT", 0644);
  }
}

TEST_F(ReceiveTest, CaptureOffNeverTouchesTheFile) {
  engine->Settings.WriteAllReceived = false;
  Start();
  pty.SendAndSettle("data");
  Tick();
  EXPECT_EQ(Received(), (Lines{"data"}));
  EXPECT_FALSE(PathExists("IO/RECEIVED.DAT"));
}

TEST_F(ReceiveTest, TickWithoutAnOpenStreamFlushesWhatIsPendingAndEndsSilently) {
  engine->ConnectionState.PendingPacket = "left";
  engine->ConnectionState.TotalReceived = 4;
  engine->Settings.WriteAllReceived = false;
  Form1->Label2->SetCaption("before");
  Tick();
  EXPECT_EQ(Received(), (Lines{"left"}));
  EXPECT_EQ(engine->ConnectionState.LastError, 0);
  EXPECT_EQ(Form1->Label2->Caption(), "before") << "a 103 read is not reported";
}

TEST_F(ReceiveTest, StopDuringABurstKeepsWhatWasReceivedAndTheTimerOff) {
  Start();
  pty.SendAndSettle("abcdef");
  // Stop is clicked by what the bytes set off, inside the tick that read them.
  testing_support::OnFirstBytes stop(*engine, [] { Form1->Button2->Click(); });
  Tick();
  EXPECT_FALSE(engine->ConnectionState.Running);
  EXPECT_FALSE(Form1->Timer1->Enabled()) << "after Stop the poll timer stays off";
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  const std::string captured = ReadFileBytes("IO/RECEIVED.DAT");
  EXPECT_FALSE(captured.empty());
  EXPECT_EQ(captured, std::string("abcdef").substr(0, captured.size()));
  EXPECT_EQ(Received(), (Lines{captured})) << "the pending packet went to the pane at Stop";
  EXPECT_TRUE(engine->ConnectionState.PendingPacket.empty());
}

TEST_F(ReceiveTest, HangUpIsReportedOncePerTickAndNothingReceivedIsLost) {
  engine->UserOptions.Reconnect = false;
  Start();
  pty.SendAndSettle("abc");
  testing_support::OnFirstBytes hangUp(*engine, [this] { pty.HangUp(); });
  Tick();  // reads a, b, c; the read after them fails: the tick ends with the packet pending
  EXPECT_EQ(engine->ConnectionState.PendingPacket, "abc");
  Tick();  // the first read fails: told, and the pending packet is flushed
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167");
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "abc");
  EXPECT_EQ(Received(), (Lines{"abc"}));
  Form1->Label2->SetCaption("");
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167") << "and again at every tick";
  engine->StopConnection();
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
}

TEST_F(ReceiveTest, FailureAfterAByteIsReportedOnceThePacketIsTooOld) {
  engine->Settings.ReadTimeoutMs = 10;
  Start();
  pty.SendAndSettle("a");
  tickStep = 100;
  testing_support::OnFirstBytes hangUp(*engine, [this] { pty.HangUp(); });
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167");
  EXPECT_EQ(engine->ConnectionState.PendingPacket, "a")
      << "a packet is never flushed by that branch";
}

// The event loop takes one look at what is ready now, as it would between two messages.
void OneTurn() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

class IdleWaitTest : public ReceiveTest {
 protected:
  // Started, and one tick that finds the port empty: the loop now waits on the port.
  void StartIdle() {
    Start();
    Tick();
    ASSERT_TRUE(Idle());
  }
  bool Idle() { return Form1->PortWatch1->Watching() && !Form1->Timer1->Enabled(); }
};

TEST_F(IdleWaitTest, AnEmptyPortSleepsAndAByteAfterALongIdleIsReadInTheTickItStarts) {
  StartIdle();
  for (int i = 0; i < 3; ++i) OneTurn();
  EXPECT_TRUE(Idle()) << "no byte, no tick";
  tick += 3600000;  // an hour later
  pty.SendAndSettle("late\r\n");
  OneTurn();
  EXPECT_EQ(Received(), (Lines{"late", ""})) << "read and flushed in the tick the byte started";
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "late\r\n");
  EXPECT_EQ(engine->ConnectionState.PendingStart, 3601000u)
      << "its first byte was read at the wake-up";
  EXPECT_TRUE(Idle()) << "and the port is waited on again";

  pty.SendAndSettle("next");
  OneTurn();
  EXPECT_EQ(Received(), (Lines{"late", "", "next"})) << "silence between them: two packets";
  EXPECT_EQ(engine->ConnectionState.TotalReceived, 10u);
}

TEST_F(IdleWaitTest, AHangUpWhileIdleIsToldOnTheNextTickAndTheTimerTicksOn) {
  engine->UserOptions.Reconnect = false;
  StartIdle();
  pty.HangUp();
  OneTurn();
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167");
  EXPECT_TRUE(Form1->Timer1->Enabled()) << "a failing port is told every tick, not waited on";
  EXPECT_FALSE(Form1->PortWatch1->Watching());
  Form1->Label2->SetCaption("");
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167");
  EXPECT_TRUE(Form1->Timer1->Enabled());
}

TEST_F(IdleWaitTest, AHangUpWhileIdleWithReconnectOnWaitsForThePortNotOnIt) {
  StartIdle();
  pty.HangUp();
  OneTurn();
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167; waiting for COM1");
  EXPECT_FALSE(Form1->PortWatch1->Watching()) << "the closed port is never watched";
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_TRUE(Form1->Timer2->Enabled());
}

TEST_F(IdleWaitTest, StopWhileIdleLeavesNothingWatchingThePort) {
  StartIdle();
  Form1->Button2->Click();
  EXPECT_FALSE(Form1->PortWatch1->Watching());
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen());
  pty.SendAndSettle("after");
  OneTurn();
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
}

TEST_F(IdleWaitTest, WithAPacketPendingOrAPortThatCannotBeWaitedOnTheTimerTicksOn) {
  // A read that fails after a byte ends the tick with the packet still pending.
  Start();
  pty.SendAndSettle("abc");
  testing_support::OnFirstBytes hangUp(*engine, [this] { pty.HangUp(); });
  Tick();
  ASSERT_EQ(engine->ConnectionState.PendingPacket, "abc");
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_FALSE(Form1->PortWatch1->Watching());
  engine->StopConnection();

  // No port, and no waiting for it: every read gives 103.
  engine->Settings.PortName = "COM7";
  engine->UserOptions.Reconnect = false;
  Start();
  Tick();
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_FALSE(Form1->PortWatch1->Watching());
  engine->StopConnection();

  // An ordinary file always reads at once: waiting on it could never sleep.
  testing_support::WriteFileBytes("PLAIN", "");
  engine->Settings.PortName = "PLAIN";
  Start();
  Tick();
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_FALSE(Form1->PortWatch1->Watching());
  engine->StopConnection();
}

TEST_F(IdleWaitTest, AWakeUpThatFindsNothingGoesBackToTheTimerForARound) {
  StartIdle();
  Form1->PortWatch1->Stop();
  engine->PortReadable();  // as if the port had signalled without a byte
  EXPECT_TRUE(Form1->Timer1->Enabled()) << "a device that signals emptily cannot spin the loop";
  EXPECT_FALSE(Form1->PortWatch1->Watching());
  Tick();
  EXPECT_TRUE(Idle()) << "the timer's own tick that finds nothing waits on the port again";
}

}  // namespace
