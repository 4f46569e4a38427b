/*
 * Reads exactly two hex digits, the first worth sixteen: "0A" gives 0 * 16 + 10 = 10.
 */
#include "engine/decoding.h"

#include "engine/checksums.h"

std::optional<std::uint8_t> FrameEndFromText(std::string_view text) {
  if (text.size() != 2 || HexDigitValue(text[0]) < 0 || HexDigitValue(text[1]) < 0)
    return std::nullopt;
  return static_cast<std::uint8_t>(HexDigitValue(text[0]) * 16 + HexDigitValue(text[1]));
}
