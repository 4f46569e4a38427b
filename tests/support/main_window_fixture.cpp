#include "tests/support/main_window_fixture.h"

#include <cstdlib>

#include "engine/connection.h"
#include "engine/connection_state.h"
#include "engine/line_control.h"
#include "engine/macros.h"
#include "engine/send_options.h"
#include "engine/sent_history.h"
#include "engine/settings.h"
#include "engine/text_log.h"
#include "engine/transmit.h"
#include "engine/user_options.h"
#include "platform/forms/application.h"
#include "platform/forms/memo.h"
#include "platform/rtl/params.h"
#include "platform/win32/port_list.h"
#include "platform/win32/posix_seams.h"
#include "windows/Unit2.h"

namespace testing_support {

void ResetEngineState() {
  Settings = TSettings{};
  ConnectionState = TConnectionState{};  // closes a stream left open
  SavedCaption = rtl::ShortString<255>{};
  SideMargin = 0;
  BottomMargin = 0;
  ResetUserOptions();
  CloseTextLog();
  ResetSendOptions();
  StopMacros();
  LineControl = TLineControl{};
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
    return questionAnswer.value_or(question.defaultButton);
  });
  forms::SetOpenDialogHookForTesting([this](const forms::TOpenDialog&) {
    ++chooserShown;
    return chooserAnswer;
  });
}

void MainWindowTest::TearDown() {
  window.reset();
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
  window = std::make_unique<TForm1>();
  Form1 = window.get();
  window->DoCreate();
}

void MainWindowTest::Tick() { Form1->Timer1Timer(Form1->Timer1); }

std::vector<std::string> MainWindowTest::PaneLines(const forms::TMemo* pane) {
  std::vector<std::string> lines;
  for (int i = 0; i < pane->Lines().Count(); ++i) lines.push_back(pane->Lines()[i]);
  return lines;
}

void CapturingWindowTest::SetUp() {
  MainWindowTest::SetUp();
  CreateMainWindow();
  Settings.WriteAllReceived = true;
}

void CapturingWindowTest::Start() {
  StartConnection();
  Form1->Timer1->SetEnabled(false);
}

void CapturingWindowTest::Receive(const std::string& bytes) {
  pty.SendAndSettle(bytes);
  Tick();
}

void CapturingWindowTest::Send(const std::string& typed) {
  Form1->Edit1->SetText(typed);
  SendLine();
}

}  // namespace testing_support
