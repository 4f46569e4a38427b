/*
 * Checks how bytes are split into lines and made visible for display. The first test looks at line
 * breaks alone, the others at control and invalid bytes, which, the tab apart, come out as marks
 * in single guillemets holding a name, a byte value or a code point.
 */
#include "platform/rtl/pane_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A CR takes an LF right after it into the same break; any other CR or LF is a break of its own.
// So CR CR LF is a CR and then a CR LF, two breaks with an empty line between them. N breaks give
// N + 1 lines, which is why a final break leaves an empty last line.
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
  for (const auto& c : cases) EXPECT_EQ(rtl::PaneLines(c.bytes), c.lines) << c.what;
}

// Marks are written here as <...> for ‹...›.
std::string Marked(std::string text) {
  // The loop ends because the inserted UTF-8 bytes (E2 80 B9) contain no '<', so each pass leaves
  // one fewer.
  for (std::size_t at; (at = text.find('<')) != std::string::npos;) text.replace(at, 1, "\u2039");
  for (std::size_t at; (at = text.find('>')) != std::string::npos;) text.replace(at, 1, "\u203A");
  return text;
}

TEST(PaneLines, ShowsEveryByteVisibly) {
  const struct {
    const char* what;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"zero byte hides nothing after it", std::string("A\0B", 3), "A<NUL>B"},
      {"text beginning with a zero byte", std::string("\0", 1), "<NUL>"},
      {"tab stays a tab", "a\tb", "a\tb"},
      {"escape and bell by their names", "\x1b[0m\x07", "<ESC>[0m<BEL>"},
      {"the other control bytes too", "\x01\x0c\x1f", "<SOH><FF><US>"},
      {"DEL", "\x7f", "<DEL>"},
      {"valid UTF-8 as text", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", "gr\u00fc\u00df \u20ac"},
      {"invalid byte gives its value, apart from the form feed's name", "\xFF\x80\x0C",
       "<xFF><x80><FF>"},
      {"truncated sequence", "a\xE2\x82", "a<xE2><x82>"},
      {"overlong encoding", "\xC0\xAF", "<xC0><xAF>"},
      {"surrogate", "\xED\xA0\x80", "<xED><xA0><x80>"},
      {"C1 control shows as a mark", "\xC2\x85", "<U+0085>"},
      {"line separator is not a break",
       "a\xE2\x80\xA8"
       "b",
       "a<U+2028>b"},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a",
       "<U+FEFF>a"},
  };
  for (const auto& c : cases) {
    const Lines lines = rtl::PaneLines(c.bytes);
    // Fatal because lines[0] below needs a line to exist. If U+2028 or U+0085 counted as a break,
    // its row would give two lines and stop here.
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0], Marked(c.shown)) << c.what;
  }
}

TEST(PaneLines, NulEscAndBellLookDifferent) {
  const Lines nul = rtl::PaneLines(std::string("\0", 1));
  const Lines esc = rtl::PaneLines("\x1b");
  const Lines bel = rtl::PaneLines("\x07");
  EXPECT_NE(nul, esc);
  EXPECT_NE(esc, bel);
  EXPECT_NE(nul, bel);
}

}  // namespace
