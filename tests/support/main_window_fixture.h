#pragma once
// The main window on the offscreen platform, in a temporary working folder, with COM1 pointing
// at a pseudo-terminal the test plays the device on, an injected tick source, and message boxes
// and the file chooser answered by the test. The per-user options file and the device tree that
// lists the ports present are in the temporary folder too.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/test_seams.h"
#include "platform/win32/win32.h"
#include "tests/support/fake_device_tree.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"
#include "windows/Unit1.h"

namespace testing_support {

// Puts the window's own records (the designed caption, the margins) back to their
// process-start state.
void ResetEngineState();

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the main window as the program entry does (OnCreate included).
  void CreateMainWindow();
  // Runs one poll tick, as the timer would.
  void Tick();
  // Runs the window's event loop, as the program does, until the send under way has ended.
  void FinishSend();
  // Runs the window's messages until the engine's open of a port on another machine has ended
  // (it runs on a thread of its own), and then those its ending queued; false when it never
  // ended (a 20 s guard against a hang).
  bool FinishOpen();
  // The lines of a pane.
  static std::vector<std::string> PaneLines(const forms::TMemo* pane);

  TempFolder folder;
  PseudoTerminal pty;
  // The ports the settings dialog lists; empty until a test adds some.
  FakeDeviceTree devices{folder / "devices"};
  std::unique_ptr<TForm1> window;
  Terminal* engine = nullptr;          // the window's, once it is created
  std::vector<std::string> arguments;  // the command line given to CreateMainWindow
  RunOverrides overrides;              // the flags' overrides given to it
  std::uint32_t tick = 1000;           // GetTickCount reads this ...
  std::uint32_t tickStep = 0;          // ... and adds this after every reading
  SYSTEMTIME wallClock{2026, 12, 3, 16, 12, 4, 31, 207};  // GetLocalTime reads this
  std::vector<forms::MessageBoxShown> boxes;
  std::vector<forms::QuestionShown> questions;
  std::optional<int> questionAnswer;         // the button a question box gets; nullopt: Enter
  std::optional<std::string> chooserAnswer;  // the file chooser's answer; nullopt: Cancel
  int chooserShown = 0;
};

// The main window created with capture on. Start() starts the connection with the poll timer
// off: the test runs the ticks itself.
class CapturingWindowTest : public MainWindowTest {
 protected:
  void SetUp() override;
  void Start();
  // The device sends `bytes`, and a tick takes them.
  void Receive(const std::string& bytes);
  // The user types `typed` and sends it as a line.
  void Send(const std::string& typed);
  std::vector<std::string> Received() { return PaneLines(Form1->Memo1); }
  std::vector<std::string> Sent() { return PaneLines(Form1->Memo2); }
};

}  // namespace testing_support
