#pragma once
// TPlot: a plot of series over time, one line each in its own colour, with a legend (a click on
// a row hides or shows its series), the value axis scaled to what is in view and the time axis
// in seconds. It follows the newest data (the last 30 s by default) until the user zooms (the
// wheel), pans (a drag) or pauses (Space); a double-click returns to following. The value
// nearest the pointer is shown. It draws what its source gives for each pixel column (the
// lowest, highest, first and last value there), at most once a frame however often the data
// changes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/types.h"

namespace forms {

// One pixel column of a series.
struct TPlotColumn {
  bool any = false;
  double low = 0, high = 0, first = 0, last = 0;
};

// A sample beside the span drawn, so the line runs on to the edge.
struct TPlotPoint {
  bool present = false;
  double time = 0, value = 0;
};

struct TPlotTrace {
  std::vector<TPlotColumn> columns;
  TPlotPoint before, after;
};

// What a plot shows; the plot's owner supplies it.
class TPlotSource {
 public:
  virtual ~TPlotSource() = default;
  virtual std::size_t SeriesCount() const = 0;
  virtual std::string SeriesName(std::size_t series) const = 0;
  // The latest time any sample has; false while there is none.
  virtual bool LatestTime(double& time) const = 0;
  // The series' samples from `start` to `end` seconds in `columns` equal columns.
  virtual void Columns(std::size_t series, double start, double end, int columns,
                       TPlotTrace& trace) const = 0;
  // The sample of the series nearest to `time`; false when it has none.
  virtual bool Nearest(std::size_t series, double time, double& sampleTime,
                       double& value) const = 0;
};

class TPlot : public TControl {
 public:
  explicit TPlot(TWinControl* parent);
  ~TPlot() override;

  // `source` must outlive the plot, or be replaced first.
  void SetSource(const TPlotSource* source);
  // The source's data changed: drawn again at the next frame (at most one drawing a frame).
  void DataChanged();

  // Following: the view ends at the newest sample and spans FollowSpan seconds.
  static constexpr double kDefaultSpan = 30;
  bool Following() const { return following_; }
  void Follow();  // the double-click: following again, over kDefaultSpan
  // Shows `start` to `end` seconds and stops following.
  void ShowSpan(double start, double end);
  double ViewStart() const { return start_; }
  double ViewEnd() const { return end_; }
  // Space: the view stays where it is (new data comes in unseen); again: following on.
  bool Paused() const { return paused_; }
  void SetPaused(bool paused);

  // The series hidden by name (a series not yet seen may be hidden too).
  const std::set<std::string>& Hidden() const { return hidden_; }
  void SetHidden(std::set<std::string> hidden);
  void SetSeriesShown(const std::string& name, bool shown);
  // The user hid or showed a series in the legend.
  TNotifyEvent OnHiddenChanged;

  // A series' colour, by its place among the series.
  static TColor SeriesColour(std::size_t series);
  // Where the plot area and a legend row are, in the control's pixels (for tests): left, top,
  // width, height. A legend row that does not show now has width 0.
  struct TRect {
    int left = 0, top = 0, width = 0, height = 0;
  };
  TRect PlotArea() const;
  TRect LegendRow(std::size_t series) const;
  // What the pointer shows: "temp 21.5 at 12.345 s", or empty.
  std::string PointerText() const { return pointerText_; }

  // Writes the plot as it shows now to a PNG file; false when it could not be written.
  bool SavePng(const std::string& path) const;
  // The time the last drawing took, in milliseconds (for benchmarks), and how many were drawn.
  double LastFrameMs() const { return lastFrameMs_; }
  std::uint64_t FramesDrawn() const { return framesDrawn_; }

 private:
  friend class PlotWidget;
  struct Layout;
  Layout Arrange() const;
  void Paint();
  void MousePressed(int x, int y, bool left);
  void MouseMoved(int x, int y, bool dragging);
  void MouseReleased();
  void DoubleClicked(int x, int y);
  void Wheel(int x, int y, int steps);
  bool KeyPressed(int key);
  void PaceDrawing();
  void FollowNewest();
  void FindNearest(int x, int y);

  const TPlotSource* source_ = nullptr;
  // The form's widget deletes its children before its controls go: the widget says it went.
  bool widgetAlive_ = true;
  bool following_ = true;
  bool paused_ = false;
  double span_ = kDefaultSpan;
  double start_ = 0, end_ = kDefaultSpan;
  std::set<std::string> hidden_;
  std::size_t legendFirst_ = 0;  // the first legend row shown (the legend scrolls)
  // A drag: where it began, and the view then.
  bool dragging_ = false;
  int dragX_ = 0;
  double dragStart_ = 0, dragEnd_ = 0;
  int pointerX_ = -1, pointerY_ = -1;
  std::string pointerText_;
  bool pointerMark_ = false;
  double markTime_ = 0, markValue_ = 0;
  std::size_t markSeries_ = 0;
  std::int64_t lastDrawnMs_ = -1000;
  bool drawPending_ = false;
  double lastFrameMs_ = 0;
  std::uint64_t framesDrawn_ = 0;
  // The value axis of the last drawing, for the pointer.
  double low_ = 0, high_ = 1;
};

}  // namespace forms
