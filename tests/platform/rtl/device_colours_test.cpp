/*
 * Feeds terminal output with escape sequences to a filter, and checks the text that remains and
 * the style runs that colour it. One DeviceColours object carries both its current style and an
 * unfinished sequence from one Filter call to the next, so the order of the calls matters. Run
 * starts count bytes of the filtered text of one call, without the sequences taken out.
 */
#include "platform/rtl/device_colours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rtl::DeviceColours;
using rtl::kPaneColour;
using rtl::StyleRun;
using rtl::TextStyle;

// Colours are written as 0xRRGGBB, so the SGR values 1;2;3 in the table below become 0x010203.
constexpr std::int32_t kRed = 0xCD0000;
constexpr std::int32_t kBrightGreen = 0x00FF00;

// The text of one or more calls, each run written as [start:style] with the style compared.
struct Row {
  const char* what;
  std::vector<std::string> calls;  // bytes given in turn; the last call's result is checked
  std::string text;
  // Empty when the whole text has the pane's own style. Otherwise the first run starts at 0, even
  // if it is plain: "a", red, "b" gives a plain run at 0 and a red one at 1.
  std::vector<StyleRun> runs;
};

TEST(DeviceColours, TakesOutEverySequenceAndColoursTheTextAfterAnSgr) {
  const TextStyle red{.foreground = kRed};
  const TextStyle boldRed{.foreground = kRed, .bold = true};
  // Some literals are cut in two after \x1b because a hex escape takes in every hex digit that
  // follows: "\x1b7b" would be read as one escape and not as ESC, "7", "b". For the 256 colours,
  // 196 - 16 = 180 = 5 * 36, which is full red without green or blue.
  const Row rows[] = {
      {"plain text passes as it is, line breaks included", {"OK\r\n\t"}, "OK\r\n\t", {}},
      {"a colour colours what follows", {"a\x1b[31mb"}, "ab", {{0, {}}, {1, red}}},
      {"bold and colour in one SGR", {"\x1b[1;31mX"}, "X", {{0, boldRed}}},
      {"reset gives back the pane's style", {"\x1b[31mr\x1b[0mn"}, "rn", {{0, red}, {1, {}}}},
      {"an empty SGR resets too", {"\x1b[31mr\x1b[mn"}, "rn", {{0, red}, {1, {}}}},
      {"bright colours", {"\x1b[92mg"}, "g", {{0, {.foreground = kBrightGreen}}}},
      {"256 colours", {"\x1b[38;5;196mx"}, "x", {{0, {.foreground = 0xFF0000}}}},
      {"any colour, and a background",
       {"\x1b[38;2;1;2;3;44mx"},
       "x",
       {{0, {.foreground = 0x010203, .background = 0x0000EE}}}},
      {"39 and 22 undo colour and bold alone",
       {"\x1b[1;31;39mA\x1b[22mB"},
       "AB",
       {{0, {.bold = true}}, {1, {}}}},
      {"an SGR that changes nothing leaves no run", {"a\x1b[0mb"}, "ab", {}},
      {"cursor moves and erases are hidden", {"\x1b[2J\x1b[H\x1b[10;5Hx\x1b[K"}, "x", {}},
      {"a private CSI is hidden and no SGR", {"\x1b[?25l\x1b[>4mx"}, "x", {}},
      {"an OSC title ended by BEL", {"\x1b]0;title\x07x"}, "x", {}},
      {"an OSC ended by ESC backslash", {"\x1b]8;;http://a\x1b\\x"}, "x", {}},
      {"a two-byte sequence",
       {"\x1b=a\x1b"
        "7b\x1b"
        "8"},
       "ab",
       {}},
      {"a character set choice (three bytes)", {"\x1b(Bx"}, "x", {}},
      {"a sequence split across calls is held", {"a\x1b[3", "1mb"}, "b", {{0, red}}},
      {"split right after ESC", {"\x1b", "[1mb"}, "b", {{0, {.bold = true}}}},
      {"the style goes on into the next call", {"\x1b[31m", "still"}, "still", {{0, red}}},
      {"an OSC split across calls", {"\x1b]0;ti", "tle\x07z"}, "z", {}},
      {"a control byte breaks a CSI and shows", {"\x1b[3\n1mx"}, "\n1mx", {}},
      {"ESC breaks a CSI and starts its own", {"\x1b[3\x1b[31mx"}, "x", {{0, red}}},
      {"a lone ESC before text is left out", {"\x1b\x01x"}, "\x01x", {}},
      {"an unended OSC broken by another sequence", {"\x1b]0;t\x1b[31mx"}, "x", {{0, red}}},
  };
  for (const Row& row : rows) {
    // A new filter for each row, as a style or half a sequence left from one row would change the
    // next.
    DeviceColours colours;
    rtl::StyledBytes out;
    // Each call replaces `out`, so a split row checks only what its last call gave: "a" comes out
    // of the first call and is not in the expected "b".
    for (const std::string& call : row.calls) out = colours.Filter(call);
    EXPECT_EQ(out.bytes, row.text) << row.what;
    EXPECT_EQ(out.runs, row.runs) << row.what;
  }
}

TEST(DeviceColours, AnEndlessSequenceIsGivenUpAsText) {
  DeviceColours colours;
  // ESC, "[" and kLongestSequence digits, with no final letter to end the sequence.
  const std::string endless = "\x1b[" + std::string(rtl::kLongestSequence, '1');
  const rtl::StyledBytes out = colours.Filter(endless + "x");
  // The expected text is the first kLongestSequence + 1 bytes, then the last "1" and the "x",
  // which together are exactly what was put in.
  EXPECT_EQ(out.bytes, endless.substr(0, rtl::kLongestSequence + 1) + "1x")
      << "what it held shows, and nothing is lost";
  EXPECT_EQ(colours.Filter("y").bytes, "y") << "and the filter reads text again";
}

// Checks the ends of each range. The colour cube runs from 16, black, to 16 + 215 = 231, white.
// The greys run from 232 with 8 in each part to 255 with 8 + 23 * 10 = 238, which is 0xEE.
TEST(DeviceColours, PaletteCoversTheBasicCubeAndGreys) {
  EXPECT_EQ(rtl::PaletteColour(1), kRed);
  EXPECT_EQ(rtl::PaletteColour(16), 0x000000);
  EXPECT_EQ(rtl::PaletteColour(231), 0xFFFFFF);
  EXPECT_EQ(rtl::PaletteColour(232), 0x080808);
  EXPECT_EQ(rtl::PaletteColour(255), 0xEEEEEE);
}

}  // namespace
