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
