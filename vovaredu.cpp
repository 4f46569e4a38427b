// vovaredu: a terminal for one serial port.

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/program_flags.h"
#include "engine/run_overrides.h"
#include "engine/user_folder.h"
#include "platform/forms/application.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/params.h"
#include "platform/win32/win32.h"
#include "windows/Unit1.h"

namespace {

// Makes the per-user folder the working folder; an empty text, or what to tell the user when
// that fails (the program then works where it was started).
std::string EnterUserFolder() {
  const std::string folder = UserFolderPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (folder.empty()) {
    return "vovaredu found no home folder (HOME is not set). Settings and captures go to the "
           "folder it was started in.";
  }
  const rtl::IoResult result = EnterFolder(folder);
  if (result == 0) return {};
  const std::string reason =
      result == ERROR_ALREADY_EXISTS ? "a file stands in the way" : rtl::IoErrorMessage(result);
  return "vovaredu cannot work in " + folder + ": " + reason +
         ". Settings and captures go to the folder it was started in.";
}

}  // namespace

int main(int argc, char** argv) {
  // 1. The arguments as the process got them, before the window system takes its own out.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // 2. The program's own flags; --help and --version answer without a window.
  const ProgramRun run = ReadProgramFlags(arguments, VOVAREDU_VERSION, std::cout, std::cerr);
  if (run.exit) return run.exitStatus;
  // 3. Started from the desktop menu: settings and captures go to the per-user folder.
  const std::string folderProblem = run.userFolder ? EnterUserFolder() : std::string();
  if (!folderProblem.empty()) std::cerr << folderProblem << "\n";
  // 4. The window, with the overrides and the view options of the command line.
  rtl::SetCommandLineArguments(arguments);
  RunOverrides overrides{.OptionsOn = run.optionsOn,
                         .Scrollback = run.scrollback,
                         .TextLog = run.textLog,
                         .LineEnding = run.lineEnd,
                         .Script = run.script,
                         .ExitAfterScript = run.exitAfterScript,
                         .Decode = run.decode,
                         .FrameEnd = run.frameEnd,
                         .Plot = run.plot,
                         .Transfer = run.transfer,
                         .ReceiveFolder = run.receiveFolder};
  forms::TApplication application(argc, argv,
                                  "vovaredu cannot open its window: no display answers (DISPLAY or "
                                  "WAYLAND_DISPLAY). --help, --version and --list-ports work "
                                  "without one.");
  application.Initialize();
  if (!folderProblem.empty()) application.MessageBox(folderProblem);
  application.CreateForm(Form1, std::move(overrides));
  application.Run();
  // 5. With --exit-after-script, the script's status.
  return Form1 != nullptr ? Form1->ScriptWatch1->ExitStatus() : 0;
}
