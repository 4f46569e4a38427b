#pragma once
// The user's options of the send side that are more than on or off, kept per user in the options
// file (never in the settings file): how a typed line ends, and the macros. How it is read
// (escapes, hex input) are switches of the options table (user_options.h). --line-end sets the
// line end for a single run without storing it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/send_text.h"

// A named send: its text is read with escapes and goes out as those bytes alone (no line
// ending); with RepeatMs above 0 it goes out again every RepeatMs ms until stopped.
struct TMacro {
  std::string Name;
  std::string Text;
  std::uint32_t RepeatMs = 0;
  bool operator==(const TMacro&) const = default;
};

// The least repeat interval a macro takes; a shorter one stored in the file is raised to it.
inline constexpr std::uint32_t kLeastRepeatMs = 10;

struct TSendOptions {
  LineEnd LineEnding = LineEnd::FromSettings;
  std::vector<TMacro> Macros;
};

extern TSendOptions SendOptions;

// The line end the command line set for this run only: applied by LoadSendOptions on top of
// the file.
extern std::optional<LineEnd> LineEndForRun;

// Back to the defaults, no flag applied (for a fresh start in tests).
void ResetSendOptions();
// Reads SendOptions from the options file (a missing or unreadable key keeps its default; a
// line ending word it does not know too), then applies LineEndForRun.
void LoadSendOptions();
// Writes SendOptions to the options file; a line end --line-end set for this run is written as
// the file had it. False when the file could not be written.
bool SaveSendOptions();

// The user's choice in a menu or the macro editor: set, no longer a flag's, and stored.
bool SetLineEnding(LineEnd end);
bool SetMacros(std::vector<TMacro> macros);

// How a typed line is read now (the switches Escapes and HexInput of UserOptions).
TypedForm TypedFormNow();
