#include "platform/forms/line_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

// An adopted text's lines are the text itself, not a copy; they read as Add's would among the
// lines added before and after, through drops, erases and a continued line; the text is let
// go of with its last line.
TEST(LineStore, AnAdoptedTextsLinesStayInItUntilTheLastGoes) {
  struct Row {
    const char* text;
    std::size_t newest;
  };
  const Row rows[] = {{"a\nb\nc", 100}, {"a\nb\nc", 2}, {"a\r\nb\r", 100},
                      {"", 100},        {"one", 1},     {"x\n", 100}};
  for (const Row& row : rows) {
    forms::LineStore adopted, added;
    for (forms::LineStore* store : {&adopted, &added}) store->Add("before\nold");
    auto text = std::make_shared<const std::string>(row.text);
    EXPECT_EQ(adopted.Adopt(text, row.newest), added.Add(row.text, {}, row.newest)) << row.text;
    ASSERT_EQ(adopted.Count(), added.Count()) << row.text;
    const std::string_view own(*text);
    for (std::size_t i = 2; i < adopted.Count(); ++i) {
      EXPECT_GE(adopted[i].bytes.data(), own.data()) << "in the text itself";
      EXPECT_LE(adopted[i].bytes.data() + adopted[i].bytes.size(), own.data() + own.size());
    }
    // Later lines, a line continued out of the text (an LF ending a CR too), an erase.
    for (forms::LineStore* store : {&adopted, &added}) {
      store->Continue("\nmore");
      store->Add("after\nlast");
      store->Erase(1);
    }
    ASSERT_EQ(adopted.Count(), added.Count()) << row.text;
    for (std::size_t i = 0; i < adopted.Count(); ++i) {
      EXPECT_EQ(adopted[i].bytes, added[i].bytes) << row.text << " line " << i;
    }
    EXPECT_GT(text.use_count(), 1) << row.text << ": held while a line is in it";
    adopted.DropOldest(adopted.Count() - 2);
    EXPECT_EQ(adopted[0].bytes, "after");
    EXPECT_EQ(text.use_count(), 1) << row.text << ": let go of with its last line";
  }
}

// A pane fed adopted texts as a fast line's decoder hands them over keeps the newest lines
// only, and lets go of the texts whose lines are all gone, the newest one too when emptied.
TEST(LineStore, AdoptedTextsFollowTheLinesKept) {
  forms::LineStore store;
  std::vector<std::weak_ptr<const std::string>> texts;
  for (int t = 0; t < 50; ++t) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
      text += "text " + std::to_string(t) + " line " + std::to_string(i) + "\n";
    text.pop_back();
    auto shared = std::make_shared<const std::string>(std::move(text));
    texts.push_back(shared);
    store.Adopt(std::move(shared));
    if (store.Count() > 10000) store.DropOldest(store.Count() - 10000);
  }
  ASSERT_EQ(store.Count(), 10000u);
  EXPECT_EQ(store[0].bytes, "text 40 line 0");
  EXPECT_EQ(store[9999].bytes, "text 49 line 999");
  for (int t = 0; t < 50; ++t) EXPECT_EQ(texts[t].expired(), t < 40) << "text " << t;
  store.DropOldest(10000);
  EXPECT_TRUE(texts.back().expired()) << "nothing holds the newest either";
  EXPECT_EQ(store.BlockBytes(), 0u);
  store.Add("again");
  EXPECT_EQ(store[0].bytes, "again");
  store.Clear();
  store.Adopt(std::make_shared<const std::string>("adopted after a clear"));
  EXPECT_EQ(store[0].bytes, "adopted after a clear");
}

// Lines made when first read, counting how often they were made.
class CountedLazyLines final : public rtl::LazyLines {
 public:
  explicit CountedLazyLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::size_t Count() const override { return lines_.size(); }
  std::string_view Line(std::size_t index) const override {
    Make();
    return made_[index];
  }
  const std::string& Text() const override {
    Make();
    return text_;
  }
  std::size_t Capacity() const override { return text_.capacity(); }
  int makes = 0;

 private:
  void Make() const {
    if (!made_.empty()) return;
    ++const_cast<CountedLazyLines*>(this)->makes;
    made_ = lines_;
    for (const std::string& line : lines_) text_ += (text_.empty() ? "" : "\n") + line;
  }
  std::vector<std::string> lines_;
  mutable std::vector<std::string> made_;
  mutable std::string text_;
};

// Lazy lines count at once and are made only when a line of theirs is read; they read as the
// same lines added would among lines before and after, through a continued line, an erase and
// drops; they are let go of with their last line.
TEST(LineStore, LazyLinesAreMadeWhenFirstReadAndKeptUntilTheLastGoes) {
  for (const std::size_t newest : {std::size_t{1}, std::size_t{2}, std::size_t{100}}) {
    forms::LineStore lazy, added;
    for (forms::LineStore* store : {&lazy, &added}) store->Add("before\nold");
    auto lines = std::make_shared<CountedLazyLines>(std::vector<std::string>{"a", "", "c"});
    std::weak_ptr<const rtl::LazyLines> held = lines;
    EXPECT_EQ(lazy.AdoptLazy(lines, newest), added.Add("a\n\nc", {}, newest));
    ASSERT_EQ(lazy.Count(), added.Count());
    EXPECT_EQ(lines->makes, 0) << "counted, not made";
    EXPECT_EQ(lazy[lazy.Count() - 1].bytes, "c");
    EXPECT_EQ(lines->makes, 1);
    for (forms::LineStore* store : {&lazy, &added}) {
      store->Continue("d\nmore");
      store->Add("after\nlast");
      store->Erase(1);
    }
    ASSERT_EQ(lazy.Count(), added.Count());
    for (std::size_t i = 0; i < lazy.Count(); ++i) {
      EXPECT_EQ(lazy[i].bytes, added[i].bytes) << "newest " << newest << " line " << i;
    }
    EXPECT_EQ(lines->makes, 1) << "made once";
    lines.reset();
    EXPECT_FALSE(held.expired()) << "held while a line is in it";
    lazy.DropOldest(lazy.Count() - 2);
    EXPECT_EQ(lazy[0].bytes, "after");
    EXPECT_TRUE(held.expired()) << "let go of with its last line";
  }
}

}  // namespace
