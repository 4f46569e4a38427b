#pragma once
// Command-line overrides of the port name and the baud rate, for one run.

#include "engine/settings.h"

// From the process's argument list: the last argument beginning with "COM" (upper-cased) or
// holding a "/" (a path or a network port such as rfc2217://host:port, as typed) becomes PortName;
// the last argument that converts as a whole by the integer text syntax decides the baud: when its
// value is not 0, SettingsLine becomes "baud=" + its upper-cased text + " parity=N data=8 stop=1".
// Both are cut to 255 bytes. Arguments beginning with "--" (the program's flags) are skipped.
// Nothing is reported or saved.
void ApplyCommandLine(TSettings& settings);
