/*
 * Keeps the arguments in one process-wide list, which is empty until SetCommandLineArguments
 * replaces it whole.
 */
#include "platform/rtl/params.h"

#include <utility>

namespace rtl {
namespace {
std::vector<std::string>& Arguments() {
  // Built on first use, so it is ready even for a call made during static initialization.
  static std::vector<std::string> arguments;
  return arguments;
}
}  // namespace

void SetCommandLineArguments(std::vector<std::string> arguments) {
  Arguments() = std::move(arguments);
}

int ParamCount() { return static_cast<int>(Arguments().size()); }

std::string ParamStr(int index) {
  if (index < 1 || index > ParamCount()) return {};
  return Arguments()[static_cast<std::size_t>(index - 1)];
}

}  // namespace rtl
