#pragma once
// What an error code on the action line means, in words, for the tip on the status lines.

#include <cstdint>
#include <string>

// Whether the code came from the port, the capture file or another file (the text log, a saved
// pane): some codes mean different things for them.
enum class ErrorSource { Port, CaptureFile, File };

// "2: the port does not exist", "1167: the device was unplugged", ...; a code without words of
// its own gives "<code>: an error the system reports by this number".
std::string ErrorCodeWords(std::int32_t code, ErrorSource source);
