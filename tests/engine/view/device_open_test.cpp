// A port on another machine opens on a thread of its own: Start returns to the event loop at
// once, the outcome is handed over through the scheduler, and a Stop or the engine's end
// meanwhile drops it. No window: the fake's posted tasks stand for the event loop.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/serial_servers.h"

namespace {

using testing_support::ComPortServer;
using testing_support::EngineTest;
using testing_support::FakeTelnetServer;

class EngineDeviceOpen : public EngineTest {
 protected:
  void UsePort(const std::string& name) {
    engine->Settings.PortName = name;
    engine->Settings.SettingsLine = "baud=9600 parity=N data=8 stop=1";
  }
  FakeTelnetServer server{ComPortServer()};
};

TEST_F(EngineDeviceOpen, StartReturnsAtOnceAndTheServersAnswerStartsTheConnectionFromTheLoop) {
  UsePort(server.Name());
  engine->StartConnection();
  EXPECT_TRUE(engine->Opening());
  EXPECT_EQ(view.action, "connecting to " + server.Name());
  EXPECT_EQ(view.state, "") << "not started before the server answered";
  EXPECT_TRUE(view.Enabled(Command::Stop)) << "Stop is there while it connects";
  EXPECT_FALSE(view.pollTimer);

  ASSERT_TRUE(view.RunPosted());
  EXPECT_FALSE(engine->Opening());
  EXPECT_EQ(view.state, "Started : " + server.Name() + " baud=9600 parity=N data=8 stop=1");
  EXPECT_TRUE(engine->ConnectionState.PortStream.IsOpen());
  EXPECT_TRUE(engine->ConnectionState.PortOpen);
  EXPECT_TRUE(view.pollTimer);
  EXPECT_EQ(view.linesFollowed, 1) << "the modem lines of the port just opened are looked at";
  EXPECT_EQ(engine->NetworkPortsUsed.front(), server.Name());
  engine->StopConnection();
  EXPECT_EQ(view.state, "Stopped");
}

TEST_F(EngineDeviceOpen, AnOpenGivenUpByStopNeitherReportsNorKeepsItsStream) {
  UsePort(server.Name());
  engine->StartConnection();
  engine->StopConnection();
  EXPECT_FALSE(engine->Opening());
  EXPECT_EQ(view.state, "Stopped");
  ASSERT_TRUE(view.RunPosted()) << "the given-up open still ends on the loop";
  EXPECT_EQ(view.state, "Stopped") << "nothing reported after the Stop";
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen());
  EXPECT_FALSE(view.pollTimer);
  EXPECT_TRUE(engine->NetworkPortsUsed.empty());
}

// Stop then Start at once: the first open's late ending must not take the second's place.
TEST_F(EngineDeviceOpen, AStartRightAfterAGivenUpOneGetsItsOwnOutcome) {
  FakeTelnetServer other{ComPortServer()};
  UsePort(server.Name());
  engine->StartConnection();
  engine->StopConnection();
  UsePort(other.Name());
  engine->StartConnection();
  ASSERT_TRUE(view.RunPosted());
  while (engine->Opening()) ASSERT_TRUE(view.RunPosted());
  EXPECT_EQ(view.state, "Started : " + other.Name() + " baud=9600 parity=N data=8 stop=1");
  EXPECT_EQ(engine->NetworkPortsUsed, (std::vector<std::string>{other.Name()}));
  engine->StopConnection();
}

TEST_F(EngineDeviceOpen, AnEngineEndedWhileItsPortConnectsLeavesAnEndingThatDoesNothing) {
  UsePort(server.Name());
  auto doomed = std::make_unique<Terminal>(view, view, options);
  doomed->Settings = engine->Settings;
  doomed->StartConnection();
  doomed.reset();  // waits for the open's thread
  ASSERT_TRUE(view.RunPosted());
  EXPECT_EQ(view.state, "") << "no report from an engine that is gone";
}

// A reconnect attempt on a port on another machine runs the same way: the timer ticks on while
// it connects, and one attempt runs at a time.
TEST_F(EngineDeviceOpen, AReconnectAttemptConnectsFromTheLoopOneAtATime) {
  UsePort("rfc2217://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()));
  engine->UserOptions.Reconnect = true;
  engine->StartConnection();
  ASSERT_TRUE(view.RunPosted());
  ASSERT_TRUE(engine->ConnectionState.WaitingForPort) << view.action;

  UsePort(server.Name());
  engine->ConnectionState.DevicePath = engine->DeviceOfPortName();
  tick += 1000;
  engine->ReconnectTick();
  ASSERT_TRUE(engine->Opening());
  tick += 1000;
  engine->ReconnectTick();  // still connecting: no second attempt
  ASSERT_TRUE(view.RunPosted());
  EXPECT_FALSE(engine->Opening());
  EXPECT_EQ(view.action, "Reconnected : " + server.Name());
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_TRUE(view.pollTimer);
  engine->StopConnection();
}

}  // namespace
