#pragma once
// The process's argument list, as the platform hands it to the program entry. On Linux the shell
// has already split and unquoted the arguments; they are kept exactly as given.

#include <string>
#include <vector>

namespace rtl {

// Called once by the program entry (and by tests): the arguments after the program's own name.
void SetCommandLineArguments(std::vector<std::string> arguments);
int ParamCount();
// The argument `index` (1-based); an empty text outside 1..ParamCount().
std::string ParamStr(int index);

}  // namespace rtl
