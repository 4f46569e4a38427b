// A filter over a store without a window: many lines are shared out over threads, and what comes
// back must be what one pass over the lines would give, in order.

#include "platform/forms/line_filter.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/forms/line_layout.h"

namespace {

// Holds the line filter against two plain yardsticks. The first test fills a store with some
// ninety thousand random lines and compares the numbers FilterLines returns with a list built by
// calling Passes line after line. The second compares Passes itself with QRegularExpression run on
// the text ShowStoredLine gives. Both tests seed their generators with fixed numbers, so a failure
// comes back on the next run.
TEST(FilterLines, ManyLinesOverThreadsGiveWhatOnePassGives) {
  forms::LineStore store;
  std::mt19937 random(7);
  std::string lines;
  for (int i = 0; i < 90001; ++i) {
    std::string line(static_cast<std::size_t>(random() % 24), '\0');
    for (char& c : line) c = static_cast<char>(random() % 3 == 0 ? random() : 'a' + random() % 4);
    // A CR or LF among the random bytes would split the line and upset the count below: 90001
    // lines ended by LF, plus "last", make 90002.
    for (char& c : line) c = c == '\r' || c == '\n' ? '.' : c;
    lines += line;
    lines += '\n';
  }
  lines += "last";
  store.Add(lines);
  ASSERT_EQ(store.Count(), 90002U);

  struct Row {
    const char* text;
    bool regex;
    bool caseSensitive;
  };
  const Row rows[] = {{"ab+c", true, false}, {"DAD", false, false}, {"\u2039x[89]", true, true}};
  for (const Row& row : rows) {
    const auto filter =
        forms::LineFilter::Make(QString::fromUtf8(row.text), row.regex, row.caseSensitive, nullptr);
    ASSERT_TRUE(filter.has_value()) << row.text;
    for (const std::size_t from : {std::size_t{0}, std::size_t{12345}}) {
      std::vector<std::uint64_t> onePass;
      for (std::size_t line = from; line < store.Count(); ++line) {
        if (filter->Passes(store[line])) onePass.push_back(1000 + line);
      }
      ASSERT_GT(onePass.size(), 100U) << row.text;
      EXPECT_EQ(forms::FilterLines(store, from, 1000, *filter), onePass) << row.text;
    }
  }
}

// A regular expression lets through exactly the lines whose shown text Qt's own class finds it
// in, marks and characters beyond ASCII included, with and without case.
TEST(LineFilter, ARegularExpressionPassesWhatQtsClassMatches) {
  std::vector<std::string> lines = {"Temp=21 OK",
                                    "temp=99 ALARM",
                                    "caf\xc3\xa9 \xc3\x89t\xc3\xa9",
                                    std::string("\x00\x1b[31m\xff end", 10),
                                    "\t tab",
                                    "",
                                    "alarm off, \xc3\xa9t\xc3\xa9"};
  std::mt19937 random(11);
  for (int i = 0; i < 300; ++i) {
    std::string line(static_cast<std::size_t>(random() % 40), '\0');
    for (char& c : line) c = static_cast<char>(random() % 2 ? random() : 'A' + random() % 40);
    for (char& c : line) c = c == '\r' || c == '\n' ? '.' : c;
    lines.push_back(line);
  }
  // Each pattern must find something with and without case. Of the fixed lines, "^temp=\\d+" finds
  // just "temp=99 ALARM" with case kept, and "Temp=21 OK" as well without.
  const char* const patterns[] = {
      "alarm",        "^temp=\\d+",     "\u00e9t\u00e9", "\u2039NUL\u203a",
      "\u2039x[A-F]", "[[:upper:]]{3}", "\\s$",          "^$"};
  for (const char* pattern : patterns) {
    for (const bool caseSensitive : {false, true}) {
      const QString text = QString::fromUtf8(pattern);
      const auto filter = forms::LineFilter::Make(text, true, caseSensitive, nullptr);
      ASSERT_TRUE(filter.has_value()) << pattern;
      const QRegularExpression qt(text, caseSensitive ? QRegularExpression::NoPatternOption
                                                      : QRegularExpression::CaseInsensitiveOption);
      int passed = 0;
      for (const std::string& bytes : lines) {
        // The line has no style runs: a filter judges text, so colours play no part here.
        const forms::StoredLine line{bytes, {}};
        const bool wanted = qt.match(forms::ShowStoredLine(line).text).hasMatch();
        EXPECT_EQ(filter->Passes(line), wanted)
            << pattern << " on " << testing::PrintToString(bytes);
        passed += wanted ? 1 : 0;
      }
      EXPECT_GT(passed, 0) << pattern << ": a row that finds nothing tells nothing";
    }
  }
}

}  // namespace
