/*
 * Checks the way of received bytes from the device to the pane's stored lines. DeviceColours takes
 * escape sequences out of the bytes and gives back the remaining text with style runs, keeping an
 * unfinished sequence and the current style from one call to the next. LineStore takes such text,
 * splits it into lines and gives each line its own runs. The tests feed both with small tables or
 * generated packets and compare the exact bytes, run positions, line counts and memory use.
 */
#include "platform/forms/device_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/forms/line_store.h"
#include "platform/forms/pane_text.h"

namespace {

using forms::DeviceColours;
using forms::kPaneColour;
using forms::StyleRun;
using forms::TextStyle;

// Colours are 0xRRGGBB: the SGR parameters 38;2;1;2;3 below give 0x010203.
constexpr std::int32_t kRed = 0xCD0000;
constexpr std::int32_t kBrightGreen = 0x00FF00;

// The text of one or more calls, each run written as [start:style] with the style compared.
struct Row {
  const char* what;
  std::vector<std::string> calls;  // bytes given in turn; the last call's result is checked
  std::string text;
  // Starts count in the filtered text, not in the input: in a ESC[31m b the red run starts at 1.
  // No runs means that all the text has the pane's own style.
  std::vector<StyleRun> runs;
};

TEST(DeviceColours, TakesOutEverySequenceAndColoursTheTextAfterAnSgr) {
  const TextStyle red{.foreground = kRed};
  const TextStyle boldRed{.foreground = kRed, .bold = true};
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
    // A new filter for each row, since a style or a held sequence would otherwise carry over into
    // the next one.
    DeviceColours colours;
    forms::StyledBytes out;
    // Only the last result is kept, so the a given before a split sequence is missing from that
    // row's expected text.
    for (const std::string& call : row.calls) out = colours.Filter(call);
    EXPECT_EQ(out.bytes, row.text) << row.what;
    EXPECT_EQ(out.runs, row.runs) << row.what;
  }
}

TEST(DeviceColours, AnEndlessSequenceIsGivenUpAsText) {
  DeviceColours colours;
  // ESC, the bracket and kLongestSequence digits make a sequence two bytes longer than that
  // constant, with no final letter to end it.
  const std::string endless = "\x1b[" + std::string(forms::kLongestSequence, '1');
  const forms::StyledBytes out = colours.Filter(endless + "x");
  // The expected value is the whole input again: the first part ends one digit short, and 1x
  // supplies that digit and the x.
  EXPECT_EQ(out.bytes, endless.substr(0, forms::kLongestSequence + 1) + "1x")
      << "what it held shows, and nothing is lost";
  EXPECT_EQ(colours.Filter("y").bytes, "y") << "and the filter reads text again";
}

TEST(DeviceColours, PaletteCoversTheBasicCubeAndGreys) {
  EXPECT_EQ(forms::PaletteColour(1), kRed);
  // 16 and 231 are the black and white corners of the colour cube. The greys start at 8 and rise
  // by 10, so 255 is 8 + 23 * 10 = 238, or EE.
  EXPECT_EQ(forms::PaletteColour(16), 0x000000);
  EXPECT_EQ(forms::PaletteColour(231), 0xFFFFFF);
  EXPECT_EQ(forms::PaletteColour(232), 0x080808);
  EXPECT_EQ(forms::PaletteColour(255), 0xEEEEEE);
}

std::vector<StyleRun> Runs(const forms::StoredLine& line) {
  return {line.runs.begin(), line.runs.end()};
}

TEST(LineStore, SplitsLinesAndCarriesStylesAcrossBreaks) {
  forms::LineStore store;
  const TextStyle red{.foreground = kRed};
  // "ab" plain, then red from "c" on, over a break.
  const forms::StyledBytes text{"abc\r\nde\rf", {{0, {}}, {2, red}}};
  EXPECT_EQ(store.Add(text), 3u);
  ASSERT_EQ(store.Count(), 3u);
  EXPECT_EQ(store[0].bytes, "abc");
  EXPECT_EQ(Runs(store[0]), (std::vector<StyleRun>{{0, {}}, {2, red}}));
  EXPECT_EQ(store[1].bytes, "de");
  EXPECT_EQ(Runs(store[1]), (std::vector<StyleRun>{{0, red}}));
  EXPECT_EQ(store[2].bytes, "f");

  // The text has four lines, 1, 2, 3 and the empty one after the last break; the limit applies to
  // this text alone, so the three lines already stored stay.
  EXPECT_EQ(store.Add("1\n2\n3\n", {}, 2), 2u) << "only the newest two: 3 and the empty one";
  EXPECT_EQ(store[3].bytes, "3");
  EXPECT_EQ(store[4].bytes, "");
  store.DropOldest(2);
  EXPECT_EQ(store[0].bytes, "f");
  // The store holds f, 3 and the empty line here; erasing 1 takes out the 3, and index 7 is
  // outside and changes nothing.
  store.Erase(1);
  store.Erase(7);
  EXPECT_EQ(store.Count(), 2u);
  EXPECT_EQ(store[1].bytes, "");
  store.DropOldest(10);
  EXPECT_EQ(store.Count(), 0u);
}

// The store splits as the pane's text rules say (pane_text.h), newest lines or all.
TEST(LineStore, SplitsAsThePanesRulesSay) {
  const char* texts[] = {"",       "OK\r\n",   "AB\r\nCD", "a\nb", "a\rb",
                         "a\n\rb", "a\r\r\nb", "\r\n\r\n", "\r",   "no break"};
  for (const char* text : texts) {
    // 100 is more than any of these texts has lines, so it stands for keeping all of them.
    for (std::size_t newest : {std::size_t{1}, std::size_t{2}, std::size_t{100}}) {
      forms::LineStore store;
      const std::vector<std::string> all = forms::PaneLines(text);
      const std::size_t added = store.Add(text, {}, newest);
      const std::size_t kept = std::min(newest, all.size());
      ASSERT_EQ(added, kept) << text;
      for (std::size_t i = 0; i < kept; ++i) {
        EXPECT_EQ(store[i].bytes, all[all.size() - kept + i]) << text << " newest " << newest;
      }
    }
  }
}

// The bytes of dropped lines are let go of, so the memory follows the lines kept.
TEST(LineStore, MemoryFollowsTheLinesKept) {
  forms::LineStore store;
  const std::string line(127, 'x');
  std::string packet;
  for (int i = 0; i < 1000; ++i) packet += line + "\n";
  // The last break of the packet is cut off, since it would add an empty line each time; so 100
  // packets give exactly 100000 lines.
  for (int p = 0; p < 100; ++p) store.Add(packet.substr(0, packet.size() - 1));
  ASSERT_EQ(store.Count(), 100000u);
  // With its break a line is 128 bytes, 12.8 million in all, and the limit leaves a tenth on top
  // for overhead.
  EXPECT_LT(store.BlockBytes(), 100000u * 128 * 11 / 10) << "about the bytes themselves";
  EXPECT_EQ(store[99999].bytes, line);
  // Ten lines remain, far less than the limit of 1 MiB; the wide margin allows for a partly used
  // block.
  store.DropOldest(99990);
  EXPECT_LT(store.BlockBytes(), 1024u * 1024) << "the dropped lines' blocks went";
  EXPECT_EQ(store[0].bytes, line);
  store.Clear();
  EXPECT_EQ(store.BlockBytes(), 0u);
  store.Add("again");
  EXPECT_EQ(store[0].bytes, "again");
}

}  // namespace
