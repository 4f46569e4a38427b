// Find in a pane's lines, on a line store alone: no widget is made.

#include "platform/forms/pane_find.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using forms::PanePlace;

// One search: start is where it begins, and found is nullopt when nothing matches.
struct Row {
  const char* what;
  std::vector<std::string> lines;
  const char* wanted;  // UTF-8
  PanePlace start;
  bool backward;
  std::optional<PanePlace> found;
};

// A place is a line and a column, both from 0, and columns count shown characters, not bytes. In
// "naïve café" the match is at column 6, although ï takes two bytes. A control byte is shown as a
// named mark: "zz" after byte 1 begins at column 5, behind a mark five columns wide.
TEST(PaneFind, FindsTheShownTextRoundTheEndOnce) {
  // "beta" stands at {1, 0} and {2, 6}. Backward from {2, 6} gives {1, 0}, because the later match
  // starts at that place and does not end before it.
  const std::vector<std::string> numbered = {"alpha", "beta", "gamma beta", "delta"};
  const Row rows[] = {
      {"forward from the top", numbered, "beta", {0, 0}, false, PanePlace{1, 0}},
      {"forward from inside a line finds later in it",
       numbered,
       "beta",
       {2, 1},
       false,
       PanePlace{2, 6}},
      {"forward past the last goes round to the first",
       numbered,
       "alpha",
       {3, 0},
       false,
       PanePlace{0, 0}},
      {"forward round the end reaches the start line's own start",
       numbered,
       "gamma",
       {2, 3},
       false,
       PanePlace{2, 0}},
      {"backward finds what ends before the start",
       numbered,
       "beta",
       {2, 6},
       true,
       PanePlace{1, 0}},
      {"backward past the first goes round to the last",
       numbered,
       "delta",
       {0, 0},
       true,
       PanePlace{3, 0}},
      {"case is ignored", numbered, "GaMmA", {0, 0}, false, PanePlace{2, 0}},
      {"nothing there", numbered, "omega", {1, 2}, false, std::nullopt},
      {"an empty text finds nothing", numbered, "", {0, 0}, false, std::nullopt},
      {"a mark is found by its name",
       {"ok", std::string("a\x1b[1m", 5)},
       "esc",
       {0, 0},
       false,
       PanePlace{1, 2}},
      {"text right after a mark, in shown columns",
       {std::string("\x01zz", 3)},
       "zz",
       {0, 0},
       false,
       PanePlace{0, 5}},
      {"a byte that is no UTF-8 by its value", {"x\xff"}, "xff", {0, 0}, false, PanePlace{0, 2}},
      {"non-ASCII text in text that is",
       {"na\xc3\xafve caf\xc3\xa9"},
       "CAF\xc3\x89",
       {0, 0},
       false,
       PanePlace{0, 6}},
      {"a start past the store is the last line",
       numbered,
       "alpha",
       {99, 0},
       false,
       PanePlace{0, 0}},
  };
  // Each row gets its own store, so line numbers begin at 0 again.
  for (const Row& row : rows) {
    forms::LineStore store;
    for (const std::string& line : row.lines) store.Add(line);
    const std::optional<PanePlace> found =
        forms::FindInLines(store, QString::fromUtf8(row.wanted), row.start, row.backward);
    EXPECT_EQ(found, row.found) << row.what;
  }
}

TEST(PaneFind, SeesStyledLinesAsTheirShownText) {
  forms::LineStore store;
  // The second style starts at offset 3, just after "red", so "d an" at column 2 crosses the
  // boundary.
  const rtl::StyledBytes text{"red and plain", {{0, {.foreground = 0xCD0000}}, {3, {}}}};
  store.Add("first");
  store.Add(text);
  EXPECT_EQ(forms::FindInLines(store, "d an", {0, 0}, false), (PanePlace{1, 2}))
      << "a text across two styles";
  // "plain" covers columns 8 to 12, so a backward search from 13 still accepts a match that ends
  // right at the start.
  EXPECT_EQ(forms::FindInLines(store, "PLAIN", {1, 13}, true), (PanePlace{1, 8}));
}

}  // namespace
