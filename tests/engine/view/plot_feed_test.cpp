// The plot's reader on the tap, from real packets of a pseudo-terminal: the samples it keeps,
// their clock, the live log and the saved CSV, and a log that cannot be written.

#include "engine/plot_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::EngineTest;
using testing_support::ReadFileBytes;

class PlotFeedTest : public EngineTest {
 protected:
  // `bytes` arrive from the device at TickCount `at` and are read in one tick.
  void Arrive(const std::string& bytes, std::uint32_t at) {
    tick = at;
    pty.SendAndSettle(bytes);
    Tick();
  }
  PlotFeed& plot() { return engine->Plot(); }
  std::vector<PlotSample> SamplesOf(const std::string& name) {
    const PlotSamples& samples = plot().Samples();
    std::vector<PlotSample> got;
    const std::size_t i = samples.Find(name);
    if (i == samples.Count()) return got;
    for (std::size_t k = 0; k < samples.Series(i).Size(); ++k)
      got.push_back(samples.Series(i).At(k));
    return got;
  }
};

// The clock origin is the fixture's wall clock, 2026-12-16 12:04:31.207, at TickCount 1000.
TEST_F(PlotFeedTest, LinesFromPacketsBecomeSamplesLoggedAndSavedWithTheirArrivalTimes) {
  plot().LoadOptions({.log = "live.csv"});
  Start();
  Arrive("temp=21.5 hum=40\r\n", 1000);
  Arrive("temp=2", 1250);        // a line cut across packets ...
  Arrive("2 hum=41\r\n", 1400);  // ... takes the time of the packet that ends it
  Arrive("junk without numbers\r\nhum=42C\n", 2000);
  EXPECT_EQ(SamplesOf("temp"), (std::vector<PlotSample>{{0, 21.5}, {0.4, 22}}));
  EXPECT_EQ(SamplesOf("hum"), (std::vector<PlotSample>{{0, 40}, {0.4, 41}, {1, 42}}));
  EXPECT_EQ(ReadFileBytes("live.csv"),
            "2026-12-16T12:04:31.207,temp,21.5\n"
            "2026-12-16T12:04:31.207,hum,40\n"
            "2026-12-16T12:04:31.607,temp,22\n"
            "2026-12-16T12:04:31.607,hum,41\n"
            "2026-12-16T12:04:32.207,hum,42\n");
  ASSERT_EQ(plot().SaveCsv("wide.csv"), 0);
  EXPECT_EQ(ReadFileBytes("wide.csv"),
            "time,temp,hum\n"
            "2026-12-16T12:04:31.207,21.5,40\n"
            "2026-12-16T12:04:31.607,22,41\n"
            "2026-12-16T12:04:32.207,,42\n");
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"),
            "temp=21.5 hum=40\r\ntemp=22 hum=41\r\njunk without numbers\r\nhum=42C\n")
      << "the capture keeps every byte";
  EXPECT_FALSE(options.texts.contains("Plot/Log")) << "a flag's log is for this run only";
}

// A CSV header names the columns of the lines after it; two lines of one packet share its time
// but are rows of their own in the wide form.
TEST_F(PlotFeedTest, AHeaderNamesTheColumnsAndEachLineStaysARowOfItsOwn) {
  plot().SetShown(true);
  Start();
  Arrive("time,temp\n1,20\n2,21\n", 5000);
  EXPECT_EQ(SamplesOf("temp"), (std::vector<PlotSample>{{0, 20}, {0, 21}}));
  ASSERT_EQ(plot().SaveCsv("wide.csv"), 0);
  EXPECT_EQ(ReadFileBytes("wide.csv"),
            "time,time,temp\n"
            "2026-12-16T12:04:31.207,1,20\n"
            "2026-12-16T12:04:31.207,2,21\n");
}

TEST_F(PlotFeedTest, TheTapIsWatchedOnlyWhileThePlotIsShownOrTheLogIsOn) {
  plot().LoadOptions({});
  Start();
  Arrive("1 2\n", 1000);
  EXPECT_FALSE(plot().Watching());
  EXPECT_EQ(plot().Samples().Count(), 0u) << "nobody plots: nothing is read";
  plot().SetShown(true);
  Arrive("3 4\n", 1100);
  EXPECT_EQ(plot().Samples().Count(), 2u);
  plot().SetShown(false);
  EXPECT_FALSE(plot().Watching());
  EXPECT_TRUE(plot().SetLog("menu.csv"));
  EXPECT_TRUE(plot().Watching()) << "the log alone keeps the reader on";
  EXPECT_EQ(options.texts["Plot/Log"], "menu.csv") << "the menu's choice is kept";
  Arrive("5\n", 1200);
  EXPECT_EQ(ReadFileBytes("menu.csv"), "2026-12-16T12:04:31.307,1,5\n")
      << "the clock starts at the first block seen, at 1100";
}

// The TickCount wraps after 49 days; the time runs on across the wrap.
TEST_F(PlotFeedTest, TimeRunsOnAcrossTheTickCountsWrap) {
  plot().SetShown(true);
  Start();
  Arrive("1\n", 0xFFFFFF00u);
  Arrive("2\n", 0x00000100u);
  EXPECT_EQ(SamplesOf("1"), (std::vector<PlotSample>{{0, 1}, {0.512, 2}}));
}

TEST_F(PlotFeedTest, ALogThatCannotBeWrittenIsToldOnceAsADiskError) {
  plot().LoadOptions({.log = "no such folder/live.csv"});
  Start();
  Arrive("1\n", 1000);
  EXPECT_EQ(view.action, "disk error 3");
  EXPECT_NE(view.actionTip.find("no such folder/live.csv"), std::string::npos) << view.actionTip;
  view.action.clear();
  Arrive("2\n", 1100);
  EXPECT_EQ(view.action, "") << "told once";
  EXPECT_EQ(plot().Samples().Series(0).Size(), 2u) << "the plot goes on";
}

TEST_F(PlotFeedTest, PointsComeFromTheOptionsFileOrTheCommandLine) {
  options.texts["Plot/Points"] = "50";
  plot().LoadOptions({});
  EXPECT_EQ(plot().Points(), 50u);
  plot().LoadOptions({.points = 70});
  EXPECT_EQ(plot().Points(), 70u);
  options.texts["Plot/Points"] = "3";  // below the least
  plot().LoadOptions({});
  EXPECT_EQ(plot().Points(), kDefaultPlotPoints);
}

}  // namespace
