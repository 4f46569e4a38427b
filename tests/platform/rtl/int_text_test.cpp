/*
 * Pins down which texts convert to 32-bit integers, and how integers and letter case come out as
 * text. Two table-driven suites, one signed and one unsigned, hold the Try functions to their
 * rows. The throwing functions must then agree with them: StrToInt on success and failure,
 * StrToUInt32 on failure. Output variables start with a marker value, so a refused text can be
 * seen to leave them alone.
 */
#include "platform/rtl/int_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/rtl/errors.h"

namespace {

struct IntCase {
  // Becomes the suffix of the gtest name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string text;
  std::optional<std::int32_t> value;  // nullopt: the text does not convert
};
// gtest prints a parameter with this operator; without it a failing row would show up as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const IntCase& row) { return out << row.name; }

class IntegerTextSyntax : public testing::TestWithParam<IntCase> {};

TEST_P(IntegerTextSyntax, ConvertsOrRefuses) {
  const IntCase& c = GetParam();
  // No row expects 12345, so an untouched value cannot pass for a converted one.
  std::int32_t value = 12345;
  const bool converted = rtl::TryStrToInt(c.text, value);
  // Fatal on a mismatch, so the branches below can rely on converted and c.value agreeing.
  ASSERT_EQ(converted, c.value.has_value()) << "text [" << c.text << "]";
  if (c.value) {
    EXPECT_EQ(value, *c.value);
    EXPECT_EQ(rtl::StrToInt(c.text), *c.value);
  } else {
    EXPECT_EQ(value, 12345) << "a failed conversion leaves the value alone";
    try {
      rtl::StrToInt(c.text);
      ADD_FAILURE() << "expected EConvertError";
    } catch (const rtl::EConvertError& e) {
      // The text is quoted unchanged, blanks included: "26 " gives "'26 ' is not a valid integer
      // value".
      EXPECT_EQ(std::string(e.what()), "'" + c.text + "' is not a valid integer value");
    }
  }
}

// Decimal text is held to the signed range, hex to 32 bits: "2147483648" is refused, while
// "$80000000" is taken as the bit pattern of INT32_MIN. Leading zeros do not count towards the
// width, so nine hex digits pass in "$000000001" and fail in "$100000000". Blanks are skipped only
// in front, and a sign before a hex prefix is refused, as in "-$10".
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerTextSyntax,
    testing::Values(
        IntCase{"plain_decimal", "9600", 9600}, IntCase{"zero", "0", 0},
        IntCase{"plus_sign", "+9600", 9600}, IntCase{"minus_one", "-1", -1},
        IntCase{"largest", "2147483647", 2147483647},
        IntCase{"one_above_largest", "2147483648", std::nullopt},
        IntCase{"smallest", "-2147483648", INT32_MIN},
        IntCase{"one_below_smallest", "-2147483649", std::nullopt},
        IntCase{"huge_decimal", "99999999999999999999", std::nullopt},
        IntCase{"leading_zeros", "000026", 26}, IntCase{"leading_blanks", "  26", 26},
        IntCase{"leading_blank_then_sign", " -5", -5},
        IntCase{"trailing_blank", "26 ", std::nullopt},
        IntCase{"leading_tab_is_not_a_blank", "\t26", std::nullopt},
        IntCase{"empty", "", std::nullopt}, IntCase{"blanks_only", "   ", std::nullopt},
        IntCase{"sign_alone", "-", std::nullopt}, IntCase{"plus_alone", "+", std::nullopt},
        IntCase{"two_signs", "+-5", std::nullopt}, IntCase{"inner_blank", "96 00", std::nullopt},
        IntCase{"letters_after_digits", "9600baud", std::nullopt}, IntCase{"dollar_hex", "$1A", 26},
        IntCase{"dollar_hex_lower", "$ff", 255}, IntCase{"x_hex", "x2580", 0x2580},
        IntCase{"upper_x_hex", "X2580", 0x2580}, IntCase{"zero_x_hex", "0x2580", 0x2580},
        IntCase{"zero_upper_x_hex", "0X2580", 0x2580},
        IntCase{"hex_all_ones_is_minus_one", "$FFFFFFFF", -1},
        IntCase{"hex_high_bit", "$80000000", INT32_MIN},
        IntCase{"hex_too_wide", "$100000000", std::nullopt},
        IntCase{"hex_leading_zeros_allowed", "$000000001", 1},
        IntCase{"dollar_alone", "$", std::nullopt}, IntCase{"zero_x_alone", "0x", std::nullopt},
        IntCase{"sign_before_prefix", "-$10", std::nullopt},
        IntCase{"hex_digit_after_decimal", "12AB", std::nullopt},
        IntCase{"bad_hex_digit", "$1G", std::nullopt}, IntCase{"x56e_is_hex", "x56e", 0x56e},
        IntCase{"blank_before_hex_prefix", "  $1A", 26}),
    [](const testing::TestParamInfo<IntCase>& row) { return std::string(row.param.name); });

struct UIntCase {
  const char* name;
  std::string text;
  std::optional<std::uint32_t> value;
};
std::ostream& operator<<(std::ostream& out, const UIntCase& row) { return out << row.name; }

class UnsignedFieldText : public testing::TestWithParam<UIntCase> {};

TEST_P(UnsignedFieldText, TakesEveryValueTheFieldHolds) {
  const UIntCase& c = GetParam();
  std::uint32_t value = 7;
  ASSERT_EQ(rtl::TryStrToUInt32(c.text, value), c.value.has_value()) << c.text;
  if (c.value) {
    EXPECT_EQ(value, *c.value);
  } else {
    EXPECT_EQ(value, 7u);
    EXPECT_THROW(rtl::StrToUInt32(c.text), rtl::EConvertError);
  }
}

// Both 32-bit ranges are accepted together, from -2147483648 to 4294967295. A negative number
// wraps modulo 2^32: -1 gives 4294967296 - 1 = 4294967295, and -2147483648 gives 2147483648.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsignedFieldText,
    testing::Values(UIntCase{"largest_unsigned", "4294967295", 4294967295u},
                    UIntCase{"just_above_signed_range", "2147483648", 2147483648u},
                    UIntCase{"above_32_bits", "4294967296", std::nullopt},
                    UIntCase{"minus_one_is_all_ones", "-1", 4294967295u},
                    UIntCase{"smallest_negative", "-2147483648", 2147483648u},
                    UIntCase{"below_smallest_negative", "-2147483649", std::nullopt},
                    UIntCase{"hex", "$FFFFFFFF", 4294967295u}, UIntCase{"default", "300", 300u},
                    UIntCase{"empty", "", std::nullopt}),
    [](const testing::TestParamInfo<UIntCase>& row) { return std::string(row.param.name); });

TEST(IntegerToText, SignedAndUnsignedDecimal) {
  EXPECT_EQ(rtl::IntToStr(0), "0");
  EXPECT_EQ(rtl::IntToStr(-103), "-103");
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negated it as a signed
  // value before taking its digits would overflow.
  EXPECT_EQ(rtl::IntToStr(INT32_MIN), "-2147483648");
  EXPECT_EQ(rtl::UIntToStr(4294967295u), "4294967295");
}

TEST(UpperCase, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(rtl::UpperCase("com4"), "COM4");
  // The explicit length of 5 carries the text past its zero byte, where a plain literal would end
  // after three characters.
  EXPECT_EQ(rtl::UpperCase(std::string("x\xE9z\0a", 5)), std::string("X\xE9Z\0A", 5));
  EXPECT_EQ(rtl::UpperCase("0x2580 -1 $ff"), "0X2580 -1 $FF");
}

}  // namespace
