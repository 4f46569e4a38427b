#pragma once
// Running the user's macros (send_options.h): a press sends a macro's bytes as one send, echoed
// as a typed line is; a macro with a repeat interval goes on sending every interval until a
// second press, Stop, or the loss of the port ends it. One macro repeats at a time.

#include <cstddef>
#include <optional>

// Presses macro `index` (from 0): a repeating macro pressed again stops; any other is sent now,
// and one with a repeat interval starts repeating (the macro that repeated before stops). A
// macro whose text cannot be read sends nothing and tells where, as a typed line does; while a
// file is being sent the press is refused and told. Nothing happens for an index without a macro
// or while no connection runs.
void PressMacro(std::size_t index);
// Sends the repeating macro again once its interval has passed since its last send (TickCount).
// The repeat ends when the connection stopped, is waiting for its port, or a send failed.
void MacroTick();
// Ends the repeat (Stop, the port gone, the macros changed).
void StopMacros();
// The macro that repeats now.
std::optional<std::size_t> RepeatingMacro();
