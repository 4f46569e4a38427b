#pragma once
// The colours a rule may show a received line in: light shades that read on the panes' navy
// ground (each at least 4.5:1 against it) and stand apart from the received pane's white text.

#include <cstdint>
#include <optional>
#include <string_view>

struct HighlightColour {
  std::string_view name;  // as the options file and the rules dialog give it
  std::int32_t rgb;       // 0xRRGGBB
};

inline constexpr HighlightColour kHighlightColours[] = {
    {"red", 0xFF6060},   {"orange", 0xFFA040}, {"yellow", 0xFFFF55},
    {"green", 0x55FF55}, {"cyan", 0x55FFFF},   {"magenta", 0xFF70FF},
};

// The colour of that name; nullopt for a name that is none of them.
inline std::optional<std::int32_t> HighlightColourNamed(std::string_view name) {
  for (const HighlightColour& colour : kHighlightColours) {
    if (colour.name == name) return colour.rgb;
  }
  return std::nullopt;
}
