// Following the device: the adapter is pulled while capturing and plugged back under the same
// name (a link in the working folder pointed at a new pseudo-terminal).

#include "engine/reconnect.h"
#include "engine/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "platform/forms/menu.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Pulls the device from under a running connection and steps the waiting that follows by hand.
// ReceiveThenPull captures some bytes and hangs up, Replug points the port's link at a new
// pseudo-terminal, and ReconnectTimerTick calls the handler of Timer2. Time is the fixture's
// injected tick, so a reopen attempt takes both a step of that tick and a call of the handler. The
// checks follow the state the engine shares with the window: Timer1 polls, Timer2 runs while a
// port is awaited, and Label2 tells the outcome. The last tests switch the option in the menu and
// look at the options file behind it.
constexpr const char* kReconnectItem = "Reconnect when the device returns";

using testing_support::MainWindowTest;
using testing_support::PseudoTerminal;
using testing_support::ReadFileBytes;
using testing_support::SlaveMode;
using testing_support::WriteFileBytes;
using Lines = std::vector<std::string>;

class ReconnectTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    CreateMainWindow();
    // The tests read IO/RECEIVED.DAT to see that bytes from before and after the gap land in one
    // file, which needs the capture on.
    engine->Settings.WriteAllReceived = true;
  }
  // Receives `bytes` from the first device, then the device is pulled and the next tick finds it
  // gone. The poll timer is left as the engine sets it: the test runs the ticks itself.
  void ReceiveThenPull(const std::string& bytes) {
    engine->StartConnection();
    pty.SendAndSettle(bytes);
    Tick();
    // The tick above has already taken the bytes in, so the failure meets the first read of the
    // next tick and is reported there. A hang-up in the middle of a tick would end that tick with
    // the packet still pending.
    pty.HangUp();
    Tick();
  }
  // A device behind the port's name again, as a fresh adapter comes: in the kernel's default mode.
  void Replug(PseudoTerminal& device) {
    // symlink() does not replace an existing name, so the link to the old terminal goes first. The
    // result is ignored: a link that is already gone is fine too.
    unlink((folder / "ttyS0").c_str());
    testing_support::MakeSymlink(device.slavePath(), folder / "ttyS0");
  }
  // Calls the handler whether or not Timer2 is enabled, so a test can also play a tick that
  // arrives after the timer was stopped.
  void ReconnectTimerTick() { Form1->Timer2Timer(Form1->Timer2); }
  bool Waiting() const { return engine->ConnectionState.WaitingForPort; }
};

TEST_F(ReconnectTest, DeviceBackUnderItsNameCarriesOnWithTheSameCaptureAndCounters) {
  ReceiveThenPull("before\r\n");
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167; waiting for COM1")
      << "the failure is told, and that the port is awaited";
  EXPECT_TRUE(Waiting());
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen()) << "the gone device is let go";
  EXPECT_FALSE(Form1->Timer1->Enabled()) << "no polling while there is nothing to poll";
  EXPECT_TRUE(Form1->Timer2->Enabled());
  EXPECT_EQ(Form1->Timer2->Interval(), 500u);
  EXPECT_TRUE(Form1->Button2->Enabled()) << "still running: Stop is there";
  const Lines panesBefore = PaneLines(Form1->Memo1);

  // This attempt is due and fails, and the spacing then counts from it. That is why the call after
  // the replug, at the same tick count, is turned away although a device is there.
  tick += 500;
  ReconnectTimerTick();  // nothing behind the name yet
  EXPECT_TRUE(Waiting());
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167; waiting for COM1");

  PseudoTerminal replugged(SlaveMode::KernelDefault);
  Replug(replugged);
  ReconnectTimerTick();  // the same tick count: too soon after the last attempt
  EXPECT_TRUE(Waiting()) << "attempts are spaced by the tick count, however often the timer fires";
  // 499 since the failed attempt is enough, so the spacing asked for is shorter than the timer's
  // interval of 500: a timer firing one tick early loses no attempt.
  tick += 499;
  ReconnectTimerTick();
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(Form1->Label2->Caption(), "Reconnected : COM1");
  EXPECT_EQ(Form1->Label1->Caption(), "Started : COM1 baud=115200 parity=N data=8 stop=1");
  EXPECT_TRUE(engine->ConnectionState.PortStream.IsOpen());
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_FALSE(Form1->Timer2->Enabled());

  replugged.SendAndSettle("after\r\n");
  Tick();
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "before\r\nafter\r\n") << "appended, not emptied";
  // 8 bytes of "before\r\n" and 7 of "after\r\n" make 15; a count restarted by the reconnect would
  // stand at 7.
  EXPECT_EQ(engine->ConnectionState.TotalReceived, 15u) << "the count goes on";
  const Lines panes = PaneLines(Form1->Memo1);
  // std::equal below walks as many lines as panesBefore has, so a shorter pane would be read past
  // its end. Strictly longer also shows that the new packet reached the pane.
  ASSERT_GT(panes.size(), panesBefore.size());
  EXPECT_TRUE(std::equal(panesBefore.begin(), panesBefore.end(), panes.begin()));
  // A terminal in the kernel's default mode echoes, so "after" would come back here if the reopen
  // had skipped the line setup.
  EXPECT_EQ(replugged.ReceiveWaiting(), "") << "configured as Start does: no echo";
  Form1->Edit1->SetText("hi");
  Form1->Button3->Click();
  EXPECT_EQ(replugged.Receive(2), "hi");
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  Form1->Button2->Click();
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
}

TEST_F(ReconnectTest, AVanishedLinkNeverFallsBackToTheBuiltInPort) {
  // COM1 is a link in the working folder to the adapter, as a device helper makes and removes
  // it. Without the link, COM1 means the built-in port: here the fixture's pseudo-terminal
  // behind <folder>/ttyS0, standing in for a live console that must never be opened.
  PseudoTerminal adapter;
  testing_support::MakeSymlink(adapter.slavePath(), folder / "COM1");
  engine->StartConnection();
  adapter.SendAndSettle("a");
  Tick();
  // The link goes before the hang-up, so that COM1 already has no link when the tick below finds
  // the device gone.
  unlink((folder / "COM1").c_str());
  adapter.HangUp();
  Tick();
  ASSERT_TRUE(Waiting());
  // Steps of 500 make each of the four calls a due attempt. The fixture's terminal behind ttyS0 is
  // alive all the while, so a fallback would succeed and show.
  for (int attempt = 0; attempt < 4; ++attempt) {
    tick += 500;
    ReconnectTimerTick();
  }
  EXPECT_TRUE(Waiting());
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen()) << "the built-in port was not taken";

  PseudoTerminal replugged(SlaveMode::KernelDefault);
  testing_support::MakeSymlink(replugged.slavePath(), folder / "COM1");
  tick += 500;
  ReconnectTimerTick();
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(Form1->Label2->Caption(), "Reconnected : COM1");
  replugged.SendAndSettle("b");
  Tick();
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "ab");
  Form1->Button2->Click();
}

TEST_F(ReconnectTest, StopWhileWaitingEndsTheWaitingAtOnce) {
  ReceiveThenPull("x");
  ASSERT_TRUE(Waiting());
  Form1->Button2->Click();
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  EXPECT_FALSE(Waiting());
  EXPECT_FALSE(Form1->Timer2->Enabled());
  EXPECT_FALSE(Form1->Timer1->Enabled());
  PseudoTerminal replugged;
  Replug(replugged);
  // The device is back and an attempt is long due, so nothing but the ended waiting keeps the port
  // closed.
  tick += 5000;
  ReconnectTimerTick();  // a tick already on its way when Stop ran
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen()) << "nothing is opened after Stop";
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
}

TEST_F(ReconnectTest, TurnedOffWhileWaitingStopsTrying) {
  ReceiveThenPull("x");
  ASSERT_TRUE(Waiting());
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, kReconnectItem));
  PseudoTerminal replugged;
  Replug(replugged);
  // With a live device behind the name and the attempt due, only the option just switched off can
  // hold the reopening back.
  tick += 500;
  ReconnectTimerTick();
  EXPECT_FALSE(Waiting());
  EXPECT_FALSE(Form1->Timer2->Enabled());
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen());
  Form1->Button2->Click();
}

TEST_F(ReconnectTest, TurnedOffTheFailureIsToldAtEveryTickAndNothingReopens) {
  engine->UserOptions.Reconnect = false;
  ReceiveThenPull("x");
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167");
  EXPECT_FALSE(Waiting());
  EXPECT_FALSE(Form1->Timer2->Enabled());
  EXPECT_TRUE(Form1->Timer1->Enabled());
  PseudoTerminal replugged;
  Replug(replugged);
  replugged.SendAndSettle("lost");
  tick += 5000;
  // Emptied so that the text checked next must come from the new tick and not from the one inside
  // ReceiveThenPull.
  Form1->Label2->SetCaption("");
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167");
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "x");
  Form1->Button2->Click();
}

// A port absent at Start is waited for as one unplugged while running; with reconnection off the
// open error is final, as designed.
TEST_F(ReconnectTest, APortAbsentAtStartIsWaitedForWhileReconnectionIsOn) {
  // The fixture's own link is removed, so the first Start finds no port behind the name.
  unlink((folder / "ttyS0").c_str());
  for (const bool reconnect : {true, false}) {
    SCOPED_TRACE(reconnect ? "reconnection on" : "reconnection off");
    engine->UserOptions.Reconnect = reconnect;
    engine->StartConnection();
    EXPECT_EQ(Form1->Label2->Caption(),
              reconnect ? "open error 2; waiting for COM1" : "open error 2");
    EXPECT_EQ(Form1->Label2->Hint(), "2: the port does not exist");
    EXPECT_EQ(Waiting(), reconnect);
    EXPECT_EQ(Form1->Timer2->Enabled(), reconnect);
    EXPECT_EQ(Form1->Timer1->Enabled(), !reconnect) << "no polling while waiting";
    EXPECT_FALSE(engine->ConnectionState.PortOpen);
    tick += 500;
    ReconnectTimerTick();  // still nothing behind the name
    EXPECT_EQ(Waiting(), reconnect);

    PseudoTerminal plugged(SlaveMode::KernelDefault);
    testing_support::MakeSymlink(plugged.slavePath(), folder / "ttyS0");
    tick += 500;
    ReconnectTimerTick();
    if (reconnect) {
      EXPECT_FALSE(Waiting());
      EXPECT_EQ(Form1->Label2->Caption(), "Reconnected : COM1");
      EXPECT_TRUE(engine->ConnectionState.PortOpen)
          << "the capture file was prepared as Start does";
      EXPECT_TRUE(Form1->Timer1->Enabled());
      plugged.SendAndSettle("first");
      Tick();
      EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "first");
      EXPECT_EQ(PaneLines(Form1->Memo1), (Lines{"first"}));
      Form1->Edit1->SetText("hi");
      Form1->Button3->Click();
      EXPECT_EQ(plugged.Receive(2), "hi");
    } else {
      // With reconnection off the poll timer runs without an open stream. Its reads give 103,
      // which is not reported, so the open error stays in the caption.
      Tick();
      EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen()) << "nothing opens after Start";
      EXPECT_EQ(Form1->Label2->Caption(), "open error 2");
    }
    Form1->Button2->Click();
    EXPECT_FALSE(Waiting());
    EXPECT_FALSE(Form1->Timer2->Enabled());
    // The next round must again start with nothing behind the name.
    unlink((folder / "ttyS0").c_str());
  }
}

TEST_F(ReconnectTest, MenuItemOnWindowAndPanesTogglesAndKeepsTheChoicePerUser) {
  for (const forms::TControl* control :
       {static_cast<forms::TControl*>(Form1), static_cast<forms::TControl*>(Form1->Memo1),
        static_cast<forms::TControl*>(Form1->Memo2)}) {
    const std::vector<forms::TMenuItemState> items = forms::MenuItems(*control);
    const auto item = std::find_if(items.begin(), items.end(), [](const auto& state) {
      return state.Caption == kReconnectItem;
    });
    ASSERT_NE(item, items.end());
    EXPECT_TRUE(item->Checkable);
    EXPECT_TRUE(item->Checked) << "on by default";
  }
  // Only the existence of the settings file is compared, before and after the click, not its
  // contents.
  const std::string settingsBefore = testing_support::PathExists(SettingsFileName) ? "file" : "";
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, kReconnectItem));
  EXPECT_FALSE(engine->UserOptions.Reconnect);
  EXPECT_NE(ReadFileBytes(folder / "config/vovaredu/options.conf").find("Reconnect=false"),
            std::string::npos);
  EXPECT_EQ(testing_support::PathExists(SettingsFileName) ? "file" : "", settingsBefore)
      << "the settings file is not touched";

  // The next start-up reads the choice back.
  engine->UserOptions = TUserOptions{};
  // The options were just reset to their defaults, with Reconnect on, so the false expected below
  // can only have been read from the file.
  window.reset();
  CreateMainWindow();
  EXPECT_FALSE(engine->UserOptions.Reconnect);
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, kReconnectItem));
  EXPECT_TRUE(engine->UserOptions.Reconnect);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ReconnectTest, AnOptionsFileThatCannotBeWrittenIsTold) {
  // A plain file named config makes it impossible to create config/vovaredu, so each write of the
  // options fails.
  WriteFileBytes(folder / "config", "a file where the folder should be");
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, kReconnectItem));
  EXPECT_FALSE(engine->UserOptions.Reconnect) << "the choice holds for this run";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "vovaredu cannot write its options file " + folder.path() +
                               "/config/vovaredu/options.conf.\nThe options and the sent lines are "
                               "kept only until it closes.");
  // This click turns the option back on and its write fails as well, yet no second box appears.
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, kReconnectItem));
  EXPECT_EQ(boxes.size(), 1u) << "told once per run";
}

}  // namespace
