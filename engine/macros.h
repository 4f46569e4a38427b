#pragma once
// Running the user's macros (send_options.h): a press sends a macro's bytes as one send, echoed
// as a typed line is; a macro with a repeat interval goes on sending every interval until a
// second press, Stop, or the loss of the port ends it. One macro repeats at a time.

#include <cstddef>
#include <optional>
