// Macros, break and the modem lines, the text log and the network ports used, against a fake
// view: the rooms that were tested only through the real window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/line_control.h"
#include "engine/network_ports.h"
#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::EngineTest;
using testing_support::ReadFileBytes;
using Lines = std::vector<std::string>;

class EngineRooms : public EngineTest {};

// A macro goes out as its bytes alone; one with a repeat goes again once its interval passed by
// the tick, until pressed again; a macro that cannot be read tells where and sends nothing.
TEST_F(EngineRooms, MacrosSendTheirBytesRepeatOnTheirIntervalAndTellWhatCannotBeRead) {
  ASSERT_TRUE(engine->SetMacros({{"hi", "hi\\r", 0}, {"ping", "P", 100}, {"bad", "\\q", 0}}));
  Start();
  engine->PressMacro(0);
  EXPECT_EQ(pty.Receive(3), "hi\r");
  EXPECT_EQ(view.action, "Line sent");
  EXPECT_EQ(view.sent.lines, (Lines{"hi\\r"})) << "echoed as written";
  EXPECT_FALSE(engine->RepeatingMacro());

  engine->PressMacro(1);
  EXPECT_EQ(pty.Receive(1), "P");
  EXPECT_EQ(engine->RepeatingMacro(), 1u);
  tick += 50;
  engine->MacroTick();
  EXPECT_EQ(pty.ReceiveWaiting(), "") << "not before its interval";
  tick += 50;
  engine->MacroTick();
  EXPECT_EQ(pty.Receive(1), "P");
  engine->PressMacro(1);  // pressed again: it stops
  EXPECT_FALSE(engine->RepeatingMacro());
  tick += 500;
  engine->MacroTick();
  EXPECT_EQ(pty.ReceiveWaiting(), "");

  engine->PressMacro(2);
  EXPECT_EQ(view.action.rfind("escape error at 1 in macro bad: ", 0), 0u) << view.action;
  EXPECT_EQ(pty.ReceiveWaiting(), "");
  engine->PressMacro(7);  // no such macro
  EXPECT_EQ(pty.ReceiveWaiting(), "");
}

// A pseudo-terminal has no modem lines and sends no break: the window says so, and a call
// refused anyway is told with its code, never swallowed; without a connection nothing is tried.
TEST_F(EngineRooms, APortWithoutModemLinesSaysSoAndARefusedCallIsTold) {
  EXPECT_FALSE(engine->SendBreak()) << "not running";
  EXPECT_EQ(view.action, "");
  Start();
  engine->LineTick();
  EXPECT_EQ(engine->InputLinesText(), "no modem lines");
  EXPECT_FALSE(engine->SendBreak());
  EXPECT_EQ(view.action.rfind("break error 50", 0), 0u) << view.action;
  EXPECT_FALSE(engine->SetDtr(false));
  EXPECT_EQ(view.action.rfind("DTR error 50", 0), 0u) << view.action;
  EXPECT_FALSE(engine->LineTickNeeded()) << "nothing to follow on such a port";
  engine->StopConnection();
  engine->LineTick();
  EXPECT_EQ(engine->InputLinesText(), "") << "no port, nothing shown";
}

// The text log takes each packet's lines and each sent line with its stamp; a packet of several
// lines gives a log line for each.
TEST_F(EngineRooms, TheTextLogHoldsPacketsAndSentLinesWithTheirTime) {
  const std::string log = folder / "view.log";
  engine->UserOptions.TextLog = log;
  tick = 1000;
  Start();
  tick = 1020;
  pty.SendAndSettle("OK\r\n");
  Tick();
  tick = 1100;
  view.edit = "AT";
  engine->SendLine();
  tick = 1500;
  pty.SendAndSettle("a\r\nb");
  Tick();
  EXPECT_EQ(ReadFileBytes(log),
            "12:04:31.207 +20 ms RX OK\n"
            "12:04:31.207 +80 ms TX AT\n"
            "12:04:31.207 +480 ms RX a\n"
            "12:04:31.207 +480 ms RX b\n");
  engine->CloseTextLog();
}

// Ports on other machines started on are kept newest first, once each, ten at most; any other
// name is not one of them.
TEST_F(EngineRooms, TheNetworkPortsUsedAreKeptNewestFirstOnceEachAndTenAtMost) {
  EXPECT_TRUE(engine->RememberNetworkPort("COM3"));
  EXPECT_TRUE(engine->NetworkPortsUsed.empty());
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(engine->RememberNetworkPort("tcp://127.0.0.1:" + std::to_string(4000 + i)));
  }
  ASSERT_TRUE(engine->RememberNetworkPort("tcp://127.0.0.1:4005"));
  ASSERT_EQ(engine->NetworkPortsUsed.size(), kNetworkPortsKept);
  EXPECT_EQ(engine->NetworkPortsUsed.front(), "tcp://127.0.0.1:4005");
  EXPECT_EQ(engine->NetworkPortsUsed[1], "tcp://127.0.0.1:4011");
  EXPECT_EQ(options.lists["NetworkPorts"], engine->NetworkPortsUsed) << "stored as kept";
  engine->Reset();
  engine->LoadNetworkPorts();
  EXPECT_EQ(engine->NetworkPortsUsed.front(), "tcp://127.0.0.1:4005") << "read back";
}

}  // namespace
