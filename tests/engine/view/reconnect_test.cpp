// A device that goes away and comes back, against a fake view.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/reconnect.h"
#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"

namespace {

using testing_support::EngineTest;
using testing_support::PseudoTerminal;
using testing_support::ReadFileBytes;
using testing_support::SlaveMode;

class EngineReconnect : public EngineTest {
 protected:
  // Takes two ticks: the first reads the bytes while the device is still there, the second meets
  // the hang-up. Pulling before the first tick would mix the two events.
  void ReceiveThenPull(const std::string& bytes) {
    Start();
    pty.SendAndSettle(bytes);
    Tick();
    pty.HangUp();
    Tick();
  }
  // Points the port's link at another device. The old link has to go first, because a symlink
  // cannot be made over an existing name.
  void Replug(PseudoTerminal& device) {
    unlink((folder / "ttyS0").c_str());
    testing_support::MakeSymlink(device.slavePath(), folder / "ttyS0");
  }
};

TEST_F(EngineReconnect, TheTimersChangeHandsWhileWaitingAndBackOnReturn) {
  ReceiveThenPull("before\r\n");
  EXPECT_EQ(view.action, "recv error 1167; waiting for COM1");
  EXPECT_FALSE(view.pollTimer);
  EXPECT_TRUE(view.reconnectTimer);

  PseudoTerminal replugged(SlaveMode::KernelDefault);
  Replug(replugged);
  engine->ReconnectTick();
  EXPECT_TRUE(engine->ConnectionState.WaitingForPort) << "too soon after the last attempt";
  // The test moves the clock by hand, so the same call that was refused above now tries the port,
  // with no real waiting.
  tick += kReconnectSpacingMs;
  engine->ReconnectTick();
  EXPECT_FALSE(engine->ConnectionState.WaitingForPort);
  EXPECT_EQ(view.action, "Reconnected : COM1");
  EXPECT_TRUE(view.pollTimer);
  EXPECT_FALSE(view.reconnectTimer);

  replugged.SendAndSettle("after\r\n");
  Tick();
  // The capture runs on across the reconnection: the bytes from before the pull are still at its
  // head.
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "before\r\nafter\r\n");
}

TEST_F(EngineReconnect, StopAndTheOptionEndTheWaiting) {
  ReceiveThenPull("x");
  engine->StopConnection();
  EXPECT_FALSE(view.reconnectTimer);
  EXPECT_FALSE(engine->ConnectionState.WaitingForPort);

  // Set before Start and the hang-up, so the failure is met with the option already off and the
  // message lacks "; waiting for COM1".
  engine->UserOptions.Reconnect = false;
  PseudoTerminal second;
  Replug(second);
  Start();
  second.HangUp();
  Tick();
  EXPECT_EQ(view.action, "recv error 1167");
  EXPECT_FALSE(view.reconnectTimer) << "with the option off, the failure is only told";
}

}  // namespace
