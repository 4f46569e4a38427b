/*
 * Runs tables of raw bytes through PaneLines and compares the lines that come back. The first
 * table fixes where text is split, the second how bytes that can't be drawn are made visible
 * within one line.
 */
#include "platform/forms/pane_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The result has one line more than there are breaks, so "\r\n\r\n" gives three empty lines. CR LF
// counts once, but LF CR counts twice.
TEST(PaneLines, SplitsAtEveryKindOfLineBreak) {
  const struct {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty text is one empty line", "", {""}},
      {"CR LF ends the line and opens an empty one", "OK\r\n", {"OK", ""}},
      {"CR LF inside", "AB\r\nCD", {"AB", "CD"}},
      {"lone LF", "a\nb", {"a", "b"}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"only breaks", "\r\n\r\n", {"", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(forms::PaneLines(c.bytes), c.lines) << c.what;
}

// Control bytes become the picture at U+2400 plus their value, so 0x1B gives U+241B; DEL has its
// own, U+2421. Bytes that are not valid UTF-8 are marked one by one in hex.
TEST(PaneLines, ShowsEveryByteVisibly) {
  const struct {
    const char* what;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"zero byte hides nothing after it", std::string("A\0B", 3), "A\u2400B"},
      {"text beginning with a zero byte", std::string("\0", 1), "\u2400"},
      {"tab stays a tab", "a\tb", "a\tb"},
      {"escape and bell as control pictures", "\x1b[0m\x07", "\u241b[0m\u2407"},
      {"DEL", "\x7f", "\u2421"},
      {"valid UTF-8 as text", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", "gr\u00fc\u00df \u20ac"},
      {"invalid byte gives its value", "\xFF\x80", "\u2039FF\u203A\u203980\u203A"},
      {"truncated sequence", "a\xE2\x82", "a\u2039E2\u203A\u203982\u203A"},
      {"overlong encoding", "\xC0\xAF", "\u2039C0\u203A\u2039AF\u203A"},
      {"C1 control shows as a mark", "\xC2\x85", "\u2039U+0085\u203A"},
      {"line separator is not a break", "a\xE2\x80\xA8" "b", "a\u2039U+2028\u203Ab"},
  };
  for (const auto& c : cases) {
    const Lines lines = forms::PaneLines(c.bytes);
    // The size is asserted before lines[0] is read, and it also proves that U+2028 does not split
    // the line.
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0], c.shown) << c.what;
  }
}

}  // namespace
