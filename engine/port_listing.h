#pragma once
// The ports present as text, for `vovaredu --list-ports`: the same list the settings dialog
// offers, one port a line.

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/win32/port_list.h"

// One line per port: the name, padded to the longest name, two blanks and the description
// (nothing after the name when there is none). Nothing at all for no ports.
std::string PortListText(const std::vector<win32posix::SerialPort>& ports);

// Writes the ports present to `out`, or a line to `err` saying there are none. Whether `out`
// took it all is the caller's to check (the flag table does it for every flag).
void PrintPortList(std::ostream& out, std::ostream& err);
