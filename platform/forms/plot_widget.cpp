/*
 * Draws several series of values over time with a grid, a legend and a reading at the pointer, and
 * lets mouse and keyboard move the time window. The samples stay with the source: Paint asks it
 * for one column per pixel of the window from start_ to end_, fits the value axis to what came
 * back and draws. PlotWidget hands Qt's events to TPlot, whose handlers change the window, the
 * hidden names or the flags following_ and paused_ and then ask for an update. While following and
 * not paused, Paint itself moves the window to the newest time. It leaves the value range in low_
 * and high_, with which FindNearest later turns values into pixels.
 */
#include "platform/forms/plot_widget.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/forms/application.h"
#include "platform/forms/qt_support.h"

namespace forms {

namespace {

constexpr int kFrameMs = 16;  // at most one drawing a frame
// Pixels kept free around the plotting area: the value axis's numbers stand in the left margin,
// the time axis's in the bottom one.
constexpr int kAxisLeft = 64, kAxisBottom = 22, kMarginTop = 8, kMarginRight = 10;
constexpr int kSwatch = 14;

// Distinct on white and from each other; more series go round the colour wheel.
constexpr std::array<TColor, 10> kPalette{{{31, 119, 180, false},
                                           {214, 39, 40, false},
                                           {44, 160, 44, false},
                                           {255, 127, 14, false},
                                           {148, 103, 189, false},
                                           {140, 86, 75, false},
                                           {227, 119, 194, false},
                                           {23, 190, 207, false},
                                           {188, 189, 34, false},
                                           {80, 80, 80, false}}};

QColor Qt(const TColor& colour) { return QColor(colour.red, colour.green, colour.blue); }

// The step of about `count` ticks over `range`: 1, 2 or 5 times a power of ten.
double TickStep(double range, int count) {
  // Written as a negation so that a NaN range is refused along with zero and negative ones; log10
  // and the division below need a positive number.
  if (!(range > 0) || count < 1) return 1;
  const double rough = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double scaled = rough / power;
  // For range 100 and count 6: rough is 16.7, power 10 and scaled 1.67, which gives 2 * 10 = 20.
  // The ticks got are therefore near the count asked for, not equal to it.
  return (scaled < 1.5 ? 1 : scaled < 3.5 ? 2 : scaled < 7.5 ? 5 : 10) * power;
}

QString TickText(double value, double step) {
  // Just enough decimals to tell neighbouring ticks apart: a step of 0.05 has -log10 of 1.3, so 2
  // decimals; a step of 20 needs none.
  const int decimals = step >= 1 ? 0 : std::min(9, static_cast<int>(std::ceil(-std::log10(step))));
  // Very large and very small values go to four significant digits, to fit the margin. Zero is
  // kept out of this; a tick at zero is exactly 0, since the callers multiply a whole number by
  // the step.
  if (std::abs(value) >= 1e7 || (std::abs(value) < 1e-4 && value != 0)) {
    return QString::number(value, 'g', 4);
  }
  return QString::number(value, 'f', decimals);
}

std::string ShortNumber(double value) {
  char text[32];
  // Without a format, to_chars writes the shortest text that reads back as the same double, so 0.1
  // shows as 0.1 and not with a tail of binary rounding.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

// The Qt widget behind the plot: it hands its events to the control.
class PlotWidget : public QWidget {
 public:
  PlotWidget(QWidget* parent, TPlot* plot) : QWidget(parent), plot_(plot) {
    setFocusPolicy(::Qt::StrongFocus);
    // Moves must arrive with no button held too, or the reading at the pointer would change only
    // during a drag.
    setMouseTracking(true);
    // Qt then leaves the background unpainted, so Paint has to cover the whole widget, which its
    // first fill does.
    setAttribute(::Qt::WA_OpaquePaintEvent);
  }
  // Control and widget can go in either order. When the widget goes first, it clears widgetAlive_
  // and the control's destructor leaves it alone; when the control goes first, it calls Forget,
  // and the handlers here find plot_ null and do nothing with it.
  ~PlotWidget() override {
    if (plot_) plot_->widgetAlive_ = false;
  }
  PlotWidget(const PlotWidget&) = delete;
  PlotWidget& operator=(const PlotWidget&) = delete;
  void Forget() { plot_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (plot_ != nullptr) plot_->Paint();
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (plot_ == nullptr) return;
    const QPoint at = event->position().toPoint();
    const bool left = event->button() == ::Qt::LeftButton;
    Application->Dispatch([&] { plot_->MousePressed(at.x(), at.y(), left); });
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (plot_ == nullptr) return;
    const QPoint at = event->position().toPoint();
    const bool dragging = (event->buttons() & ::Qt::LeftButton) != 0;
    Application->Dispatch([&] { plot_->MouseMoved(at.x(), at.y(), dragging); });
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (plot_ != nullptr) plot_->MouseReleased();
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (plot_ == nullptr) return;
    const QPoint at = event->position().toPoint();
    Application->Dispatch([&] { plot_->DoubleClicked(at.x(), at.y()); });
  }
  void wheelEvent(QWheelEvent* event) override {
    if (plot_ == nullptr) return;
    const QPoint at = event->position().toPoint();
    // Qt reports 120 for one notch of a common wheel, so a delta of 240 makes two steps; up is
    // positive.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) Application->Dispatch([&] { plot_->Wheel(at.x(), at.y(), steps); });
    event->accept();
  }
  void keyPressEvent(QKeyEvent* event) override {
    bool taken = false;
    // The handler's answer comes back through `taken`. A key the plot has no use for goes to
    // QWidget, which lets it pass on to the parent.
    if (plot_ != nullptr) Application->Dispatch([&] { taken = plot_->KeyPressed(event->key()); });
    if (!taken) QWidget::keyPressEvent(event);
  }
  void leaveEvent(QEvent*) override {
    // A point at -1, -1 lies outside the plotting area, so FindNearest clears the mark and the
    // text when the pointer leaves.
    if (plot_ != nullptr) plot_->MouseMoved(-1, -1, false);
  }
  void resizeEvent(QResizeEvent*) override { update(); }

 private:
  TPlot* plot_;
};

// The measures that drawing and hit tests share. Arrange works them out anew at each call from the
// widget's size, its font and the source's names, so nothing here has to be kept up to date.
struct TPlot::Layout {
  QRect area;
  int rowHeight = 0;
  int legendWidth = 0;
  std::size_t legendRows = 0;  // rows that fit
};

TPlot::TPlot(TWinControl* parent) : TControl(parent, new PlotWidget(parent->ClientWidget(), this)) {
  SetTabOrder(0);
}

TPlot::~TPlot() {
  if (widgetAlive_) static_cast<PlotWidget*>(Widget())->Forget();
}

// The source is pointed to, not owned: it has to live until another one or nullptr is set. With
// nullptr the plot draws its axes and no series.
void TPlot::SetSource(const TPlotSource* source) {
  source_ = source;
  Widget()->update();
}

void TPlot::DataChanged() {
  // New data asks for no drawing while paused; SetPaused(false) asks for one that shows what came
  // meanwhile.
  if (paused_) return;
  PaceDrawing();
}

void TPlot::PaceDrawing() {
  // The time is counted from the end of the last Paint. After 10 ms a timer is set for the
  // remaining 6, and further calls until it fires return at drawPending_, so a burst of changes
  // costs one drawing; after 16 ms or more the update is asked for at once.
  const std::int64_t since = PaneClockMs() - lastDrawnMs_;
  if (since >= kFrameMs) {
    Widget()->update();
    return;
  }
  if (drawPending_) return;
  drawPending_ = true;
  QTimer::singleShot(static_cast<int>(kFrameMs - since), Widget(), [this] {
    drawPending_ = false;
    Widget()->update();
  });
}

// Goes back to the default width of the window and ends a pause, whereas SetPaused(false) keeps
// the width the user has zoomed to.
void TPlot::Follow() {
  following_ = true;
  paused_ = false;
  span_ = kDefaultSpan;
  FollowNewest();
  Widget()->update();
}

void TPlot::ShowSpan(double start, double end) {
  // Refuses empty, reversed and NaN spans: Paint and FindNearest divide by end_ - start_.
  if (!(end > start)) return;
  // Must be off, or the next Paint would put the window back at the newest time.
  following_ = false;
  start_ = start;
  end_ = end;
  Widget()->update();
}

void TPlot::SetPaused(bool paused) {
  paused_ = paused;
  // Pausing leaves following_ as it is, since Paint does not move the window while paused_ is set.
  // Resuming follows the newest data even if the window was dragged away before.
  if (!paused) {
    following_ = true;
    // Taken before FollowNewest overwrites start_ and end_: a window zoomed from 60 to 48 seconds
    // during the pause goes on following with 48.
    span_ = end_ - start_;
    FollowNewest();
  }
  Widget()->update();
}

// Series are hidden by name, not by index, so a hidden one stays hidden when the source's order
// changes, and series of the same name hide together.
void TPlot::SetHidden(std::set<std::string> hidden) {
  hidden_ = std::move(hidden);
  Widget()->update();
}

void TPlot::SetSeriesShown(const std::string& name, bool shown) {
  if (shown) {
    hidden_.erase(name);
  } else {
    hidden_.insert(name);
  }
  Widget()->update();
}

TColor TPlot::SeriesColour(std::size_t series) {
  // The colour depends on the index alone, so hiding a series does not recolour the others. Series
  // 10, the first past the palette, gets 10 * 137.508 = 1375.08, less three full turns: hue 295.
  if (series < kPalette.size()) return kPalette[series];
  // Past the palette: round the colour wheel by the golden angle, dark enough for white.
  const QColor colour =
      QColor::fromHsv(static_cast<int>(std::fmod(series * 137.508, 360.0)), 220, 190);
  return TColor::Rgb(static_cast<std::uint8_t>(colour.red()),
                     static_cast<std::uint8_t>(colour.green()),
                     static_cast<std::uint8_t>(colour.blue()));
}

void TPlot::FollowNewest() {
  double latest = 0;
  if (source_ == nullptr || !source_->LatestTime(latest)) latest = 0;
  // The window never starts before time 0: with a span of 10, a latest time of 3 shows 0 to 10,
  // and a latest time of 25 shows 15 to 25. No source or no samples counts as a latest time of 0.
  end_ = std::max(latest, span_);
  start_ = end_ - span_;
}

TPlot::Layout TPlot::Arrange() const {
  const QWidget* widget = Widget();
  Layout layout;
  // Width and height are kept at 1 or more however small the widget gets, because the area's width
  // is a divisor in the drag and zoom sums.
  layout.area =
      QRect(kAxisLeft, kMarginTop, std::max(1, widget->width() - kAxisLeft - kMarginRight),
            std::max(1, widget->height() - kMarginTop - kAxisBottom));
  const QFontMetrics metrics(widget->font());
  layout.rowHeight = metrics.height() + 2;
  const std::size_t count = source_ == nullptr ? 0 : source_->SeriesCount();
  int widest = 0;
  // Measures every name, hidden or scrolled out ones too, so the legend keeps its width while it
  // is scrolled or clicked.
  for (std::size_t i = 0; i < count; ++i) {
    widest = std::max(widest, metrics.horizontalAdvance(ShownQt(source_->SeriesName(i))));
  }
  // Names get at most half of the area's width; Paint shortens longer ones with an ellipsis.
  layout.legendWidth = std::min(widest, layout.area.width() / 2) + kSwatch + 12;
  layout.legendRows =
      static_cast<std::size_t>(std::max(1, (layout.area.height() - 8) / layout.rowHeight));
  return layout;
}

TPlot::TRect TPlot::PlotArea() const {
  const QRect area = Arrange().area;
  return {area.left(), area.top(), area.width(), area.height()};
}

TPlot::TRect TPlot::LegendRow(std::size_t series) const {
  const Layout layout = Arrange();
  // A series scrolled out of the legend gets an empty rectangle, whose zero width MousePressed
  // takes as the end of the visible rows. With legendFirst_ 3 and 5 rows, series 3 to 7 have a
  // place, series 3 at the top.
  if (series < legendFirst_ || series >= legendFirst_ + layout.legendRows) return {};
  const int row = static_cast<int>(series - legendFirst_);
  return {layout.area.right() - layout.legendWidth - 4,
          layout.area.top() + 4 + row * layout.rowHeight, layout.legendWidth, layout.rowHeight};
}

void TPlot::Paint() {
  const auto began = std::chrono::steady_clock::now();
  QWidget* widget = Widget();
  QPainter painter(widget);
  painter.fillRect(widget->rect(), ::Qt::white);
  const Layout layout = Arrange();
  const QRect& area = layout.area;
  // Has to come before anything that reads start_ or end_, so that the columns, the grid and the
  // lines share one window.
  if (following_ && !paused_) FollowNewest();
  const std::size_t count = source_ == nullptr ? 0 : source_->SeriesCount();
  // The source may have fewer series than at the last drawing: a legend scrolled to 8 goes back to
  // 4 when 5 are left.
  legendFirst_ = std::min(legendFirst_, count == 0 ? 0 : count - 1);

  // What each shown series has in view, one column per pixel; the value axis spans it.
  static thread_local std::vector<TPlotTrace> traces;
  // The buffers outlive the call, to reuse their memory. A hidden series' entry may hold columns
  // from an earlier drawing, so the loop that draws the lines must skip hidden series by the same
  // test as this one.
  traces.resize(count);
  bool any = false;
  double low = 0, high = 0;
  for (std::size_t s = 0; s < count; ++s) {
    if (hidden_.contains(source_->SeriesName(s))) continue;
    source_->Columns(s, start_, end_, area.width(), traces[s]);
    for (const TPlotColumn& column : traces[s].columns) {
      if (!column.any) continue;
      // Only the columns count for the axis. The samples in trace.before and trace.after do not
      // stretch it; lines to them are cut by the clip rectangle.
      low = any ? std::min(low, column.low) : column.low;
      high = any ? std::max(high, column.high) : column.high;
      any = true;
    }
  }
  if (!any) {
    low = 0;
    high = 1;
  } else if (high == low) {
    // Equal values would give a range of zero and a division by it below. A constant 50 gets an
    // axis from 45 to 55; a constant 0 gets the tiny floor of 1e-9 either way.
    const double pad = std::max(1e-9, std::abs(high) * 0.1);
    low -= pad;
    high += pad;
  } else {
    // A twentieth on either side keeps the extremes off the frame: values from 0 to 100 get an
    // axis from -5 to 105.
    const double pad = (high - low) * 0.05;
    low -= pad;
    high += pad;
  }
  low_ = low;
  high_ = high;
  const double xScale = area.width() / (end_ - start_);
  const double yScale = area.height() / (high - low);
  // Pixels grow downwards, hence the minus. QRect's bottom() is the last row inside, so one is
  // added: with top 8 and height 200, low falls on 208 and high on 8. FindNearest repeats this sum
  // and has to change with it.
  auto yOf = [&](double value) { return area.bottom() + 1 - (value - low) * yScale; };
  auto xOf = [&](double time) { return area.left() + (time - start_) * xScale; };

  // The grid and the axes' numbers.
  const QFontMetrics metrics(widget->font());
  painter.setPen(QColor(225, 225, 225));
  // Aims at a tick per 40 pixels, and at two or more. For an axis from -5 to 105 on 400 pixels
  // that is 10 ticks wanted, a step of 10, and a first tick at 0.
  const double yStep = TickStep(high - low, std::max(2, area.height() / 40));
  const double xStep = TickStep(end_ - start_, std::max(2, area.width() / 90));
  QPen text(QColor(60, 60, 60));
  // Ticks counted, not summed: a step below the values' precision would never move a sum on.
  const double yFirst = std::ceil(low / yStep);
  // For values so large that adding k no longer changes yFirst, the comparison would stay true for
  // good; the cap of 200 ends the loop.
  for (int k = 0; k < 200 && (yFirst + k) * yStep <= high; ++k) {
    const double v = (yFirst + k) * yStep;
    const int y = static_cast<int>(std::lround(yOf(v)));
    painter.setPen(QColor(225, 225, 225));
    painter.drawLine(area.left(), y, area.right(), y);
    painter.setPen(text);
    painter.drawText(QRect(0, y - metrics.height() / 2, kAxisLeft - 6, metrics.height()),
                     ::Qt::AlignRight | ::Qt::AlignVCenter, TickText(v, yStep));
  }
  const double xFirst = std::ceil(start_ / xStep);
  for (int k = 0; k < 200 && (xFirst + k) * xStep <= end_; ++k) {
    const double t = (xFirst + k) * xStep;
    const int x = static_cast<int>(std::lround(xOf(t)));
    painter.setPen(QColor(225, 225, 225));
    painter.drawLine(x, area.top(), x, area.bottom());
    painter.setPen(text);
    painter.drawText(QRect(x - 40, area.bottom() + 3, 80, metrics.height()), ::Qt::AlignHCenter,
                     TickText(t, xStep));
  }
  // The time axis's unit, left of its numbers, where no number can run into it.
  painter.drawText(QRect(0, area.bottom() + 3, kAxisLeft - 6, metrics.height()), ::Qt::AlignRight,
                   "s");
  painter.setPen(QColor(120, 120, 120));
  // Qt's drawRect puts the right and bottom edges a pixel beyond the rectangle, so it is made one
  // smaller to stay inside the area.
  painter.drawRect(area.adjusted(0, 0, -1, -1));

  // The lines: in each column, from the last value of the one before to its first, and from its
  // lowest to its highest.
  painter.setClipRect(area);
  static thread_local std::vector<QLineF> lines;
  for (std::size_t s = 0; s < count; ++s) {
    if (hidden_.contains(source_->SeriesName(s))) continue;
    const TPlotTrace& trace = traces[s];
    lines.clear();
    // A sample before the window lets the line come in from the left edge instead of starting at
    // the first column; `previous` is used only when there is one.
    bool have = trace.before.present;
    QPointF previous(xOf(trace.before.time), yOf(trace.before.value));
    for (std::size_t c = 0; c < trace.columns.size(); ++c) {
      const TPlotColumn& column = trace.columns[c];
      if (!column.any) continue;
      const double x = area.left() + c + 0.5;
      // For a column with first 2, low 1, high 5 and last 4, the line comes in at 2, a vertical
      // stroke covers 1 to 5, and the next line leaves from 4. A spike narrower than a pixel
      // therefore still shows.
      if (have) lines.emplace_back(previous, QPointF(x, yOf(column.first)));
      // A column of one value needs no stroke when a line already reaches it. With nothing before
      // it, a stub 0.01 pixels long makes it visible, or a lone sample would draw nothing.
      if (column.high != column.low)
        lines.emplace_back(x, yOf(column.low), x, yOf(column.high));
      else if (!have)
        lines.emplace_back(x, yOf(column.low), x + 0.01, yOf(column.low));
      previous = QPointF(x, yOf(column.last));
      have = true;
    }
    if (have && trace.after.present) {
      lines.emplace_back(previous, QPointF(xOf(trace.after.time), yOf(trace.after.value)));
    }
    painter.setPen(QPen(Qt(SeriesColour(s)), 1));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  }

  // The value nearest the pointer.
  if (pointerMark_ && markSeries_ < count) {
    painter.setPen(QPen(::Qt::black, 1));
    painter.drawEllipse(QPointF(xOf(markTime_), yOf(markValue_)), 3.5, 3.5);
  }
  painter.setClipping(false);
  if (!pointerText_.empty()) {
    const QString shown = ShownQt(pointerText_);
    const QRect box(area.left() + 4, area.top() + 4, metrics.horizontalAdvance(shown) + 8,
                    metrics.height() + 2);
    painter.fillRect(box, QColor(255, 255, 255, 220));
    painter.setPen(text);
    painter.drawText(box, ::Qt::AlignCenter, shown);
  }
  if (paused_) {
    painter.setPen(QColor(200, 0, 0));
    painter.drawText(QRect(area.left(), area.bottom() - metrics.height() - 4, area.width() - 6,
                           metrics.height()),
                     ::Qt::AlignRight, "paused (Space)");
  }

  // The legend: a row per series, a hidden one greyed with an empty swatch; it scrolls when
  // the rows do not fit.
  if (count > 0) {
    // One past the last row in view, so the loop and the box's height need no correction.
    const std::size_t last = std::min(count, legendFirst_ + layout.legendRows);
    const TRect first = LegendRow(legendFirst_);
    const QRect box(first.left, first.top, first.width,
                    static_cast<int>(last - legendFirst_) * layout.rowHeight);
    painter.fillRect(box, QColor(255, 255, 255, 230));
    painter.setPen(QColor(170, 170, 170));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    for (std::size_t s = legendFirst_; s < last; ++s) {
      const TRect row = LegendRow(s);
      const std::string name = source_->SeriesName(s);
      const bool hidden = hidden_.contains(name);
      const QRect swatch(row.left + 4, row.top + (row.height - kSwatch) / 2 + 1, kSwatch,
                         kSwatch - 4);
      painter.setPen(Qt(SeriesColour(s)));
      if (hidden) {
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
      } else {
        painter.fillRect(swatch, Qt(SeriesColour(s)));
      }
      painter.setPen(hidden ? QColor(160, 160, 160) : QColor(0, 0, 0));
      painter.drawText(
          QRect(row.left + kSwatch + 8, row.top, row.width - kSwatch - 10, row.height),
          ::Qt::AlignLeft | ::Qt::AlignVCenter,
          metrics.elidedText(ShownQt(name), ::Qt::ElideRight, row.width - kSwatch - 10));
    }
    // With legendFirst_ 3, 5 rows and 12 series, `last` is 8 and the text reads "4-8 of 12".
    if (legendFirst_ > 0 || last < count) {
      painter.setPen(QColor(100, 100, 100));
      painter.drawText(QRect(box.left(), box.bottom() + 1, box.width() - 4, metrics.height()),
                       ::Qt::AlignRight,
                       QString("%1-%2 of %3").arg(legendFirst_ + 1).arg(last).arg(count));
    }
  }
  // Set at the end, so that even after a slow drawing PaceDrawing leaves a full frame before the
  // next one for new data.
  lastDrawnMs_ = PaneClockMs();
  ++framesDrawn_;
  lastFrameMs_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

void TPlot::MousePressed(int x, int y, bool left) {
  if (!left) return;
  const std::size_t count = source_ == nullptr ? 0 : source_->SeriesCount();
  // The legend lies over the plotting area, so it is tried first: a click on a row switches its
  // series and starts no drag.
  for (std::size_t s = legendFirst_; s < count; ++s) {
    const TRect row = LegendRow(s);
    if (row.width == 0) break;
    if (x >= row.left && x < row.left + row.width && y >= row.top && y < row.top + row.height) {
      const std::string name = source_->SeriesName(s);
      // The second argument is the new state: a series now hidden is to be shown, and the reverse.
      SetSeriesShown(name, hidden_.contains(name));
      // Raised for the user's clicks only; SetHidden and SetSeriesShown called by the program do
      // not raise it.
      if (OnHiddenChanged) OnHiddenChanged(this);
      return;
    }
  }
  dragging_ = true;
  dragX_ = x;
  // The window at the press is kept because each move is reckoned from it, so rounding does not
  // add up over a long drag.
  dragStart_ = start_;
  dragEnd_ = end_;
}

void TPlot::MouseMoved(int x, int y, bool dragging) {
  pointerX_ = x;
  pointerY_ = y;
  // Needs both a press that began a drag and the button still down, so a press on the legend never
  // moves the window. A click without movement leaves following on.
  if (dragging_ && dragging && x != dragX_) {
    // The content goes with the pointer: on 500 pixels showing 0 to 10 seconds, a move from x 300
    // to 250 shifts the window by 1 second, to 1 to 11.
    const double shift = (dragX_ - x) * (dragEnd_ - dragStart_) / Arrange().area.width();
    following_ = false;
    start_ = dragStart_ + shift;
    end_ = dragEnd_ + shift;
  }
  FindNearest(x, y);
  Widget()->update();
}

void TPlot::MouseReleased() { dragging_ = false; }

void TPlot::DoubleClicked(int, int) { Follow(); }

void TPlot::Wheel(int x, int y, int steps) {
  const std::size_t count = source_ == nullptr ? 0 : source_->SeriesCount();
  const Layout layout = Arrange();
  const TRect first = LegendRow(legendFirst_);
  const bool overLegend = count > 0 && x >= first.left && x < first.left + first.width &&
                          y >= first.top &&
                          y < first.top + static_cast<int>(layout.legendRows) * layout.rowHeight;
  if (overLegend) {
    // Signed, because scrolling up past the first row would wrap an unsigned index round to a huge
    // one. The limit keeps the last page full: 12 series in 5 rows stop at 7.
    const long long moved = static_cast<long long>(legendFirst_) - steps;
    const long long most =
        static_cast<long long>(count > layout.legendRows ? count - layout.legendRows : 0);
    legendFirst_ = static_cast<std::size_t>(std::clamp<long long>(moved, 0, most));
    Widget()->update();
    return;
  }
  // Zooms about the time under the pointer: in (up) by a fifth a step, out likewise.
  const QRect& area = layout.area;
  // A pointer in a margin counts as being at the nearest edge, so the zoom then holds that edge
  // still.
  const double fraction =
      std::clamp((x - area.left()) / static_cast<double>(area.width()), 0.0, 1.0);
  const double at = start_ + fraction * (end_ - start_);
  // With 0 to 100 in view and the pointer a quarter across, `at` is 25; one step in makes the span
  // 80 and the window 5 to 85, with 25 still a quarter across. The limits keep the span above zero
  // and finite however far the wheel is turned.
  const double span = std::clamp((end_ - start_) * std::pow(0.8, steps), 1e-3, 1e9);
  following_ = false;
  start_ = at - fraction * span;
  end_ = start_ + span;
  Widget()->update();
}

bool TPlot::KeyPressed(int key) {
  if (key == ::Qt::Key_Space) {
    SetPaused(!paused_);
    return true;
  }
  return false;
}

void TPlot::FindNearest(int x, int y) {
  // Cleared before any return, so that a pointer outside the area, or a plot without a source,
  // leaves no old reading on the screen.
  pointerText_.clear();
  pointerMark_ = false;
  const QRect area = Arrange().area;
  if (source_ == nullptr || !area.contains(x, y)) return;
  const double xScale = area.width() / (end_ - start_);
  const double yScale = area.height() / (high_ - low_);
  const double time = start_ + (x - area.left()) / xScale;
  double best = 0;
  for (std::size_t s = 0; s < source_->SeriesCount(); ++s) {
    const std::string name = source_->SeriesName(s);
    if (hidden_.contains(name)) continue;
    double sampleTime = 0, value = 0;
    // The source offers the sample nearest in time for each series; the choice among series is
    // then by distance in pixels, so height counts as well as time.
    if (!source_->Nearest(s, time, sampleTime, value)) continue;
    const double dx = (sampleTime - time) * xScale;
    const double dy = (area.bottom() + 1 - (value - low_) * yScale) - y;
    // Squared distance is enough to compare: 3 across and 4 down give 25 and win over 0 across and
    // 6 down with 36.
    const double distance = dx * dx + dy * dy;
    // pointerMark_ also tells whether `best` holds anything yet. At equal distance the earlier
    // series keeps the mark.
    if (pointerMark_ && distance >= best) continue;
    best = distance;
    pointerMark_ = true;
    markSeries_ = s;
    markTime_ = sampleTime;
    markValue_ = value;
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", sampleTime);
    pointerText_ = name + " " + ShortNumber(value) + " at " + at + " s";
  }
}

bool TPlot::SavePng(const std::string& path) const {
  // grab renders the widget through paintEvent, so Paint runs here too: a following plot moves to
  // the newest data, and the frame count and drawing times change. The picture has the widget's
  // present size; false means it was not written.
  return Widget()->grab().save(ToQt(path), "PNG");
}

}  // namespace forms
