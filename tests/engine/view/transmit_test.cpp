// Sending the edit line and files to a pseudo-terminal, against a fake view.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sent_history.h"
#include "engine/settings.h"
#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"

namespace {

using testing_support::EngineTest;
using testing_support::WriteFileBytes;
using Lines = std::vector<std::string>;

// The edit line of the fake view is the input. What went out is read at the far end of the
// pseudo-terminal.
class EngineTransmit : public EngineTest {};

TEST_F(EngineTransmit, ALineGoesOutWithTheTerminalCharAndIsEchoedAndRemembered) {
  engine->Settings.TerminalChar = "\r";
  Start();
  view.edit = "abc";
  engine->SendLine();
  EXPECT_EQ(pty.Receive(4), "abc\r");
  EXPECT_EQ(view.action, "Line sent");
  // The echo and the history hold the line as typed, without the CR that was sent.
  EXPECT_EQ(view.sent.lines, (Lines{"abc"}));
  EXPECT_EQ(view.edit, "");
  EXPECT_GE(view.editFocused, 1);
  EXPECT_EQ(options.lists["History"], (Lines{"abc"}));
}

TEST_F(EngineTransmit, AFileChosenInTheChooserGoesOutWithoutTheTerminalChar) {
  engine->Settings.TerminalChar = "\r";
  // The length is given because the first byte is zero, where a string made from the bare literal
  // would end.
  WriteFileBytes("fw.bin", std::string("\x00\x01\xff", 3));
  Start();
  // A star alone names no file, so the chooser is asked; the echo later shows the star and not the
  // path chosen.
  view.edit = "*";
  view.chooserAnswer = folder / "fw.bin";
  engine->SendLine();
  EXPECT_EQ(view.chooserShown, 1);
  EXPECT_EQ(pty.Receive(3), std::string("\x00\x01\xff", 3));
  EXPECT_EQ(view.sent.lines, (Lines{"*"}));
}

TEST_F(EngineTransmit, ACancelledChooserChangesNothing) {
  Start();
  // The file named does not exist, so the chooser opens here too, and with no answer set it counts
  // as cancelled. The line stays to be corrected.
  view.edit = "*missing.bin";
  view.action = "(before)";
  engine->SendLine();
  EXPECT_EQ(view.chooserShown, 1);
  EXPECT_EQ(view.action, "(before)");
  EXPECT_EQ(view.edit, "*missing.bin");
  EXPECT_TRUE(view.sent.lines.empty());
  EXPECT_EQ(pty.ReceiveWaiting(), "");
}

TEST_F(EngineTransmit, WithoutThePortTheSendFailsAndTheLineStays) {
  unlink((folder / "ttyS0").c_str());
  // With it on, the engine would wait for the port and the message would say so after the error.
  engine->UserOptions.Reconnect = false;
  Start();
  EXPECT_EQ(view.action, "open error 2");
  view.edit = "abc";
  engine->SendLine();
  EXPECT_EQ(view.action, "send error 103");
  // The line was not sent, so it is neither cleared nor echoed and can be sent again.
  EXPECT_EQ(view.edit, "abc");
  EXPECT_TRUE(view.sent.lines.empty());
}

}  // namespace
