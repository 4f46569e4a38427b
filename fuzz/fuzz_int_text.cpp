// The integer text syntax against a small independent model of its rules.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/rtl/int_text.h"

namespace {

// The rules, written out again without sharing any code with the library.
std::optional<std::int64_t> Model(const std::string& text) {
  // Only leading spaces are skipped; a tab or a trailing space reaches the digit loop and is
  // refused there.
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  const std::string s = text.substr(i);
  std::string digits;
  int base = 10;
  bool negative = false;
  // The two-character prefix goes first: "0x1F" would otherwise fall to the decimal branch and
  // fail at the x.
  if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
    base = 16, digits = s.substr(2);
  } else if (s[0] == '$' || s[0] == 'x' || s[0] == 'X') {
    base = 16, digits = s.substr(1);
  } else if (s[0] == '+' || s[0] == '-') {
    // A sign goes with decimal only, so "-$10" is refused at the $.
    negative = s[0] == '-', digits = s.substr(1);
  } else {
    digits = s;
  }
  // A prefix or sign alone, such as "0x" or "-", is no number.
  if (digits.empty()) return std::nullopt;
  unsigned __int128 value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Holding the value at 2^40 keeps long input from wrapping round, yet stays above both limits
    // below.
    if (value > (static_cast<unsigned __int128>(1) << 40))
      value = static_cast<unsigned __int128>(1) << 40;
  }
  if (base == 16) {
    if (value > 0xFFFFFFFFu) return std::nullopt;
    // Hex covers all 32 bits and is read as signed: "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  if (value > static_cast<unsigned __int128>(limit)) return std::nullopt;
  return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The 7 shows whether a refused text left the value untouched.
  std::int32_t value = 7;
  const bool converted = rtl::TryStrToInt(text, value);
  const std::optional<std::int64_t> expected = Model(text);
  if (converted != expected.has_value()) std::abort();
  if (converted && value != *expected) std::abort();
  if (!converted && value != 7) std::abort();
  return 0;
}
