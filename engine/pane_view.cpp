/*
 * Formats the text for a pane: a stamp that ends in a blank, so the shown text can follow it
 * directly, and a hex dump built line by line.
 */
#include "engine/pane_view.h"

#include <cstdio>

std::string TimeStampText(const SYSTEMTIME& time, std::optional<std::uint32_t> silenceMs) {
  char text[64];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u ", unsigned{time.wHour},
                unsigned{time.wMinute}, unsigned{time.wSecond}, unsigned{time.wMilliseconds});
  std::string stamp = text;
  // Tests for presence, not for zero: a silence of 0 still shows as "+0 ms ".
  if (silenceMs) stamp += "+" + std::to_string(*silenceMs) + " ms ";
  return stamp;
}

std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Four characters a byte (two digits, a blank, the byte itself) plus the line extras; only a
  // size hint.
  text.reserve(bytes.size() * 4 + bytes.size() / kHexBytesPerLine * 3);
  for (std::size_t start = 0; start < bytes.size(); start += kHexBytesPerLine) {
    const std::string_view line = bytes.substr(start, kHexBytesPerLine);
    if (start > 0) text += '\n';
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Unsigned first: a negative char would index before kDigits.
      const auto value = static_cast<unsigned char>(line[i]);
      if (i > 0) text += ' ';
      text += kDigits[value >> 4];
      text += kDigits[value & 15];
    }
    text += "  ";
    for (const char c : line) {
      const auto value = static_cast<unsigned char>(c);
      text += value >= 32 && value <= 126 ? c : '.';
    }
  }
  return text;
}
