// vovaredu: a terminal for one serial port.

#include <string>
#include <vector>

#include "platform/forms/application.h"
#include "platform/rtl/params.h"
#include "windows/Unit1.h"

int main(int argc, char** argv) {
  // The arguments as the process got them, before the window system takes its own out.
  rtl::SetCommandLineArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  forms::TApplication application(argc, argv);
  application.Initialize();
  application.CreateForm(Form1);
  application.Run();
  return 0;
}
