// A port on another machine in the window, as the user meets it: served by Debian's ser2net on
// the loopback address (its device a socat pseudo-terminal pair), started, read, written,
// captured, lost and reconnected exactly as a local adapter; and a Start that never hangs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <string>
#include <vector>

#include "engine/line_control.h"
#include "engine/network_ports.h"
#include "engine/reconnect.h"
#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/win32/posix_seams.h"
#include "platform/win32/telnet_codec.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/serial_servers.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::FakeTelnetServer;
using testing_support::MainWindowTest;
using testing_support::ReadFileBytes;
using testing_support::Ser2netServer;

class NetworkPortWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    CreateMainWindow();
    engine->Settings.WriteAllReceived = true;
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    win32posix::SetNetworkTimeouts(5000, 2000);
  }
  void UsePort(const std::string& name, const std::string& line) {
    engine->Settings.PortName = name;
    engine->Settings.SettingsLine = line;
  }
  std::string Capture() const {
    return testing_support::PathExists("IO/RECEIVED.DAT") ? ReadFileBytes("IO/RECEIVED.DAT") : "";
  }
  // Runs poll ticks until `done` holds; the bytes cross a server and a pseudo-terminal pair, so
  // they are looked for up to 5000 times, 1 ms apart.
  template <typename Done>
  bool TickUntil(Done done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      Tick();
      usleep(1000);
    }
    return done();
  }
  // Start, and its open of the port on another machine ended.
  void StartAndConnect() {
    engine->StartConnection();
    ASSERT_TRUE(FinishOpen());
  }
  void ReconnectTimerTick() {
    tick += 500;
    Form1->Timer2Timer(Form1->Timer2);
    ASSERT_TRUE(FinishOpen());
  }
  Ser2netServer server{folder / "server"};
};

TEST_F(NetworkPortWindowTest, ServedPortIsStartedReadWrittenLostAndReconnectedLikeALocalOne) {
  const std::string name = server.Rfc2217Name();
  UsePort(name, "baud=57600 parity=N data=8 stop=1");
  StartAndConnect();
  Form1->Timer1->SetEnabled(false);
  EXPECT_EQ(Form1->Label1->Caption(), "Started : " + name + " baud=57600 parity=N data=8 stop=1");
  EXPECT_EQ(Form1->Label2->Caption().rfind("Read Timeout= ", 0), 0u) << "no error told";
  EXPECT_EQ(server.DeviceSpeed(), static_cast<speed_t>(B57600));

  Form1->Edit1->SetText("hello");
  engine->SendLine();
  EXPECT_EQ(server.Receive(5), "hello");

  server.Send("before\r\n");
  ASSERT_TRUE(TickUntil([&] { return Capture() == "before\r\n"; })) << Capture();

  server.Stop();
  const std::string waiting = "recv error 64; waiting for " + name;
  ASSERT_TRUE(TickUntil([&] { return Form1->Label2->Caption() == waiting; }))
      << Form1->Label2->Caption();
  ReconnectTimerTick();
  EXPECT_EQ(Form1->Label2->Caption(), waiting) << "refused while the server is down: still waiting";

  server.Start();
  ReconnectTimerTick();
  EXPECT_EQ(Form1->Label2->Caption(), "Reconnected : " + name);
  EXPECT_EQ(server.DeviceSpeed(), static_cast<speed_t>(B57600)) << "the settings were sent again";
  Form1->Timer1->SetEnabled(false);
  server.Send("after\r\n");
  ASSERT_TRUE(TickUntil([&] { return Capture().size() >= 15; }));
  EXPECT_EQ(Capture(), "before\r\nafter\r\n") << "appended, every byte once";
  engine->StopConnection();
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
}

TEST_F(NetworkPortWindowTest, RawTcpSendsNoSettingsAndTellsNoSettingsError) {
  UsePort(server.TcpName(), "baud=57600 parity=N data=8 stop=1");
  StartAndConnect();
  Form1->Timer1->SetEnabled(false);
  EXPECT_EQ(Form1->Label2->Caption().rfind("Read Timeout= ", 0), 0u) << Form1->Label2->Caption();
  EXPECT_EQ(Form1->Label1->Caption(),
            "Started : " + server.TcpName() + " (raw TCP, no line settings)")
      << "no baud rate that never applied";
  server.Send("raw\xff");
  ASSERT_TRUE(TickUntil([&] { return Capture() == "raw\xff"; })) << Capture();
  engine->StopConnection();
}

TEST_F(NetworkPortWindowTest, APortStartedOnIsRememberedNewestFirstOnceAndAFailedOneIsNot) {
  engine->NetworkPortsUsed = {server.TcpName(), "rfc2217://lab-rack-3:2001"};
  for (const std::string& name : {server.Rfc2217Name(), server.TcpName()}) {
    UsePort(name, "baud=9600");
    StartAndConnect();
    engine->StopConnection();
  }
  UsePort("rfc2217://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()), "");
  StartAndConnect();
  engine->StopConnection();
  UsePort("COM1", "baud=9600");
  StartAndConnect();
  engine->StopConnection();
  const std::vector<std::string> expected{server.TcpName(), server.Rfc2217Name(),
                                          "rfc2217://lab-rack-3:2001"};
  EXPECT_EQ(engine->NetworkPortsUsed, expected) << "a local port is no network port";
  engine->LoadUserOptions();
  EXPECT_EQ(engine->NetworkPortsUsed, expected) << "kept in the options file";
}

TEST_F(NetworkPortWindowTest, StartOnAClosedPortTellsOpenErrorAndTheWindowGoesOn) {
  UsePort("rfc2217://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()),
          "baud=9600");
  engine->UserOptions.Reconnect = false;  // the designed report, without waiting for the server
  StartAndConnect();
  EXPECT_EQ(Form1->Label2->Caption(), "open error 1225");
  EXPECT_TRUE(Form1->Button2->Enabled()) << "running, so Stop is there";
  engine->StopConnection();
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  EXPECT_TRUE(Form1->Button1->Enabled());
}

// With reconnection on, a server that is down at Start is waited for as one lost while running.
TEST_F(NetworkPortWindowTest, AServerDownAtStartIsWaitedForUntilItServes) {
  const std::string name = server.TcpName();
  UsePort(name, "baud=9600");
  server.Stop();
  StartAndConnect();
  EXPECT_EQ(Form1->Label2->Caption(), "open error 1225; waiting for " + name);
  ReconnectTimerTick();
  EXPECT_EQ(Form1->Label2->Caption(), "open error 1225; waiting for " + name);
  EXPECT_TRUE(engine->ConnectionState.WaitingForPort);

  server.Start();
  ReconnectTimerTick();
  EXPECT_EQ(Form1->Label2->Caption(), "Reconnected : " + name);
  EXPECT_EQ(engine->NetworkPortsUsed, (std::vector<std::string>{name}))
      << "remembered once it served";
  Form1->Timer1->SetEnabled(false);
  server.Send("served\r\n");
  ASSERT_TRUE(TickUntil([&] { return Capture() == "served\r\n"; })) << Capture();
  engine->StopConnection();
}

TEST_F(NetworkPortWindowTest, StopWhileTheServerKeepsTheStartWaitingEndsTheStart) {
  FakeTelnetServer silent([](FakeTelnetServer::Peer&) {});
  win32posix::SetNetworkTimeouts(5000, 60000);  // the server would hold Start for a minute
  UsePort(silent.Name(), "baud=9600");
  Form1->Button1Click(Form1->Button1);
  EXPECT_TRUE(engine->Opening()) << "Start is back in the event loop while the server is silent";
  EXPECT_EQ(Form1->Label2->Caption(), "connecting to " + silent.Name());
  EXPECT_TRUE(Form1->Button2->Enabled()) << "Stop is there meanwhile";
  Form1->Button2Click(Form1->Button2);
  ASSERT_TRUE(FinishOpen());
  for (int turn = 0; turn < 50; ++turn) forms::Application->ProcessMessages();
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped") << "Start reports nothing after the Stop";
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen());
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_TRUE(Form1->Button1->Enabled());
}

// The close box while a server keeps Start waiting: the window goes, the open is given up, and
// its late ending finds nothing to touch.
TEST_F(NetworkPortWindowTest, TheWindowClosedWhileItsPortConnectsEndsCleanly) {
  FakeTelnetServer silent([](FakeTelnetServer::Peer&) {});
  win32posix::SetNetworkTimeouts(5000, 60000);
  UsePort(silent.Name(), "baud=9600");
  Form1->Button1Click(Form1->Button1);
  ASSERT_TRUE(engine->Opening());
  window.reset();
  engine = nullptr;
  for (int turn = 0; turn < 50; ++turn) {
    forms::Application->ProcessMessages();
    usleep(1000);
  }
  EXPECT_GE(silent.Connections(), 1);
}

namespace telnet = win32posix::telnet;
namespace rfc = telnet::rfc2217;

// Agrees to the COM-PORT option and answers the settings asked at the open: 9600 8N1, no flow.
void AgreeAndAnswerTheOpen(FakeTelnetServer::Peer& peer) {
  peer.Send(telnet::OptionCommand(telnet::kDo, telnet::kComPort));
  const std::string lastQuery = rfc::Command(rfc::kSetControl, 0);
  peer.ReadUntil([&](const std::string& got) { return got.find(lastQuery) != std::string::npos; });
  peer.Send(telnet::SubNegotiation(telnet::kComPort, std::string("\x65\0\0\x25\x80", 5)) +
            rfc::Command(102, 8) + rfc::Command(103, 1) + rfc::Command(104, 1) +
            rfc::Command(105, 1));
}

// Without its write time-out a port could hold a send for ever: a Start whose time-outs the
// port does not take tells it and leaves the port closed.
TEST_F(NetworkPortWindowTest, TimeOutsThePortDidNotTakeAtStartAreASettingsErrorAndNoStream) {
  FakeTelnetServer leaving([](FakeTelnetServer::Peer& peer) {
    AgreeAndAnswerTheOpen(peer);
    // Goes away as the line settings come: the time-outs after them find the connection lost.
    const std::string lastCommand = rfc::Command(rfc::kSetControl, rfc::kFlowNone);
    peer.ReadUntil(
        [&](const std::string& got) { return got.find(lastCommand) != std::string::npos; });
    peer.Close();
  });
  UsePort(leaving.Name(), "baud=9600 parity=N data=8 stop=1");
  StartAndConnect();
  Form1->Timer1->SetEnabled(false);
  EXPECT_EQ(Form1->Label2->Caption(), "settings error 64");
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen())
      << "no stream on a port without time-outs";
  EXPECT_FALSE(engine->ConnectionState.PortOpen);
  EXPECT_EQ(leaving.Connections(), 1) << "the stream was not opened on a new connection";
  EXPECT_TRUE(Form1->Button2->Enabled()) << "running, so Stop is there";
  engine->StopConnection();
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
}

// A server that suspends the flow and never resumes is a stalled device: the send shows that it
// waits for it, and Stop ends it.
TEST_F(NetworkPortWindowTest, AServerThatSuspendsForEverHoldsTheSendAndStopEndsIt) {
  win32posix::SetNetworkTimeouts(5000, 200);
  FakeTelnetServer suspending([](FakeTelnetServer::Peer& peer) {
    AgreeAndAnswerTheOpen(peer);
    peer.Send(telnet::SubNegotiation(telnet::kComPort, std::string(1, '\x6c')));  // 108
    std::string ignored;
    while (peer.ReadSome(ignored)) ignored.clear();
  });
  UsePort(suspending.Name(), "baud=9600 parity=N data=8 stop=1");
  StartAndConnect();
  Form1->Timer1->SetEnabled(false);
  EXPECT_EQ(Form1->Label2->Caption(), "settings error 1460")
      << "the settings held by the suspended flow got no answer";
  tickStep = 100;  // the clock moves on with every look at it
  std::string toldWhileHeld;
  int looks = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const std::string told = Form1->Label2->Caption();
    if (told.find("waiting for the device") != std::string::npos || ++looks > 2000) {
      toldWhileHeld = told;
      watch.stop();
      Form1->Button2Click(Form1->Button2);
    }
  });
  watch.start(1);
  Form1->Edit1->SetText("hello");
  engine->SendLine();
  FinishSend();
  EXPECT_EQ(toldWhileHeld, "sending 0 of 5 bytes, waiting for the device");
  EXPECT_EQ(Form1->Label2->Caption(), "send error 995, 0 of 5 bytes sent");
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  EXPECT_EQ(suspending.Received().find("hello"), std::string::npos) << "nothing went while held";
}

// A server that floods the client past a cap is dropped, and the window says why.
TEST_F(NetworkPortWindowTest, AServerThatOpensACommandThatNeverEndsIsDroppedAndToldWhy) {
  engine->UserOptions.Reconnect = false;
  win32posix::SetNetworkTimeouts(5000, 200);  // the line settings go unanswered
  FakeTelnetServer flooding([](FakeTelnetServer::Peer& peer) {
    AgreeAndAnswerTheOpen(peer);
    peer.ReadUntil([](const std::string& got) { return got.find("go") != std::string::npos; });
    peer.Send("data" + telnet::OptionCommand(telnet::kSb, telnet::kComPort));
    peer.Flood("x", std::size_t{1} << 30);
  });
  UsePort(flooding.Name(), "baud=9600 parity=N data=8 stop=1");
  StartAndConnect();
  Form1->Timer1->SetEnabled(false);
  Form1->Edit1->SetText("go");
  engine->SendLine();
  ASSERT_TRUE(TickUntil([&] { return Form1->Label2->Caption() == "recv error 10055"; }))
      << Form1->Label2->Caption();
  EXPECT_NE(Form1->Label2->Hint().find("the connection was dropped"), std::string::npos)
      << Form1->Label2->Hint();
  EXPECT_EQ(Capture(), "data") << "what came before the endless command is kept";
  engine->StopConnection();
}

// A server tells its modem lines when they change; until it has, they are unknown, not absent:
// the window keeps asking and offers DTR and RTS.
TEST_F(NetworkPortWindowTest, ModemLinesAServerHasNotToldYetAreAskedForAgain) {
  FakeTelnetServer comPort(testing_support::ComPortServer());
  UsePort(comPort.Name(), "baud=9600");
  Form1->Button1Click(Form1->Button1);
  ASSERT_TRUE(FinishOpen());
  EXPECT_EQ(Form1->LineWatch1->Light()->Caption(), "") << "no made-up lines, and not none";
  EXPECT_TRUE(engine->LineControl.LinesNotToldYet);
  EXPECT_FALSE(engine->LineControl.NoModemLines);
  EXPECT_TRUE(Form1->LineWatch1->Timer()->Enabled()) << "asked again until the server tells";
  engine->StopConnection();
}

}  // namespace
