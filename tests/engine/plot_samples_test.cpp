// The kept samples and what a plot draws of them.

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/plot_decimate.h"
#include "engine/plot_samples.h"

namespace {

// Reads the series by index, where 0 is the oldest kept sample whatever the ring has overwritten,
// so the result can be compared with a plain list of times.
std::vector<double> Times(const PlotSeries& series) {
  std::vector<double> times;
  for (std::size_t i = 0; i < series.Size(); ++i) times.push_back(series.At(i).time);
  return times;
}

struct TrimRow {
  const char* name;
  std::size_t keep;
  int added;              // samples at times 0, 1, 2, ...
  std::size_t keepAfter;  // SetKeep afterwards (0: none)
  std::vector<double> times;
};

// Samples come in at times 0, 1, 2 and so on, so the expected times show which ones were dropped:
// with 3 kept and 7 added, 0 to 3 are gone and 4, 5, 6 remain.
TEST(PlotSamples, EachSeriesKeepsItsNewestSamplesOldestFirst) {
  const TrimRow rows[] = {
      {"fewer than kept: all of them", 5, 3, 0, {0, 1, 2}},
      {"exactly as many: all of them", 3, 3, 0, {0, 1, 2}},
      {"more: the newest, oldest first", 3, 7, 0, {4, 5, 6}},
      {"many turns of the ring", 4, 103, 0, {99, 100, 101, 102}},
      {"a smaller keep drops the oldest", 5, 8, 2, {6, 7}},
      {"a larger keep keeps all and lets more in later", 3, 5, 10, {2, 3, 4}},
  };
  for (const TrimRow& row : rows) {
    PlotSamples samples(row.keep);
    for (int i = 0; i < row.added; ++i) samples.Add("a", i, i * 10.0);
    // Changing the keep works on what is already held. Going from 5 to 2 drops the older three at
    // once; going from 3 to 10 cannot bring back times 0 and 1, which were lost earlier.
    if (row.keepAfter != 0) samples.SetKeep(row.keepAfter);
    // An assertion that stops the test, because the lines below read series 0 and need it to
    // exist.
    ASSERT_EQ(samples.Count(), 1u) << row.name;
    EXPECT_EQ(Times(samples.Series(0)), row.times) << row.name;
    // Each value is ten times its time, so the newest of 7 samples must hold 60. This shows that
    // time and value stay together when the ring turns or is resized.
    EXPECT_EQ(samples.Series(0).Newest().value, (row.added - 1) * 10.0) << row.name;
  }
}

// The keep of 2 applies to each series on its own: the third "temp" pushes out the first, but the
// single "hum" stays. The earliest time, 1, therefore comes from "hum" and the latest, 3, from
// "temp".
TEST(PlotSamples, SeriesAreKeptApartInTheOrderTheyCameAndTheirNumberIsCapped) {
  PlotSamples samples(2);
  samples.Add("temp", 1, 21);
  samples.Add("hum", 1, 40);
  samples.Add("temp", 2, 22);
  samples.Add("temp", 3, 23);
  ASSERT_EQ(samples.Count(), 2u);
  EXPECT_EQ(samples.Series(0).Name(), "temp");
  EXPECT_EQ(Times(samples.Series(0)), (std::vector<double>{2, 3}));
  EXPECT_EQ(Times(samples.Series(1)), (std::vector<double>{1}));
  EXPECT_EQ(samples.EarliestTime(), 1);
  EXPECT_EQ(samples.LatestTime(), 3);
  // Fills the places left after the two series above, up to the cap. Past it a new name is refused
  // and the count stays, while names already known go on taking samples.
  for (std::size_t i = samples.Count(); i < kMostPlotSeries; ++i) {
    ASSERT_TRUE(samples.Add("s" + std::to_string(i), 4, 0));
  }
  EXPECT_FALSE(samples.Add("one too many", 5, 0));
  EXPECT_EQ(samples.Count(), kMostPlotSeries);
  EXPECT_TRUE(samples.Add("temp", 5, 24)) << "a known series still takes samples";
}

// The result is an index counted from the oldest kept sample, not a time: with 6, 7, 8, 9 held,
// 7.5 gives 2, the place of 8. A time after the last sample gives 4, the size of the series, which
// is no valid index.
TEST(PlotSamples, TheFirstSampleAtOrAfterATimeIsFoundAcrossTheRingsTurn) {
  PlotSamples samples(4);
  for (int i = 0; i < 10; ++i) samples.Add("a", i, 0);  // keeps 6, 7, 8, 9
  const PlotSeries& series = samples.Series(0);
  EXPECT_EQ(series.FirstAtOrAfter(0), 0u);
  EXPECT_EQ(series.FirstAtOrAfter(7), 1u);
  EXPECT_EQ(series.FirstAtOrAfter(7.5), 2u);
  EXPECT_EQ(series.FirstAtOrAfter(9.5), 4u);
}

// One spike among a million flat samples shows in its column at every width, however many
// samples share the column.
TEST(PlotDecimate, ALoneSpikeSurvivesEveryZoom) {
  PlotSamples samples(1'000'000);
  // A thousand samples for each unit of time, with the spike at 654.321.
  for (int i = 0; i < 1'000'000; ++i) samples.Add("a", i / 1000.0, i == 654'321 ? 99.0 : 1.0);
  const PlotSeries& series = samples.Series(0);
  struct Zoom {
    const char* name;
    double start, end;
    std::size_t columns;
  };
  // The last span ends exactly at the spike, since 654'321 / 1000.0 and the literal 654.321 are
  // the same double; it finds the spike only if the end belongs to the span. With 7 columns, about
  // 142,857 samples share each one.
  const Zoom zooms[] = {
      {"all of it in 100 columns", 0, 1000, 100},
      {"all of it in 1920 columns", 0, 1000, 1920},
      {"all of it in 7 columns", 0, 1000, 7},
      {"a second around it", 654, 655, 800},
      {"a span ending at the spike", 600, 654.321, 50},
  };
  for (const Zoom& zoom : zooms) {
    PlotColumns out;
    DecimateToColumns(series, zoom.start, zoom.end, zoom.columns, out);
    int spikes = 0;
    for (const PlotColumn& column : out.columns) {
      if (column.any && column.high == 99.0) ++spikes;
      if (column.any) {
        EXPECT_EQ(column.low, 1.0) << zoom.name;
      }
    }
    // Exactly one: 0 would mean the spike was lost among its neighbours, 2 that a sample on a
    // border was counted in both columns.
    EXPECT_EQ(spikes, 1) << zoom.name;
    double low = 0, high = 0;
    ASSERT_TRUE(ColumnRange(out, low, high)) << zoom.name;
    EXPECT_EQ(high, 99.0) << zoom.name;
  }
}

// Two columns over 1 to 4 are 1.5 wide each. The left takes the values 1 and 9, the right 3 and 7.
// The samples just outside the span, 5 at time 0 and 2 at time 5, are handed over separately and
// belong to no column.
TEST(PlotDecimate, ColumnsKeepFirstAndLastAndTheSamplesBesideTheSpan) {
  PlotSamples samples(100);
  const double values[] = {5, 1, 9, 3, 7, 2};
  for (int i = 0; i < 6; ++i) samples.Add("a", i, values[i]);
  PlotColumns out;
  DecimateToColumns(samples.Series(0), 1, 4, 2, out);  // 1..2.5 and 2.5..4
  ASSERT_EQ(out.columns.size(), 2u);
  EXPECT_TRUE(out.before);
  EXPECT_EQ(out.beforeSample.value, 5);
  EXPECT_TRUE(out.after);
  EXPECT_EQ(out.afterSample.value, 2);
  const PlotColumn& left = out.columns[0];  // times 1 and 2
  EXPECT_EQ(left.first, 1);
  EXPECT_EQ(left.last, 9);
  EXPECT_EQ(left.low, 1);
  EXPECT_EQ(left.high, 9);
  const PlotColumn& right = out.columns[1];  // times 3 and 4 (the end falls in the last)
  EXPECT_EQ(right.first, 3);
  EXPECT_EQ(right.last, 7);
  // The same output is used again on purpose: it still says that a sample follows the span, and
  // the call has to clear that. Here all samples lie before the span, so only the one before it is
  // given.
  DecimateToColumns(samples.Series(0), 10, 20, 4, out);
  EXPECT_TRUE(out.before);
  EXPECT_FALSE(out.after);
  double low = 0, high = 0;
  // The sample before the span does not count towards the range, so without a filled column there
  // is none to give.
  EXPECT_FALSE(ColumnRange(out, low, high)) << "nothing in a span after the data";
}

}  // namespace
