// The checksums against their published check values, and the \k{NAME} escape that sends them.

#include "engine/checksums.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/send_text.h"

namespace {

using namespace std::string_literals;

// The nine bytes are 0x31 to 0x39, so the two simple sums can be checked by hand. The four CRCs
// differ in polynomial, start value, bit order or final XOR, and a mistake in one of these gives
// another value here.
TEST(Checksums, PublishedCheckValuesOf123456789) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc16Modbus(check), 0x4B37);
  EXPECT_EQ(Crc16CcittFalse(check), 0x29B1);
  EXPECT_EQ(Crc16Xmodem(check), 0x31C3);
  EXPECT_EQ(Crc32(check), 0xCBF43926u);
  // The nine 0x30 parts cancel down to a single 0x30, and 1^2^...^9 is 1, which together give
  // 0x31.
  EXPECT_EQ(XorSum(check), 0x31);
  EXPECT_EQ(ByteSum(check), 0xDD);  // 477 modulo 256
  EXPECT_EQ(Lrc(check), 0x23);      // 256 - 0xDD
  EXPECT_EQ(Crc16Modbus(""), 0xFFFF) << "no bytes: the initial value";
  EXPECT_EQ(Crc32(""), 0u);
  // The result of the first run goes in as the start of the second. This works because the Modbus
  // CRC has no final XOR, so its result is also its running register.
  EXPECT_EQ(Crc16ModbusMore(Crc16Modbus("1234"), "56789"), 0x4B37) << "continued in two runs";
}

TEST(Checksums, EscapesInsertTheChecksumOfTheBytesBeforeThem) {
  const struct {
    const char* what;
    // Raw literals keep the backslashes, so DecodeEscapes itself has to interpret them.
    std::string typed;
    // Expected bytes that hold a zero need the s suffix, since a plain literal would end at its
    // first zero. "FA" stands in a literal of its own because \x02FA would be read as one hex
    // escape. Both lrc rows add 1 + 3 + 2 = 6, and 256 - 6 is 0xFA.
    std::string bytes;
  } rows[] = {
      {"modbus, low byte first: the classic read request", R"(\x01\x03\x00\x00\x00\x02\k{modbus})",
       "\x01\x03\x00\x00\x00\x02\xC4\x0B"s},
      {"ccitt, high byte first", R"(123456789\k{ccitt})", "123456789\x29\xB1"},
      {"xmodem, high byte first", R"(123456789\k{xmodem})", "123456789\x31\xC3"},
      {"crc32, low byte first", R"(123456789\k{crc32})", "123456789\x26\x39\xF4\xCB"},
      {"lrc of bytes, as two hex digits", R"(\x01\x03\x00\x00\x00\x02\k{lrc})",
       "\x01\x03\x00\x00\x00\x02"
       "FA"s},
      {"lrc of a Modbus ASCII frame typed as text: its pairs' values",
       R"(:010300000002\k{lrc}\r\n)", ":010300000002FA\r\n"},
      {"nmea: after the last $, with its star",
       R"($GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\k{nmea}\r\n)",
       "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"},
      {"nmea: an encapsulated sentence starts at !", R"(junk$x!AIVDM,1\k{nmea})",
       "junk$x!AIVDM,1*" + HexByte(XorSum("AIVDM,1"))},
      {"xor, one byte", R"(123456789\k{xor})", "123456789\x31"},
      {"sum, one byte", R"(123456789\k{sum})", "123456789\xDD"},
      {"a second checksum covers the first", R"(A\k{xor}\k{xor})", "AA\0"s},
      {"at the start: the checksum of nothing", R"(\k{modbus})", "\xFF\xFF"},
  };
  for (const auto& row : rows) {
    const SendBytes got = DecodeEscapes(row.typed);
    EXPECT_TRUE(got.ok()) << row.what << ": " << got.problem;
    EXPECT_EQ(got.bytes, row.bytes) << row.what;
  }
}

// DecodeHex must go on after a token: in 0102\k{xor}FF the token gives 1^2 = 3 and FF still
// follows as a pair.
TEST(Checksums, HexInputTakesTheSameTokenBetweenItsPairs) {
  const struct {
    const char* what;
    std::string typed;
    std::string bytes;
    // Positions count from 1, so the backslash at index 3 of "01 \k{crc8}" is 4, and 0 is left to
    // mean no error.
    std::size_t errorAt;
    std::string problem;
  } rows[] = {
      {"between pairs", R"(01 03 00 00 00 02 \k{modbus})", "\x01\x03\x00\x00\x00\x02\xC4\x0B"s, 0,
       ""},
      {"right after a pair, pairs after it", R"(0102\k{xor}FF)", "\x01\x02\x03\xFF"s, 0, ""},
      {"an unknown name, at its backslash", R"(01 \k{crc8})", "", 4,
       "\\k{crc8} names no checksum (modbus, ccitt, xmodem, crc32, lrc, xor, sum, nmea)"},
      {"no braces", R"(01 \kmodbus)", "", 4, "\\k needs a checksum name in braces: \\k{modbus}"},
      {"a lone backslash is still no hex digit", R"(01 \x)", "", 4, "\"\\\" is no hex digit"},
  };
  for (const auto& row : rows) {
    const SendBytes got = DecodeHex(row.typed);
    EXPECT_EQ(got.errorAt, row.errorAt) << row.what;
    EXPECT_EQ(got.problem, row.problem) << row.what;
    // Failing rows carry an empty bytes field only as a filler, so it is not compared.
    if (row.errorAt == 0) {
      EXPECT_EQ(got.bytes, row.bytes) << row.what;
    }
  }
}

// A token at the very start is reported at 1, never 0, which keeps it apart from success.
TEST(Checksums, ABadTokenAmongEscapesIsAnErrorAtItsBackslash) {
  const struct {
    const char* what;
    std::string typed;
    std::size_t errorAt;
    std::string problem;
  } rows[] = {
      {"an unknown name", R"(ab\k{CRC16})", 3,
       "\\k{CRC16} names no checksum (modbus, ccitt, xmodem, crc32, lrc, xor, sum, nmea)"},
      {"names are lower case", R"(\k{Modbus})", 1,
       "\\k{Modbus} names no checksum (modbus, ccitt, xmodem, crc32, lrc, xor, sum, nmea)"},
      {"\\k at the end", R"(ab\k)", 3, "\\k needs a checksum name in braces: \\k{modbus}"},
      {"no closing brace", R"(\k{modbus)", 1, "\\k needs a checksum name in braces: \\k{modbus}"},
      {"an empty name", R"(x\k{})", 2,
       "\\k{} names no checksum (modbus, ccitt, xmodem, crc32, lrc, xor, sum, nmea)"},
  };
  for (const auto& row : rows) {
    const SendBytes got = DecodeEscapes(row.typed);
    EXPECT_EQ(got.errorAt, row.errorAt) << row.what;
    EXPECT_EQ(got.problem, row.problem) << row.what;
  }
}

}  // namespace
