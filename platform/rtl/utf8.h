#pragma once
// UTF-8 as the texts of this system hold it: any byte may occur, so nothing here assumes the
// text is valid.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rtl {

// Length of the valid UTF-8 sequence of two to four bytes that starts at `at`, with its code
// point in `codePoint`; 0 (and `codePoint` unchanged) when the bytes there are not one: an ASCII
// byte, a stray continuation byte, a truncated, overlong or surrogate sequence, or beyond
// U+10FFFF.
inline std::size_t Utf8SequenceLength(std::string_view s, std::size_t at,
                                      std::uint32_t& codePoint) {
  if (at >= s.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t value = 0, minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

// The longest start of `text` of at most `capacity` bytes that does not end inside a valid
// UTF-8 character: a character the cut would split is left out whole. Bytes that are not valid
// UTF-8 are cut like single characters.
inline std::string_view CutToWholeChars(std::string_view text, std::size_t capacity) {
  if (text.size() <= capacity) return text;
  for (std::size_t back = 1; back <= 3 && back <= capacity; ++back) {
    const std::size_t start = capacity - back;
    std::uint32_t codePoint = 0;
    const std::size_t length = Utf8SequenceLength(text, start, codePoint);
    if (length > back) return text.substr(0, start);
    if (length != 0) break;  // a whole character ends right at the cut
  }
  return text.substr(0, capacity);
}

}  // namespace rtl
