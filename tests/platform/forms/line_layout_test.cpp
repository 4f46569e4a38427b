// A stored line's shown text, the fast way a filter reads it, against the whole showing that
// paint and find use: the two must never differ, or a filter would pass lines find cannot find.

#include "platform/forms/line_layout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/forms/font_coverage.h"

namespace {

// Compares two ways of getting a line's shown text: ShownTextOf, which writes into a string it is
// given, and ShowStoredLine, which builds the whole showing. Each case is a Row that
// ExpectSameText turns into a StoredLine and shows both ways. Chosen edge cases come first, then
// 500 random lines from a fixed seed.
struct Row {
  const char* what;
  std::string bytes;
  std::vector<rtl::StyleRun> runs;
};

void ExpectSameText(const Row& row) {
  const forms::StoredLine line{row.bytes, row.runs};
  // The string starts out filled, so a ShownTextOf that appended instead of replacing would fail.
  QString fast = QStringLiteral("left from the line before");
  forms::ShownTextOf(line, fast);
  EXPECT_EQ(fast.toStdString(), forms::ShowStoredLine(line).text.toStdString()) << row.what;
}

TEST(ShownTextOf, GivesTheTextOfTheWholeShowing) {
  // Whether a character shows as a mark depends on what the fonts draw, so that must be settled
  // before the two ways are compared.
  forms::LearnFontCoverage();
  forms::WaitForFontCoverageForTesting();
  const rtl::TextStyle red{1, rtl::kPaneColour, true};
  const Row rows[] = {
      {"empty", "", {}},
      {"printable with tabs", "a\tb  c~", {}},
      {"control bytes and DEL", std::string("\x00\x01\x1b[x\x7f", 6), {}},
      {"breaks inside are dropped, CR LF as one", "a\rb\nc\r\nd\n\re", {}},
      {"bytes outside UTF-8", "\xff\xfe\x80 \xc3", {}},
      {"overlong and surrogate sequences", "\xc0\xaf\xed\xa0\x80", {}},
      {"C1, separators and the byte order mark",
       "\xc2\x85\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf",
       {}},
      {"letters beyond ASCII", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", {}},
      {"beyond the basic plane", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbd", {}},
      {"private use and unassigned", "\xee\x80\x80\xf3\xb0\x80\x80\xe0\xb8\x81", {}},
      {"format and space characters", "\xe2\x80\x8b\xe3\x80\x80\xc2\xa0", {}},
      {"a character split by a colour change", "x\xc3\xa9y", {{0, {}}, {2, red}}},
      {"a break split by a colour change", "a\r\nb", {{0, {}}, {2, red}, {3, {}}}},
      {"colours over marks", std::string("\x01ok\x02\xff", 5), {{0, red}, {3, {}}}},
  };
  for (const Row& row : rows) ExpectSameText(row);

  std::mt19937 random(1234);
  for (int i = 0; i < 500; ++i) {
    std::string bytes(static_cast<std::size_t>(random() % 80), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::vector<rtl::StyleRun> runs;
    // Odd rounds change colour at the middle byte, which may fall inside a character or a CR LF.
    if (i % 2 == 1 && !bytes.empty()) runs = {{0, {}}, {bytes.size() / 2, red}};
    ExpectSameText({"random bytes", bytes, runs});
  }
}

}  // namespace
