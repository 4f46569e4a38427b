// The numbers in received lines: how a line reads, and how blocks are cut into lines.

#include "engine/plot_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Values = std::vector<PlotValue>;
using Names = std::vector<std::string>;

struct LineRow {
  const char* name;
  // The column names known before the line is read; headerAfter tells what they must be
  // afterwards, as a line may replace them or leave them alone.
  Names headerBefore;
  std::string line;
  Values values;
  Names headerAfter;
};

// A bare number takes the header's name for its place in the line, or the place itself as a name.
// Skipped fields keep their place: in "nan inf 0x1F 1e999 7" the 7 is series "5", and in "1,,3"
// the 3 belongs to the third column. Named fields count too, so the 4 after two sensors is "3".
// Only a line of names replaces the header; "status=OK" or an empty line does not.
TEST(PlotLine, ReadsEachFormAsItsRowSays) {
  const LineRow rows[] = {
      {"bare numbers separated by blanks are series 1, 2, ...",
       {},
       "21.5 40",
       {{"1", 21.5}, {"2", 40}},
       {}},
      {"tabs, commas and semicolons separate as blanks do",
       {},
       "1\t2,3;4",
       {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}},
       {}},
      {"name:value pairs name their series",
       {},
       "temp:21.5,hum:40",
       {{"temp", 21.5}, {"hum", 40}},
       {}},
      {"name=value pairs name their series",
       {},
       "temp=21.5 hum=40",
       {{"temp", 21.5}, {"hum", 40}},
       {}},
      {"a name alone with its colon names the next field",
       {},
       "temp: 21.5 hum: 40",
       {{"temp", 21.5}, {"hum", 40}},
       {}},
      {"a header line gives no row but names the columns",
       {},
       "time,temp,hum",
       {},
       {"time", "temp", "hum"}},
      {"after a header, bare numbers take its names",
       {"time", "temp", "hum"},
       "1000,21.5,40",
       {{"time", 1000}, {"temp", 21.5}, {"hum", 40}},
       {"time", "temp", "hum"}},
      {"columns past the header are numbered by place", {"a"}, "1 2", {{"a", 1}, {"2", 2}}, {"a"}},
      {"an empty CSV field keeps the columns in place",
       {"a", "b", "c"},
       "1,,3",
       {{"a", 1}, {"c", 3}},
       {"a", "b", "c"}},
      {"units right after a number are dropped",
       {},
       "21.5C 40% 3.3V 12°C",
       {{"1", 21.5}, {"2", 40}, {"3", 3.3}, {"4", 12}},
       {}},
      {"negatives and a plus sign", {}, "-4.25 +7 -.5", {{"1", -4.25}, {"2", 7}, {"3", -0.5}}, {}},
      {"exponents", {}, "1e3 -2.5E-2 6.02e+23", {{"1", 1000}, {"2", -0.025}, {"3", 6.02e23}}, {}},
      {"nan, inf, hex and a number too large are no values",
       {},
       "nan inf 0x1F 1e999 7",
       {{"5", 7}},
       {}},
      {"words among numbers are skipped, keeping the header",
       {"x"},
       "value 12 ok",
       {{"2", 12}},
       {"x"}},
      {"a line without a number changes nothing", {"x"}, "status=OK", {}, {"x"}},
      {"an empty line changes nothing", {"x"}, "", {}, {"x"}},
      {"a clock time is no value", {}, "12:30:05", {}, {}},
      {"two numbers run together are no value", {}, "1.2.3 5", {{"2", 5}}, {}},
      {"a named value that is no number is skipped", {}, "a=x b=2", {{"b", 2}}, {}},
      {"the plotter's mixed form",
       {},
       "Sensor1:12 Sensor2:-3\t4",
       {{"Sensor1", 12}, {"Sensor2", -3}, {"3", 4}},
       {}},
  };
  for (const LineRow& row : rows) {
    // A copy, because the call may write new names into it and the rows are constant.
    Names header = row.headerBefore;
    EXPECT_EQ(ReadPlotLine(row.line, header), row.values) << row.name;
    EXPECT_EQ(header, row.headerAfter) << row.name;
  }
}

// Names are capped in bytes, not characters, and the cut must not leave half a UTF-8 character
// behind. The number of values taken from one line has a cap of its own.
TEST(PlotLine, ALongNameIsCutAndALongLineGivesAtMostItsShare) {
  Names header;
  const std::string longName(200, 'n');
  const Values named = ReadPlotLine(longName + "=1", header);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].series, std::string(kLongestSeriesName, 'n'));
  // A long name of stray UTF-8 continuation bytes is cut, never emptied.
  const Values stray = ReadPlotLine("b" + std::string(100, '\xa2') + ": 1", header);
  ASSERT_EQ(stray.size(), 1u);
  // The byte 0xA2 can only continue a character, so looking back from the cut for the start of one
  // would run far into the name. The full length is expected, which shows that such bytes are
  // kept.
  EXPECT_EQ(stray[0].series.size(), kLongestSeriesName);
  // A two-byte character across the cut is left out whole.
  const Values cut = ReadPlotLine(std::string(63, 'n') + "\xc2\xb0=1", header);
  ASSERT_EQ(cut.size(), 1u);
  // The length 63 is written out, unlike the checks above: the row tests a split character only
  // while the cap is 64 bytes, so it has to change along with kLongestSeriesName.
  EXPECT_EQ(cut[0].series, std::string(63, 'n'));
  std::string many;
  // A thousand numbers in one line; those past the cap are left out, and the line still gives its
  // first ones.
  for (int i = 0; i < 1000; ++i) many += "1 ";
  EXPECT_EQ(ReadPlotLine(many, header).size(), kMostValuesPerLine);
}

struct BlocksRow {
  const char* name;
  std::vector<std::string> blocks;  // each read at its own tick: 10, 20, 30, ...
  // The tick and the values of each line that gave any, in the order the lines ended.
  std::vector<std::pair<std::uint32_t, Values>> rows;
};

// The reader carries three things from block to block: the unfinished line, the header, and
// whether the last byte was a CR. With "1\r", "\n2\r", "\n" the first line is given at tick 10
// without waiting for more, the LF that opens the second block belongs to that CR, and 2 follows
// at tick 20. The last LF gives nothing.
TEST(PlotLineReader, CutsBlocksIntoLinesAtEachLineEnd) {
  const BlocksRow rows[] = {
      {"LF ends a line", {"1\n2\n"}, {{10, {{"1", 1}}}, {10, {{"1", 2}}}}},
      {"CR LF ends one line, not two", {"1\r\n2\r\n"}, {{10, {{"1", 1}}}, {10, {{"1", 2}}}}},
      {"a lone CR ends a line", {"1\r2\r"}, {{10, {{"1", 1}}}, {10, {{"1", 2}}}}},
      {"CR and LF in different blocks still end one line",
       {"1\r", "\n2\r", "\n"},
       {{10, {{"1", 1}}}, {20, {{"1", 2}}}}},
      {"a line cut across blocks takes the time of the block that ends it",
       {"tem", "p=2", "1.5\n"},
       {{30, {{"temp", 21.5}}}}},
      {"an unfinished line gives nothing yet", {"1 2 3"}, {}},
      {"a header in one block names the columns of the next",
       {"a,b\n", "1,2\n"},
       {{20, {{"a", 1}, {"b", 2}}}}},
      {"LF CR is two line ends, the empty line between gives nothing",
       {"5\n\r6\n"},
       {{10, {{"1", 5}}}, {10, {{"1", 6}}}}},
  };
  for (const BlocksRow& row : rows) {
    // A new reader for each row, since a held line, a header or a CR from the row before would
    // change the result.
    PlotLineReader reader;
    std::vector<PlotRow> got;
    std::uint32_t tick = 10;
    for (const std::string& block : row.blocks) {
      // Adds rows behind those already in the list, so after the last block it holds the lines of
      // all blocks.
      reader.Feed(block, tick, got);
      tick += 10;
    }
    // Stops here on a wrong count, because the loop below uses the same index in both lists.
    ASSERT_EQ(got.size(), row.rows.size()) << row.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].tick, row.rows[i].first) << row.name;
      EXPECT_EQ(got[i].values, row.rows[i].second) << row.name;
    }
  }
}

// Binary without line ends must not grow the held line: past the cap it is dropped to its end,
// and the next line reads as usual.
TEST(PlotLineReader, ALineTooLongIsDroppedToItsEndAndTheNextOneReads) {
  PlotLineReader reader;
  std::vector<PlotRow> rows;
  const std::string block(1000, '7');
  // 100,000 bytes without a line end, fed in pieces, so the cap has to hold across calls and not
  // just within one block.
  for (int i = 0; i < 100; ++i) reader.Feed(block, 1, rows);
  // The "8 9" is still the tail of the dropped line and must give no row, although it would read
  // as two numbers by itself. Its LF ends the dropping, and 42 is the first line read again.
  reader.Feed("8 9\n42\n", 2, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].values, (Values{{"1", 42}}));
}

}  // namespace
