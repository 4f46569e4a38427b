#include "platform/forms/line_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/device_colours.h"
#include "platform/rtl/pane_text.h"

namespace {

using rtl::StyleRun;
using rtl::TextStyle;

constexpr std::int32_t kRed = 0xCD0000;

std::vector<StyleRun> Runs(const forms::StoredLine& line) {
  return {line.runs.begin(), line.runs.end()};
}

TEST(LineStore, SplitsLinesAndCarriesStylesAcrossBreaks) {
  forms::LineStore store;
  const TextStyle red{.foreground = kRed};
  // "ab" plain, then red from "c" on, over a break.
  const rtl::StyledBytes text{"abc\r\nde\rf", {{0, {}}, {2, red}}};
  EXPECT_EQ(store.Add(text), 3u);
  ASSERT_EQ(store.Count(), 3u);
  EXPECT_EQ(store[0].bytes, "abc");
  EXPECT_EQ(Runs(store[0]), (std::vector<StyleRun>{{0, {}}, {2, red}}));
  EXPECT_EQ(store[1].bytes, "de");
  EXPECT_EQ(Runs(store[1]), (std::vector<StyleRun>{{0, red}}));
  EXPECT_EQ(store[2].bytes, "f");

  EXPECT_EQ(store.Add("1\n2\n3\n", {}, 2), 2u) << "only the newest two: 3 and the empty one";
  EXPECT_EQ(store[3].bytes, "3");
  EXPECT_EQ(store[4].bytes, "");
  store.DropOldest(2);
  EXPECT_EQ(store[0].bytes, "f");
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
    for (std::size_t newest : {std::size_t{1}, std::size_t{2}, std::size_t{100}}) {
      forms::LineStore store;
      const std::vector<std::string> all = rtl::PaneLines(text);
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
  for (int p = 0; p < 100; ++p) store.Add(packet.substr(0, packet.size() - 1));
  ASSERT_EQ(store.Count(), 100000u);
  EXPECT_LT(store.BlockBytes(), 100000u * 128 * 11 / 10) << "about the bytes themselves";
  EXPECT_EQ(store[99999].bytes, line);
  store.DropOldest(99990);
  EXPECT_LT(store.BlockBytes(), 1024u * 1024) << "the dropped lines' blocks went";
  EXPECT_EQ(store[0].bytes, line);
  store.Clear();
  EXPECT_EQ(store.BlockBytes(), 0u);
  store.Add("again");
  EXPECT_EQ(store[0].bytes, "again");
}

// A text added in pieces, each continuing the last line, leaves the store as the whole text
// would, wherever it is cut: inside a CR LF, between a CR and a later LF, inside a colour
// sequence, with an empty piece; also when only the newest lines are kept.
TEST(LineStore, ContinuedPiecesEndAsTheWholeText) {
  const char* texts[] = {"ab\r\ncd", "\r\n\r\n", "a\r", "\r\r\n\n",
                         "x\ny\rz",  "",         "\n",  "p\x1b[31mred\r\n\x1b[1mb\x1b[0mq\rr"};
  const auto lines = [](const forms::LineStore& store, std::size_t newest) {
    std::vector<std::pair<std::string, std::vector<StyleRun>>> all;
    for (std::size_t i = store.Count() - std::min(newest, store.Count()); i < store.Count(); ++i) {
      all.emplace_back(std::string(store[i].bytes), Runs(store[i]));
    }
    return all;
  };
  for (const std::string text : texts) {
    for (std::size_t newest : {std::size_t{1}, std::size_t{2}, std::size_t{100}}) {
      forms::LineStore whole;
      whole.Add("old");
      rtl::DeviceColours wholeColours;
      whole.Add(wholeColours.Filter(text), newest);
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        for (std::size_t cut2 = cut; cut2 <= text.size(); ++cut2) {
          forms::LineStore pieces;
          pieces.Add("old");
          rtl::DeviceColours colours;
          pieces.Add(colours.Filter(text.substr(0, cut)), newest);
          pieces.Continue(colours.Filter(text.substr(cut, cut2 - cut)), newest);
          pieces.Continue(colours.Filter(text.substr(cut2)), newest);
          ASSERT_EQ(lines(pieces, newest), lines(whole, newest))
              << testing::PrintToString(text) << " cut at " << cut << " and " << cut2 << ", newest "
              << newest;
        }
      }
    }
  }
}

// A continued line grows in place, and is moved whole when a line after it was erased.
TEST(LineStore, ALineContinuedManyTimesStaysWhole) {
  forms::LineStore store;
  store.Add("a\nb");
  for (int i = 0; i < 20000; ++i) store.Continue("0123456789");
  EXPECT_EQ(store.Count(), 2u);
  EXPECT_EQ(store[1].bytes.size(), 1u + 200000u);
  EXPECT_LT(store.BlockBytes(), 2u * 1024 * 1024) << "grown, not copied each time";
  store.Add("c");
  store.Erase(2);
  store.Continue("!\nd");
  ASSERT_EQ(store.Count(), 3u);
  EXPECT_EQ(store[1].bytes.substr(200000), "9!");
  EXPECT_EQ(store[2].bytes, "d");
  EXPECT_EQ(store[0].bytes, "a");
}

}  // namespace
