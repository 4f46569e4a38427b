// The plot control drawn offscreen from known series: where its pixels show the spike and the
// legend, and how the wheel, a drag, Space, a double-click and the pointer move its view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/plot_widget.h"

namespace {

using namespace forms;

// Series of (time, value) samples, each column's values gathered plainly.
class KnownSeries final : public TPlotSource {
 public:
  // Samples must be in rising time within each series, as LatestTime reads just the last one.
  // Tests change this between draws, and the plot sees the change at its next draw because it was
  // given the address of this source.
  std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> series;

  std::size_t SeriesCount() const override { return series.size(); }
  std::string SeriesName(std::size_t s) const override { return series[s].first; }
  // Takes the latest last sample over the series that have any. If all are empty it returns false
  // and leaves `time` as it was.
  bool LatestTime(double& time) const override {
    bool any = false;
    for (const auto& [name, samples] : series) {
      if (samples.empty()) continue;
      time = any ? std::max(time, samples.back().first) : samples.back().first;
      any = true;
    }
    return any;
  }
  // Sorts the samples of one series into `columns` equal slices of start..end and keeps the
  // extremes of each slice, so that a lone spike survives however many samples share its column.
  void Columns(std::size_t s, double start, double end, int columns,
               TPlotTrace& trace) const override {
    // Drops whatever an earlier call left in the trace, then makes one empty column per slice. A
    // column no sample falls into keeps `any` false.
    trace = {};
    trace.columns.assign(columns, {});
    for (const auto& [time, value] : series[s].second) {
      // Both ends count as inside, so a sample exactly at `end` gets through and needs the clamp
      // below.
      if (time < start || time > end) continue;
      // With 400 columns over 0..10 s, the sample at 5 s goes to column 200. The one at 10 s
      // computes to 400, one past the last column, and the clamp puts it in 399.
      const int at =
          std::min(columns - 1, static_cast<int>((time - start) / (end - start) * columns));
      TPlotColumn& c = trace.columns[at];
      // The first sample sets all four values. Were they left at zero, a column holding only 50
      // would get a low of 0.
      if (!c.any) c = {true, value, value, value, value};
      c.low = std::min(c.low, value);
      c.high = std::max(c.high, value);
      c.last = value;
    }
  }
  // A plain scan by distance in time. On a tie min_element keeps the first, so with samples at 4 s
  // and 6 s a time of 5 s gives the one at 4 s. An empty series returns false and leaves both
  // results untouched.
  bool Nearest(std::size_t s, double time, double& sampleTime, double& value) const override {
    const auto& samples = series[s].second;
    if (samples.empty()) return false;
    const auto nearest = std::min_element(samples.begin(), samples.end(), [&](auto& a, auto& b) {
      return std::abs(a.first - time) < std::abs(b.first - time);
    });
    sampleTime = nearest->first;
    value = nearest->second;
    return true;
  }
};

// qRgb sets the alpha byte to full, which is why the comparisons in this file mask it off.
QRgb Rgb(const TColor& c) { return qRgb(c.red, c.green, c.blue); }

// Whether a pixel of `colour` is in the rectangle.
bool HasColour(const QImage& image, int left, int top, int width, int height, QRgb colour) {
  // The rectangle is clamped to the image, so one that hangs over an edge reads no pixel outside
  // it. An empty rectangle finds nothing and gives false.
  for (int y = std::max(0, top); y < std::min(image.height(), top + height); ++y) {
    for (int x = std::max(0, left); x < std::min(image.width(), left + width); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    }
  }
  return false;
}

// A plot that fills a 480 by 320 form and reads two known series. The helpers draw it and send it
// events directly, with each event handled before the helper returns.
class PlotControl : public testing::Test {
 protected:
  void SetUp() override {
    form.SetClientSize(480, 320);
    plot = new TPlot(&form);
    plot->SetBounds(0, 0, 480, 320);
    // "flat": 0 every 10 ms for 10 s, one sample of 100 at 5 s; "level": 50 throughout.
    std::vector<std::pair<double, double>> flat, level;
    // The loop includes 1000, so the last sample lies at exactly 10 s, the end of the span that
    // most tests show.
    for (int i = 0; i <= 1000; ++i) {
      flat.emplace_back(i / 100.0, i == 500 ? 100.0 : 0.0);
      level.emplace_back(i / 100.0, 50.0);
    }
    source.series = {{"flat", flat}, {"level", level}};
    plot->SetSource(&source);
  }
  // grab() paints the widget into a pixmap at once, with no window on screen. Tests also call it
  // just for the painting, so that the view and the layout have taken in the current data before
  // they are read.
  QImage Drawn() { return plot->Widget()->grab().toImage(); }
  QPoint Centre(const TPlot::TRect& r) { return {r.left + r.width / 2, r.top + r.height / 2}; }
  // Qt counts the wheel in eighths of a degree and 120 is one notch of a common mouse. A positive
  // count zooms in over the plot, and a negative one scrolls the legend towards its end.
  void Wheel(QPoint at, int steps) {
    QWheelEvent event(at, plot->Widget()->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot->Widget(), &event);
  }
  // Qt gives a move event no button of its own. The buttons that make it a drag go in the separate
  // `held` argument.
  void Move(QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(QEvent::MouseMove, at, plot->Widget()->mapToGlobal(at), Qt::NoButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(plot->Widget(), &event);
  }

  TForm form;
  TPlot* plot = nullptr;
  KnownSeries source;
};

TEST_F(PlotControl, ALoneSpikeShowsInItsColumnAndTheLegendInTheSeriesColours) {
  plot->ShowSpan(0, 10);
  const QImage image = Drawn();
  const TPlot::TRect area = plot->PlotArea();
  const QRgb flat = Rgb(TPlot::SeriesColour(0));
  const QRgb level = Rgb(TPlot::SeriesColour(1));
  ASSERT_NE(flat, level);
  // The spike at 5 s of 0..10 s falls at half the width.
  const int spikeX = area.left + area.width / 2;
  // 100 lies 5/110 of the height below the top, about 4.5 %, well inside this band of 12.5 %.
  const int topBand = area.height / 8;  // the spike reaches 100 of -5..105
  // Five pixels from spikeX - 2 allow the column to be rounded two pixels either way.
  EXPECT_TRUE(HasColour(image, spikeX - 2, area.top, 5, topBand, flat))
      << "one sample among a thousand shows";
  // A quarter of the width is 2.5 s, where "flat" is 0 and its line runs near the bottom.
  EXPECT_FALSE(HasColour(image, area.left + area.width / 4, area.top, 5, topBand, flat))
      << "and only in its column";
  const int levelY = area.top + area.height / 2;  // 50 sits halfway
  // 50 is (50 + 5) / 110 of the way up, exactly half. Seven rows around it allow for rounding and
  // the line's width.
  EXPECT_TRUE(HasColour(image, area.left + area.width / 4, levelY - 3, 1, 7, level));

  const TPlot::TRect row0 = plot->LegendRow(0), row1 = plot->LegendRow(1);
  // A row out of view has width 0, and without this check the searches below could run over an
  // empty place.
  ASSERT_GT(row0.width, 0);
  EXPECT_GT(row0.left, spikeX) << "the legend keeps to the right";
  EXPECT_TRUE(HasColour(image, row0.left, row0.top, 20, row0.height, flat));
  EXPECT_TRUE(HasColour(image, row1.left, row1.top, 20, row1.height, level));
  EXPECT_FALSE(HasColour(image, row0.left, row0.top, 20, row0.height, level));
}

TEST_F(PlotControl, AClickOnALegendRowHidesItsSeriesAndASecondShowsIt) {
  plot->ShowSpan(0, 10);
  Drawn();
  int told = 0;
  plot->OnHiddenChanged = [&](TObject*) { ++told; };
  // Taken once and used for both clicks, so the test also needs a hidden series to keep its row in
  // the same place.
  const TPlot::TRect row0 = plot->LegendRow(0);
  const TPlot::TRect area = plot->PlotArea();
  QTest::mouseClick(plot->Widget(), Qt::LeftButton, {}, Centre(row0));
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(plot->Hidden().contains("flat"));
  QImage image = Drawn();
  const QRgb flat = Rgb(TPlot::SeriesColour(0));
  // The search ends where the legend begins, so nothing painted in the row itself can be taken for
  // the line.
  EXPECT_FALSE(HasColour(image, area.left, area.top, row0.left - area.left, area.height, flat))
      << "a hidden series draws no line";
  // One pixel inside the swatch, 11 from the row's left. Only this pixel is tested, so an outline
  // in the series colour does not matter.
  const QPoint swatch(row0.left + 4 + 7, row0.top + row0.height / 2 + 1);
  EXPECT_NE(image.pixel(swatch) & 0xFFFFFF, flat & 0xFFFFFF) << "its swatch is hollow";
  EXPECT_TRUE(HasColour(image, area.left, area.top, row0.left - area.left, area.height,
                        Rgb(TPlot::SeriesColour(1))))
      << "the other series still shows";
  QTest::mouseClick(plot->Widget(), Qt::LeftButton, {}, Centre(row0));
  EXPECT_EQ(told, 2);
  EXPECT_TRUE(plot->Hidden().empty());
}

TEST_F(PlotControl, TheViewFollowsUntilZoomedPannedOrPausedAndADoubleClickFollowsAgain) {
  Drawn();
  EXPECT_TRUE(plot->Following());
  EXPECT_DOUBLE_EQ(plot->ViewEnd(), 30) << "less than 30 s of data: the first 30 s";
  // The latest time over both series leads the view: "level" still ends at 10 s, yet the view
  // becomes 100 - 30 = 70 to 100.
  source.series[0].second.emplace_back(100.0, 1.0);
  Drawn();
  EXPECT_DOUBLE_EQ(plot->ViewStart(), 70);
  EXPECT_DOUBLE_EQ(plot->ViewEnd(), 100);

  const TPlot::TRect area = plot->PlotArea();
  // Halfway across, so that zooming about the pointer leaves the middle of the view, 85 s, where
  // it was.
  const QPoint middle(area.left + area.width / 2, area.top + area.height - 20);
  Wheel(middle, 1);
  EXPECT_FALSE(plot->Following()) << "the wheel zooms";
  // One notch shortens the span to four fifths: 30 s become 24 s, about 73 to 97.
  EXPECT_NEAR(plot->ViewEnd() - plot->ViewStart(), 24, 1e-9);
  EXPECT_NEAR((plot->ViewStart() + plot->ViewEnd()) / 2, 85, 0.2) << "about the pointer";
  // A following view would jump to 170..200 at the next draw.
  source.series[0].second.emplace_back(200.0, 1.0);
  Drawn();
  EXPECT_LT(plot->ViewEnd(), 100) << "a zoomed view stays put";

  const double before = plot->ViewStart();
  QTest::mousePress(plot->Widget(), Qt::LeftButton, {}, middle);
  // A quarter of the width is a quarter of the 24 s shown, hence the 6 s expected below. The
  // tolerance takes up the rounding to whole pixels.
  Move(middle - QPoint(area.width / 4, 0), Qt::LeftButton);
  QTest::mouseRelease(plot->Widget(), Qt::LeftButton, {}, middle - QPoint(area.width / 4, 0));
  EXPECT_NEAR(plot->ViewStart() - before, 6, 0.2) << "a drag to the left shows later times";

  // The double-click also undoes the zoom: the view is 30 s long again and ends at the newest
  // sample.
  QTest::mouseDClick(plot->Widget(), Qt::LeftButton, {}, middle);
  Drawn();
  EXPECT_TRUE(plot->Following());
  EXPECT_DOUBLE_EQ(plot->ViewEnd(), 200);
  EXPECT_DOUBLE_EQ(plot->ViewStart(), 170);

  plot->SetFocus();
  QTest::keyClick(plot->Widget(), Qt::Key_Space);
  EXPECT_TRUE(plot->Paused());
  source.series[0].second.emplace_back(300.0, 1.0);
  Drawn();
  EXPECT_DOUBLE_EQ(plot->ViewEnd(), 200) << "paused: new data is not followed";
  // Leaving the pause takes up following again, so the next draw jumps to the sample that came in
  // meanwhile.
  QTest::keyClick(plot->Widget(), Qt::Key_Space);
  EXPECT_FALSE(plot->Paused());
  Drawn();
  EXPECT_DOUBLE_EQ(plot->ViewEnd(), 300);
}

TEST_F(PlotControl, TheValueNearestThePointerIsShown) {
  plot->ShowSpan(0, 10);
  Drawn();
  const TPlot::TRect area = plot->PlotArea();
  const int spikeX = area.left + area.width / 2;
  // A twentieth of the height down stands for 105 - 5.5 = 99.5, so the spike's 100 is nearer than
  // the 50 of "level".
  Move(QPoint(spikeX, area.top + area.height / 20), Qt::NoButton);
  EXPECT_EQ(plot->PointerText(), "flat 100 at 5.000 s");
  Move(QPoint(area.left + area.width / 4, area.top + area.height / 2), Qt::NoButton);
  // Only the name and value are compared, since the time depends on which sample the pixel falls
  // nearest to.
  EXPECT_EQ(plot->PointerText().substr(0, 9), "level 50 ");
  Move(QPoint(2, 2), Qt::NoButton);
  EXPECT_EQ(plot->PointerText(), "") << "outside the plot area nothing is shown";
}

// A counter near 1e17 that moves by 32: the axis's step is below the values' precision, and
// the drawing must still end, with the line in view.
TEST_F(PlotControl, ValuesTooCloseForTheirMagnitudeStillDraw) {
  // Doubles of this size lie 16 apart, so 1e17 + 32 is just two steps away. Adding a much smaller
  // axis step to 1e17 gives 1e17 again, and a loop that counts on the sum growing would not end.
  source.series = {{"count", {{0, 1e17}, {5, 1e17 + 32}, {10, 1e17}}}};
  plot->ShowSpan(0, 10);
  const QImage image = Drawn();
  const TPlot::TRect area = plot->PlotArea();
  // Only the left half is searched, as the legend on the right shows the same colour.
  EXPECT_TRUE(HasColour(image, area.left, area.top, area.width / 2, area.height,
                        Rgb(TPlot::SeriesColour(0))));
  EXPECT_EQ(plot->FramesDrawn(), 1u);
}

// A legend with more rows than fit scrolls with the wheel; every series keeps its own colour.
TEST_F(PlotControl, ALegendOfManySeriesScrollsAndTheirColoursDiffer) {
  source.series.clear();
  for (int s = 0; s < 40; ++s) source.series.push_back({"s" + std::to_string(s), {{0, s}, {1, s}}});
  plot->ShowSpan(0, 1);
  Drawn();
  std::vector<QRgb> colours;
  for (int s = 0; s < 40; ++s) colours.push_back(Rgb(TPlot::SeriesColour(s)));
  std::sort(colours.begin(), colours.end());
  // After sorting, equal colours would be neighbours, and unique() would return an earlier place
  // than the end.
  EXPECT_EQ(std::unique(colours.begin(), colours.end()), colours.end());
  EXPECT_EQ(plot->LegendRow(39).width, 0) << "the last row is out of view";
  const TPlot::TRect row0 = plot->LegendRow(0);
  // The pointer stays where row 0 was while the rows move under it. Forty notches for forty rows
  // are more than enough, and the extra ones must stop at the end, or row 39 would leave the view
  // again.
  for (int i = 0; i < 40; ++i) Wheel(Centre(row0), -1);
  EXPECT_GT(plot->LegendRow(39).width, 0) << "scrolled to the end";
  EXPECT_EQ(plot->LegendRow(0).width, 0);
  const QImage image = Drawn();
  const TPlot::TRect row39 = plot->LegendRow(39);
  EXPECT_TRUE(
      HasColour(image, row39.left, row39.top, 20, row39.height, Rgb(TPlot::SeriesColour(39))));
}

}  // namespace
