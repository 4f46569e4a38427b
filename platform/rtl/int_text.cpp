/*
 * Reads integers in two stages: Parse checks the syntax and gathers the hex flag, sign and
 * magnitude, then TryStrToInt and TryStrToUInt32 each apply their own range and store the value
 * only on success. The raising forms wrap these two and share one message. Formatting and
 * upper-casing do not use the parser.
 */
#include "platform/rtl/int_text.h"

#include <algorithm>
#include <optional>

#include "platform/rtl/errors.h"

namespace rtl {
namespace {

// The -1 for a character that is no hex digit makes Parse reject the whole text.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A parsed text: either a 32-bit hexadecimal pattern or a signed decimal magnitude.
struct ParsedNumber {
  bool hex = false;
  bool negative = false;
  std::uint64_t magnitude = 0;  // decimal: at most 2^32 is kept exact; larger means "too large"
};

// Lies above every limit tested below, yet kTooLarge * 16 + 15 still fits in 64 bits. Clamping to
// it after each digit therefore keeps a text of any length from wrapping round to a small,
// valid-looking number.
constexpr std::uint64_t kTooLarge = (std::uint64_t{1} << 33);

std::optional<ParsedNumber> Parse(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string_view rest = text.substr(i);
  if (rest.empty()) return std::nullopt;

  ParsedNumber number;
  std::size_t digitsAt = 0;
  // Prefix and sign are alternatives: "-$10" takes the sign branch and then fails, because "$" is
  // no decimal digit. A plain number matches no branch and is read from its first character.
  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
    number.hex = true;
    digitsAt = 1;
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    number.hex = true;
    digitsAt = 2;
  } else if (rest[0] == '+' || rest[0] == '-') {
    number.negative = rest[0] == '-';
    digitsAt = 1;
  }
  std::string_view digits = rest.substr(digitsAt);
  // A prefix or sign with nothing after it, such as "$", "0x" or "-", is no number.
  if (digits.empty()) return std::nullopt;

  for (char c : digits) {
    const int d = number.hex ? HexDigitValue(c) : ((c >= '0' && c <= '9') ? c - '0' : -1);
    if (d < 0) return std::nullopt;
    const std::uint64_t next = number.magnitude * (number.hex ? 16 : 10) + static_cast<unsigned>(d);
    number.magnitude = std::min(next, kTooLarge);
  }
  // The value is limited, not the digit count: "$00000000FF" passes as 255, "$100000000" fails.
  if (number.hex && number.magnitude > 0xFFFFFFFFu) return std::nullopt;
  return number;
}

[[noreturn]] void RaiseNotAnInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt(std::string_view text, std::int32_t& value) {
  const std::optional<ParsedNumber> number = Parse(text);
  if (!number) return false;
  if (number->hex) {
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number->magnitude));
    return true;
  }
  if (number->negative) {
    if (number->magnitude > 2147483648u) return false;
    // Negated in 64 bits because 2147483648, the magnitude of the lowest value, does not fit in a
    // positive int32_t.
    value = static_cast<std::int32_t>(-static_cast<std::int64_t>(number->magnitude));
    return true;
  }
  if (number->magnitude > 2147483647u) return false;
  value = static_cast<std::int32_t>(number->magnitude);
  return true;
}

std::int32_t StrToInt(std::string_view text) {
  std::int32_t value = 0;
  if (!TryStrToInt(text, value)) RaiseNotAnInteger(text);
  return value;
}

bool TryStrToUInt32(std::string_view text, std::uint32_t& value) {
  const std::optional<ParsedNumber> number = Parse(text);
  if (!number) return false;
  if (number->negative) {
    if (number->magnitude > 2147483648u) return false;
    // The conversion to unsigned wraps modulo 2^32, so "-2" gives 4294967294.
    value = static_cast<std::uint32_t>(-static_cast<std::int64_t>(number->magnitude));
    return true;
  }
  // Serves hexadecimal too, which Parse has already held to 32 bits.
  if (number->magnitude > 0xFFFFFFFFu) return false;
  value = static_cast<std::uint32_t>(number->magnitude);
  return true;
}

std::uint32_t StrToUInt32(std::string_view text) {
  std::uint32_t value = 0;
  if (!TryStrToUInt32(text, value)) RaiseNotAnInteger(text);
  return value;
}

std::string IntToStr(std::int32_t value) { return std::to_string(value); }

std::string UIntToStr(std::uint32_t value) { return std::to_string(value); }

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace rtl
