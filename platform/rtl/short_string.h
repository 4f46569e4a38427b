#pragma once
// Pascal-style short string: a length byte and a fixed room of character bytes.
// The object is its own storage image (no padding), so a record of short strings can be written
// to and read from a file byte for byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/rtl/utf8.h"

namespace rtl {

template <std::size_t N>
struct ShortString {
  static_assert(N >= 1 && N <= 255, "a short string holds 1 to 255 characters");
  static constexpr std::size_t Capacity = N;

  std::uint8_t length;
  char chars[N];

  // Cuts `text` to N bytes and writes only the length byte and the text's own bytes:
  // whatever lies beyond the new length keeps what it held.
  ShortString& operator=(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    if (n != 0) std::memcpy(chars, text.data(), n);
    length = static_cast<std::uint8_t>(n);
    return *this;
  }

  // As operator=, but a UTF-8 character that the cut would split is left out whole: for texts
  // a user typed, which must not end in half a character.
  ShortString& AssignText(std::string_view text) { return *this = CutToWholeChars(text, N); }

  // The current value. A length byte above N (only a foreign image can hold one) reads as N.
  std::string_view view() const { return {chars, std::min<std::size_t>(length, N)}; }
  std::string str() const { return std::string(view()); }
  bool empty() const { return length == 0; }
};

static_assert(sizeof(ShortString<255>) == 256);
static_assert(sizeof(ShortString<1>) == 2);

}  // namespace rtl
