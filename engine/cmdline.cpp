#include "engine/cmdline.h"

#include <cstdint>
#include <string>

#include "engine/settings.h"
#include "platform/rtl/int_text.h"
#include "platform/rtl/params.h"

void ApplyCommandLine(TSettings& settings) {
  std::string portArgument;
  std::string numberArgument;
  std::int32_t numberValue = 0;
  for (int i = 1; i <= rtl::ParamCount(); ++i) {
    const std::string argument = rtl::ParamStr(i);
    // A flag's value (--text-log=./log.txt) is no port, whatever it holds.
    if (argument.starts_with("--")) continue;
    const std::string p = rtl::UpperCase(argument);
    if (p.compare(0, 3, "COM") == 0) portArgument = p;
    // A path (relative, absolute, a link) or a network port is a port too; paths are
    // case-sensitive, so it is taken as typed.
    if (argument.find('/') != std::string::npos) portArgument = argument;
    std::int32_t value = 0;
    if (rtl::TryStrToInt(p, value)) {
      numberArgument = p;
      numberValue = value;
    }
  }
  if (!portArgument.empty()) settings.PortName = portArgument;
  if (numberValue != 0) {
    settings.SettingsLine = "baud=" + numberArgument + " parity=N data=8 stop=1";
  }
}
