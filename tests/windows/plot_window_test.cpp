// The plot window through the real main window: opened from the received pane's menu and by
// --plot, fed by packets from a pseudo-terminal, its files saved through the save dialog, its
// state kept in the options file.

#include "windows/plot_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "engine/terminal.h"
#include "platform/forms/menu.h"
#include "platform/forms/test_seams.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::CapturingWindowTest;
using testing_support::MainWindowTest;
using testing_support::ReadFileBytes;

// Puts a hook in place of the save dialog, so that a test chooses the file name through
// `saveAnswer` and can count the questions in `saveTitles`.
class PlotWindowTest : public CapturingWindowTest {
 protected:
  void SetUp() override {
    CapturingWindowTest::SetUp();
    forms::SetSaveDialogHookForTesting([this](const forms::TSaveDialog& dialog) {
      saveTitles.push_back(dialog.Title);
      return saveAnswer;
    });
  }
  void TearDown() override {
    // The hook holds `this`, so it is taken away before the fixture goes; a later test would
    // otherwise call into a destroyed object.
    forms::SetSaveDialogHookForTesting({});
    CapturingWindowTest::TearDown();
  }
  // The device sends `bytes` at TickCount `at`.
  void ReceiveAt(const std::string& bytes, std::uint32_t at) {
    // Set before the bytes arrive, because the time of a sample is taken from this tick.
    tick = at;
    Receive(bytes);
  }
  TPlotWindow* OpenFromMenu() {
    EXPECT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Plot the numbers"));
    // The window stays owned by Form1, so the pointer must not be used once the main window has
    // been destroyed.
    return Form1->PlotWindow.get();
  }

  std::optional<std::string> saveAnswer;
  std::vector<std::string> saveTitles;
};

TEST_F(PlotWindowTest,
       ThePanesMenuOpensThePlotAndPacketsArePlottedWhileThePaneAndCaptureStayWhole) {
  EXPECT_FALSE(engine->Plot().Watching()) << "nothing is read before the plot is asked for";
  TPlotWindow* plot = OpenFromMenu();
  ASSERT_NE(plot, nullptr);
  EXPECT_TRUE(plot->Showing());
  EXPECT_TRUE(engine->Plot().Watching());
  Start();
  ReceiveAt("temp=21.5 hum=40\r\n", 1000);
  ReceiveAt("temp=30 hum=41\r\n", 1500);
  const PlotSamples& samples = engine->Plot().Samples();
  ASSERT_EQ(samples.Count(), 2u);
  EXPECT_EQ(samples.Series(0).Name(), "temp");
  // The time is in seconds from the first packet: (1500 - 1000) / 1000 = 0.5.
  EXPECT_EQ(samples.Series(0).Newest(), (PlotSample{0.5, 30}));
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "temp=21.5 hum=40\r\ntemp=30 hum=41\r\n");
  EXPECT_EQ(Received(), (std::vector<std::string>{"temp=21.5 hum=40", "", "temp=30 hum=41", ""}));
  // Both series are drawn: each colour shows in the plot area.
  const QImage image = plot->Plot1->Widget()->grab().toImage();
  const forms::TPlot::TRect area = plot->Plot1->PlotArea();
  for (std::size_t s = 0; s < 2; ++s) {
    const forms::TColor c = forms::TPlot::SeriesColour(s);
    bool seen = false;
    for (int y = area.top; y < area.top + area.height && !seen; ++y) {
      // Searches the left half of the plot area and stops at the first pixel of the series'
      // colour.
      for (int x = area.left; x < area.left + area.width / 2 && !seen; ++x) {
        // The mask drops the alpha byte, so just red, green and blue are compared.
        seen = (image.pixel(x, y) & 0xFFFFFF) == (qRgb(c.red, c.green, c.blue) & 0xFFFFFF);
      }
    }
    EXPECT_TRUE(seen) << samples.Series(s).Name();
  }
  plot->Close();
  EXPECT_FALSE(engine->Plot().Watching()) << "a closed plot reads nothing";
}

TEST_F(PlotWindowTest, TheSamplesAreSavedAsCsvAndThePlotAsPng) {
  TPlotWindow* plot = OpenFromMenu();
  Start();
  // The line of names becomes the columns of the CSV. The later line "3" has no second value,
  // which leaves an empty cell after its comma; its stamp is 250 ms after the first, .207 to .457.
  ReceiveAt("a,b\n1,2\n", 1000);
  ReceiveAt("3\n", 1250);
  saveAnswer = folder / "samples.csv";
  ASSERT_TRUE(forms::ClickMenuItem(*plot->Plot1, "Save the samples as CSV..."));
  EXPECT_EQ(ReadFileBytes("samples.csv"),
            "time,a,b\n2026-12-16T12:04:31.207,1,2\n2026-12-16T12:04:31.457,3,\n");
  saveAnswer = folder / "plot.png";
  ASSERT_TRUE(forms::ClickMenuItem(*plot->Plot1, "Save the plot as PNG..."));
  QImage png;
  ASSERT_TRUE(png.load(QString::fromStdString(folder / "plot.png")));
  EXPECT_EQ(png.width(), plot->Plot1->Widget()->width());
  // The folder does not exist, so the write fails after a name was chosen. The menu row itself
  // still works, and the failure is told in a box.
  saveAnswer = folder / "no such folder/samples.csv";
  ASSERT_TRUE(forms::ClickMenuItem(*plot->Plot1, "Save the samples as CSV..."));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("cannot be saved"), std::string::npos) << boxes[0].text;
  // The dialog was asked once for each save, the failing one included.
  EXPECT_EQ(saveTitles.size(), 3u);
}

TEST_F(PlotWindowTest, TheLiveLogIsChosenInThePanesMenuKeptAndEndedThere) {
  saveAnswer = folder / "live.csv";
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Log the plotted values to CSV..."));
  EXPECT_EQ(engine->Plot().LogPath(), folder / "live.csv");
  EXPECT_TRUE(engine->Plot().Watching()) << "the log reads the lines without a plot shown";
  EXPECT_EQ(engine->UserOptionsFile().ReadText("Plot/Log"), folder / "live.csv");
  Start();
  ReceiveAt("x=1\n", 1000);
  ReceiveAt("x=2 y=-3\n", 1100);
  // The log has one line for each value, not one for each packet: "x=2 y=-3" gives two lines with
  // the same stamp, 100 ms after the first.
  const std::string logged =
      "2026-12-16T12:04:31.207,x,1\n"
      "2026-12-16T12:04:31.307,x,2\n"
      "2026-12-16T12:04:31.307,y,-3\n";
  EXPECT_EQ(ReadFileBytes("live.csv"), logged);
  // The same row ends the log when one is running; it works as a switch.
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Log the plotted values to CSV..."));
  EXPECT_EQ(engine->Plot().LogPath(), "");
  EXPECT_FALSE(engine->Plot().Watching());
  ReceiveAt("x=3\n", 1200);
  EXPECT_EQ(ReadFileBytes("live.csv"), logged) << "nothing more once ended";
}

// The series hidden and the window's size outlive the window and the program.
TEST_F(PlotWindowTest, HiddenSeriesAndTheWindowsSizeAreKept) {
  TPlotWindow* plot = OpenFromMenu();
  Start();
  ReceiveAt("temp=1 hum=2\n", 1000);
  plot->Plot1->Widget()->grab();
  // Row 1 belongs to the second series, "hum". The click goes to the middle of the row and hides
  // that series.
  const forms::TPlot::TRect row = plot->Plot1->LegendRow(1);
  QTest::mouseClick(plot->Plot1->Widget(), Qt::LeftButton, {},
                    QPoint(row.left + row.width / 2, row.top + row.height / 2));
  plot->SetClientSize(700, 420);
  plot->Close();
  // The old window is destroyed and Form1 cleared before a new one is made, so what is found below
  // can only have come from the options file.
  window.reset();
  Form1 = nullptr;
  CreateMainWindow();
  TPlotWindow* again = OpenFromMenu();
  EXPECT_EQ(again->Plot1->Hidden(), (std::set<std::string>{"hum"}));
  EXPECT_EQ(again->ClientWidth(), 700);
  EXPECT_EQ(again->ClientHeight(), 420);
}

// Built on the plain window fixture because the overrides must be set before CreateMainWindow,
// while the capturing fixture already has its window when a test begins.
class PlotAtStartUp : public MainWindowTest {};

TEST_F(PlotAtStartUp, PlotFlagsOpenTheWindowAndSetItsDepthForThisRun) {
  overrides.Plot = {.open = true, .points = 500, .log = folder / "run.csv"};
  CreateMainWindow();
  ASSERT_NE(Form1->PlotWindow, nullptr);
  EXPECT_TRUE(Form1->PlotWindow->Showing());
  EXPECT_EQ(engine->Plot().Points(), 500u);
  EXPECT_EQ(engine->Plot().LogPath(), folder / "run.csv");
  // A log chosen in the menu is written under this key; one given for the run must leave it unset.
  EXPECT_EQ(engine->UserOptionsFile().ReadText("Plot/Log"), std::nullopt) << "for this run only";
}

}  // namespace
