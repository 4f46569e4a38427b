/*
 * Runs the real main window against a pseudo-terminal, a fake device tree and injected clocks.
 * SetUp installs the seams and dialog hooks, and only then may CreateMainWindow build the form;
 * the hooks record each dialog and answer it from the fixture's members. TearDown destroys the
 * window before it removes them. CapturingWindowTest adds a window made in SetUp and helpers that
 * play the device and the user.
 */
#include "tests/support/main_window_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/forms/application.h"
#include "platform/forms/memo.h"
#include "platform/rtl/params.h"
#include "platform/win32/port_list.h"
#include "platform/win32/posix_seams.h"
#include "windows/Unit2.h"

namespace testing_support {

// These globals outlast a window, so they are cleared both before and after a test, and nothing
// carries over to the next one.
void ResetEngineState() {
  SavedCaption = rtl::ShortString<255>{};
  SideMargin = 0;
  BottomMargin = 0;
}

void MainWindowTest::SetUp() {
  // The per-user options file lives in the test's own folder.
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  ResetEngineState();
  ForgetSettingsFileChoice();
  win32posix::SetDeviceTreeRoot(devices.root());
  win32posix::SetComPortFolder(folder.path() + "/", "ttyS");
  MakeSymlink(pty.slavePath(), folder / "ttyS0");  // COM1
  win32posix::SetTickCountSource([this] {
    const std::uint32_t now = tick;
    tick += tickStep;
    return now;
  });
  win32posix::SetLocalTimeSource([this] { return wallClock; });
  forms::SetMessageBoxHookForTesting(
      [this](const forms::MessageBoxShown& box) { boxes.push_back(box); });
  forms::SetQuestionHookForTesting([this](const forms::QuestionShown& question) {
    questions.push_back(question);
    // Unless the test has set an answer, the question gets its own default button.
    return questionAnswer.value_or(question.defaultButton);
  });
  forms::SetOpenDialogHookForTesting([this](const forms::TOpenDialog&) {
    ++chooserShown;
    return chooserAnswer;
  });
}

void MainWindowTest::TearDown() {
  // The window goes first, while the hooks and clocks it may still use are in place. The engine
  // pointer leads into the window, so it is cleared with it.
  window.reset();
  engine = nullptr;
  ResetEngineState();
  forms::SetOpenDialogHookForTesting({});
  forms::SetMessageBoxHookForTesting({});
  forms::SetQuestionHookForTesting({});
  forms::ResetFrameMarginsForTesting();
  win32posix::SetTickCountSource({});
  win32posix::SetLocalTimeSource({});
  win32posix::SetComPortFolder("/dev/", "ttyS");
  win32posix::SetDeviceTreeRoot("/");
  unsetenv("XDG_CONFIG_HOME");
  rtl::SetCommandLineArguments({});
}

void MainWindowTest::CreateMainWindow() {
  rtl::SetCommandLineArguments(arguments);
  window = std::make_unique<TForm1>(overrides);
  // Set before DoCreate, so that the global already leads to this window while creation runs.
  // Arguments and overrides must be filled in before this method is called.
  Form1 = window.get();
  engine = &window->Engine();
  window->DoCreate();
}

void MainWindowTest::Tick() { Form1->Timer1Timer(Form1->Timer1); }

// Has no time limit: it returns once Sending is cleared, which the events processed here have to
// bring about.
void MainWindowTest::FinishSend() {
  while (engine->ConnectionState.Sending) forms::Application->ProcessMessages();
}

bool MainWindowTest::FinishOpen() {
  // Each look processes events and then sleeps 1 ms, so an opening that hangs is given up after 20
  // seconds or a little more, and the result is false.
  for (int looks = 0; looks < 20000 && engine->Opening(); ++looks) {
    forms::Application->ProcessMessages();
    usleep(1000);
  }
  // And what its ending queued (the modem lines' first look).
  for (int turn = 0; turn < 3; ++turn) {
    usleep(2000);
    forms::Application->ProcessMessages();
  }
  return !engine->Opening();
}

std::vector<std::string> MainWindowTest::PaneLines(const forms::TMemo* pane) {
  std::vector<std::string> lines;
  for (int i = 0; i < pane->Lines().Count(); ++i) lines.push_back(pane->Lines()[i]);
  return lines;
}

void CapturingWindowTest::SetUp() {
  // The base must run first: the window has to find the seams and hooks in place when it is
  // created.
  MainWindowTest::SetUp();
  CreateMainWindow();
  engine->Settings.WriteAllReceived = true;
}

void CapturingWindowTest::Start() {
  engine->StartConnection();
  // With the form's timer off, polls come from the test's own Tick calls instead of the event
  // loop.
  Form1->Timer1->SetEnabled(false);
}

void CapturingWindowTest::Receive(const std::string& bytes) {
  // The bytes are sent before the tick, so this one poll can find them.
  pty.SendAndSettle(bytes);
  Tick();
}

void CapturingWindowTest::Send(const std::string& typed) {
  Form1->Edit1->SetText(typed);
  engine->SendLine();
}

}  // namespace testing_support
