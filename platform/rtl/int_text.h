#pragma once
// Integer <-> text conversions of the run-time library.
//
// The integer text syntax: after any leading blanks (code 32 only), either an optional "+" or "-"
// followed by decimal digits, or one of "$", "x", "X", "0x", "0X" followed by hexadecimal digits
// (no sign before the prefix). Decimal values must lie in -2147483648..2147483647; a hexadecimal
// value must fit in 32 bits and is taken as the 32-bit pattern ("$FFFFFFFF" is -1). Anything else,
// a trailing blank included, fails.

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

// Returns true and sets `value` when the whole of `text` converts; otherwise returns false and
// leaves `value` unchanged.
bool TryStrToInt(std::string_view text, std::int32_t& value);

// As TryStrToInt, raising EConvertError "'<text>' is not a valid integer value" on failure.
std::int32_t StrToInt(std::string_view text);

// The same syntax read as an unsigned 32-bit field: decimal 0..4294967295, negative decimals
// down to -2147483648 as their 32-bit pattern (-1 gives 4294967295), hexadecimal as above.
// Returns false and leaves `value` unchanged when the text does not convert.
bool TryStrToUInt32(std::string_view text, std::uint32_t& value);

// As TryStrToUInt32, raising the same EConvertError as StrToInt on failure.
std::uint32_t StrToUInt32(std::string_view text);

// Decimal text without sign for non-negative values, leading zeros, grouping or fill.
std::string IntToStr(std::int32_t value);
std::string UIntToStr(std::uint32_t value);

// ASCII upper-casing: only "a".."z" change; every other byte is kept.
std::string UpperCase(std::string_view text);

}  // namespace rtl
