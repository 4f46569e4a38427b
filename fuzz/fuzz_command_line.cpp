// ApplyCommandLine on arbitrary argument lists (the input split at zero bytes): texts stay within
// 255 bytes, a changed port name is (cut to 255 bytes) an argument that begins with "COM",
// upper-cased, or one that holds a "/", as typed; a changed settings line is the override.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cmdline.h"
#include "engine/settings.h"
#include "platform/rtl/int_text.h"
#include "platform/rtl/params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  rtl::SetCommandLineArguments(arguments);
  TSettings record;
  std::memset(&record, 0, sizeof record);
  SetDefaultSettings(record);
  ApplyCommandLine(record);
  const std::string port = record.PortName.str();
  const std::string line = record.SettingsLine.str();
  if (port.size() > 255 || line.size() > 255) std::abort();
  bool portFromArgument = port == "COM1";  // unchanged
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string upper = rtl::UpperCase(arguments[i]);
    if (upper.rfind("COM", 0) == 0 && upper.substr(0, 255) == port) portFromArgument = true;
    if (arguments[i].find('/') != std::string::npos && arguments[i].substr(0, 255) == port) {
      portFromArgument = true;
    }
  }
  if (!portFromArgument) std::abort();
  if (line != "baud=115200 parity=N data=8 stop=1" && line.rfind("baud=", 0) != 0) std::abort();
  return 0;
}
