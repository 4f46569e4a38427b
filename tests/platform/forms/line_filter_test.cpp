// A filter over a store without a window: many lines are shared out over threads, and what comes
// back must be what one pass over the lines would give, in order.

#include "platform/forms/line_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(FilterLines, ManyLinesOverThreadsGiveWhatOnePassGives) {
  forms::LineStore store;
  std::mt19937 random(7);
  std::string lines;
  for (int i = 0; i < 90001; ++i) {
    std::string line(static_cast<std::size_t>(random() % 24), '\0');
    for (char& c : line) c = static_cast<char>(random() % 3 == 0 ? random() : 'a' + random() % 4);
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

}  // namespace
