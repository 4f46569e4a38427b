// The bytes a typed line sends: line endings, escapes and hex pairs. Pure functions.

#include "engine/send_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The ending goes after the decoded bytes. The terminal character matters only for FromSettings;
// the other four endings are fixed, whatever it is. Hex gets neither, as the typed pairs are all
// that is sent: 61 62 gives ab in every row.
TEST(SendText, LineEndingFollowsEveryFormButHex) {
  const std::string cr = "\r", none;
  const struct {
    const char* what;
    LineEnd end;
    // A std::string, as the zero byte is a real terminal character here: a plain C string would
    // end at it and look like none.
    std::string terminalChar;
    std::string plain;  // what "ab" sends as plain text (and with escapes on)
  } rows[] = {
      {"from the settings, CR there", LineEnd::FromSettings, cr, "ab\r"},
      {"from the settings, none there", LineEnd::FromSettings, none, "ab"},
      {"from the settings, the zero byte there", LineEnd::FromSettings, "\0"s, "ab\0"s},
      {"none replaces the settings' CR", LineEnd::None, cr, "ab"},
      {"CR where the settings have none", LineEnd::Cr, none, "ab\r"},
      {"LF replaces the settings' CR", LineEnd::Lf, cr, "ab\n"},
      {"CR LF replaces the settings' zero byte", LineEnd::CrLf, "\0"s, "ab\r\n"},
      {"CR LF where the settings have none", LineEnd::CrLf, none, "ab\r\n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TypedLineBytes("ab", TypedForm::Plain, row.end, row.terminalChar).bytes, row.plain)
        << row.what;
    EXPECT_EQ(TypedLineBytes("ab", TypedForm::Escapes, row.end, row.terminalChar).bytes, row.plain)
        << row.what << ", escapes on";
    EXPECT_EQ(TypedLineBytes("61 62", TypedForm::Hex, row.end, row.terminalChar).bytes, "ab")
        << row.what << ", hex: the bytes alone";
  }
}

TEST(SendText, LineEndWordsReadBackAndRejectTheRest) {
  for (LineEnd end :
       {LineEnd::FromSettings, LineEnd::None, LineEnd::Cr, LineEnd::Lf, LineEnd::CrLf}) {
    EXPECT_EQ(LineEndFromWord(LineEndWord(end)), end) << LineEndWord(end);
  }
  // Reading is exact: another case, a blank inside or after, or the letters turned round are
  // refused rather than taken for the nearest word.
  for (const char* word : {"", "CR", "cr lf", "crlf ", "\\r", "lfcr"}) {
    EXPECT_EQ(LineEndFromWord(word), std::nullopt) << word;
  }
}

// Places count from 1, and 0 means no fault. The error points at the backslash, not at the bad
// character after it: \xG1 behind an A is told at 2. Two ü take four bytes, yet the backslash
// behind them is character 3. In \\\y\z the first two backslashes are a good escape, so the first
// fault is at 3.
TEST(SendText, EscapesGiveTheirBytesOrTellWhereTheyAreWrong) {
  const struct {
    const char* what;
    std::string typed;
    std::string bytes;    // when errorAt is 0
    std::size_t errorAt;  // the character the error points at
    std::string problem;
  } rows[] = {
      {"every named escape", R"(\r\n\t\e\0\\)", "\r\n\t\x1B\0\\"s, 0, ""},
      {"hex escape, both cases", R"(\x41\x0d\xFf)", "A\r\xFF", 0, ""},
      {"text around escapes stays", R"(AT\r)", "AT\r", 0, ""},
      {"the zero byte does not end the text", R"(a\0b)", "a\0b"s, 0, ""},
      {"a digit after the two of \\x stays text", R"(\x414)", "A4", 0, ""},
      {"no backslash: unchanged", "plain text", "plain text", 0, ""},
      {"nothing", "", "", 0, ""},
      {"a backslash at the end", R"(abc\)", "", 4, "a \\ at the end stands for nothing"},
      {"an unknown letter", R"(ab\q)", "", 3, "\\ before \"q\" is no escape (\\\\ sends a \\)"},
      {"\\x with one digit at the end", R"(\x4)", "", 1, "\\x needs two hex digits"},
      {"\\x with a non-digit", R"(A\xG1)", "", 2, "\\x needs two hex digits"},
      {"the position counts characters, not bytes", "\xC3\xBC\xC3\xBC\\z", "", 3,
       "\\ before \"z\" is no escape (\\\\ sends a \\)"},
      {"a byte outside any UTF-8 character counts as one", "\xA9\xA9\\z", "", 3,
       "\\ before \"z\" is no escape (\\\\ sends a \\)"},
      {"a control byte after the backslash is named by value", "\\\t", "", 1,
       "\\ before byte 9 is no escape (\\\\ sends a \\)"},
      {"the first fault is told", R"(\\\y\z)", "", 3,
       "\\ before \"y\" is no escape (\\\\ sends a \\)"},
  };
  for (const auto& row : rows) {
    const SendBytes got = DecodeEscapes(row.typed);
    EXPECT_EQ(got.errorAt, row.errorAt) << row.what;
    EXPECT_EQ(got.problem, row.problem) << row.what;
    if (row.errorAt == 0) {
      EXPECT_EQ(got.bytes, row.bytes) << row.what;
    }
  }
}

// A character that is no hex digit is itself pointed at, so the G of "02 4G" is told at 5. A pair
// left half done is told at its first digit: "02 4" at 4 and "0 2" at 1. Spaces may stand between
// pairs but not inside one.
TEST(SendText, HexPairsGiveTheirBytesOrTellWhereTheyAreWrong) {
  const struct {
    const char* what;
    std::string typed;
    // The rows split "\x02" from "A" because a hex escape takes in all the hex digits that follow:
    // "\x02A" would be the one byte 0x2A.
    std::string bytes;
    std::size_t errorAt;
    std::string problem;
  } rows[] = {
      {"pairs with spaces", "02 41 0D",
       "\x02"
       "A\r",
       0, ""},
      {"pairs without spaces, either case", "02410d",
       "\x02"
       "A\r",
       0, ""},
      {"spaces before, between and after", "  00   ff ", "\0\xFF"s, 0, ""},
      {"nothing", "", "", 0, ""},
      {"only spaces", "   ", "", 0, ""},
      {"a letter beyond f", "02 4G", "", 5, "\"G\" is no hex digit"},
      {"a first digit that is none", "zz", "", 1, "\"z\" is no hex digit"},
      {"one digit at the end", "02 4", "", 4, "a byte needs two hex digits"},
      {"a space inside a pair", "0 2", "", 1, "a byte needs two hex digits"},
      {"a tab is no separator", "02\t41", "", 3, "byte 9 is no hex digit"},
      {"the position counts characters", "\xE2\x82\xAC", "", 1, "\"\xE2\x82\xAC\" is no hex digit"},
      {"the 0x prefix is not taken", "0x41", "", 2, "\"x\" is no hex digit"},
  };
  for (const auto& row : rows) {
    const SendBytes got = DecodeHex(row.typed);
    EXPECT_EQ(got.errorAt, row.errorAt) << row.what;
    EXPECT_EQ(got.problem, row.problem) << row.what;
    if (row.errorAt == 0) {
      EXPECT_EQ(got.bytes, row.bytes) << row.what;
    }
  }
}

// The CR LF must not go out by itself when the text before it is refused. The hex case is a lone
// digit, which makes no byte.
TEST(SendText, AMalformedLineSendsNothingAndGetsNoEnding) {
  const SendBytes escapes = TypedLineBytes(R"(a\)", TypedForm::Escapes, LineEnd::CrLf, "\r");
  EXPECT_FALSE(escapes.ok());
  EXPECT_EQ(escapes.bytes, "");
  EXPECT_FALSE(TypedLineBytes("4", TypedForm::Hex, LineEnd::CrLf, "\r").ok());
  // Plain text has no faults: a backslash is a backslash.
  EXPECT_EQ(TypedLineBytes(R"(a\)", TypedForm::Plain, LineEnd::None, "").bytes, "a\\");
}

// Neither form is cut at these lengths. The hex text is 15,000 characters with a blank after its
// last pair, and gives 5,000 bytes with no CR though one is asked for.
TEST(SendText, ALongLineIsTakenWhole) {
  const std::string line(100000, 'x');
  EXPECT_EQ(TypedLineBytes(line, TypedForm::Plain, LineEnd::Cr, "").bytes, line + "\r");
  std::string hex;
  for (int i = 0; i < 5000; ++i) hex += "41 ";
  EXPECT_EQ(TypedLineBytes(hex, TypedForm::Hex, LineEnd::Cr, "").bytes, std::string(5000, 'A'));
}

}  // namespace
