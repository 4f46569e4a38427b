#include "platform/forms/pane_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/forms/font_coverage.h"
#include "platform/forms/pane_find.h"
#include "platform/forms/qt_support.h"
#include "platform/rtl/pane_text.h"
#include "platform/rtl/readable_colour.h"
#include "platform/rtl/shown_text.h"

namespace forms {
namespace {

const QColor kMarkGround(48, 48, 168);
constexpr int kMargin = 4;             // around the text, as a plain text edit has it
constexpr std::int64_t kFrameMs = 16;  // about 60 drawings a second at most
// A screen reader is told of new lines at most this often: a stream at full speed must not
// bury it in news it cannot speak.
constexpr std::int64_t kAnnounceMs = 500;
constexpr int kBandRows = 64;
constexpr qsizetype kPlacedWhole = 4096;  // UTF-16 units

QColor Colour(std::int32_t rgb) {
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A device's text colour as drawn on `ground`: a shade of it readable there (a device's red on
// the navy pane had a contrast of 2.7:1). Few pairs occur, each worked out once.
QColor DeviceTextColour(std::int32_t colour, std::int32_t ground) {
  static std::unordered_map<std::uint64_t, QColor> shades;
  const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(colour)) << 32 |
                            static_cast<std::uint32_t>(ground);
  if (const auto found = shades.find(key); found != shades.end()) return found->second;
  if (shades.size() >= 4096) shades.clear();
  return shades[key] = Colour(rtl::ReadableOn(colour, ground));
}

std::int32_t Rgb(const QColor& colour) {
  return colour.red() << 16 | colour.green() << 8 | colour.blue();
}

}  // namespace

PaneWidget::PaneWidget(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  verticalScrollBar()->installEventFilter(this);
  horizontalScrollBar()->installEventFilter(this);
  // The pane fills its own ground (paintEvent), in bands.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(20);
  paintTimer_.setSingleShot(true);
  paintTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&paintTimer_, &QTimer::timeout, this, [this] {
    if (dirty_) PaintNow();
  });
  [[maybe_unused]] static const bool fontsLearnt = [] {
    LearnFontCoverage();
    return true;
  }();
  announceTimer_.setSingleShot(true);
  QObject::connect(&announceTimer_, &QTimer::timeout, this, [this] { AnnounceNewest(true); });
  SetPaneFont(font());
}

void PaneWidget::SetPaneFont(const QFont& font) {
  setFont(font);
  fonts_.plain = font;
  fonts_.bold = font;
  fonts_.bold.setBold(true);
  for (QHash<QString, double>& widths : fonts_.widths) widths.clear();
  layouts_.clear();
  const QFontMetrics metrics(font);
  lineHeight_ = std::max(metrics.lineSpacing(), 1);
  ascent_ = metrics.ascent();
  widest_ = 0;
  SyncBars();
  DrawWholeSoon();
}

int PaneWidget::FullLinesInView() const {
  return std::max((viewport()->height() - kMargin) / lineHeight_, 1);
}

int PaneWidget::MostTop(std::size_t count) const {
  return std::max(static_cast<int>(count) - FullLinesInView(), 0);
}

int PaneWidget::TopLine() const { return top_; }

void PaneWidget::SetTopLine(int line) {
  top_ = std::clamp(line, 0, MostTop(Rows()));
  SyncBars();
  DrawWholeSoon();
}

bool PaneWidget::AtBottom() const { return top_ >= MostTop(Rows()); }

namespace {

// What a scroll bar shows: its slider's place and size, and whether it is at an end.
struct BarLook {
  QRect slider;
  bool atStart = false;
  bool atEnd = false;
  bool operator==(const BarLook&) const = default;
};

BarLook LookOf(const QScrollBar* bar, int maximum, int page, int value) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.subControls = QStyle::SC_All;
  option.orientation = bar->orientation();
  option.minimum = 0;
  option.maximum = maximum;
  option.pageStep = page;
  option.singleStep = bar->singleStep();
  option.sliderPosition = value;
  option.sliderValue = value;
  option.upsideDown = false;
  const QRect slider =
      bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  return {slider, value <= 0, value >= maximum};
}

// Sets a bar; a change that would not show waits (false) unless `now`.
bool SetBar(QScrollBar* bar, int maximum, int page, int value, bool now) {
  if (bar->maximum() == maximum && bar->pageStep() == page && bar->value() == value) return true;
  if (!now && LookOf(bar, bar->maximum(), bar->pageStep(), bar->value()) ==
                  LookOf(bar, maximum, page, value)) {
    return false;
  }
  bar->setRange(0, maximum);
  bar->setPageStep(page);
  bar->setValue(value);
  return true;
}

}  // namespace

void PaneWidget::SyncBars(bool onlyWhenSeen) {
  // A scroll bar whose range changes repaints itself and the frame around the pane, and the
  // raster engine hands such tall fills to its threads: some wake-ups a drawing. While lines
  // stream in the slider mostly keeps its place and size, so such a change waits until the user
  // reaches for a bar (or it would show).
  syncing_ = true;
  const int full = FullLinesInView();
  const bool vertical = SetBar(verticalScrollBar(), MostTop(Rows()), full, top_, !onlyWhenSeen);
  QScrollBar* across = horizontalScrollBar();
  const int acrossMost = std::max(widest_ + 2 * kMargin - viewport()->width(), 0);
  const bool horizontal = SetBar(across, acrossMost, viewport()->width(),
                                 std::min(across->value(), acrossMost), !onlyWhenSeen);
  barsBehind_ = !vertical || !horizontal;
  fullLinesWhenSynced_ = full;
  syncing_ = false;
}

bool PaneWidget::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == filterEdit_ && type == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    CloseFilterBar();
    return true;
  }
  if (barsBehind_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                      type == QEvent::Wheel || type == QEvent::Enter)) {
    SyncBars();
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void PaneWidget::LinesChanged(std::size_t added, std::size_t dropped, std::size_t dropIndex,
                              std::size_t restyled) {
  const std::size_t count = store_.Count();
  const std::size_t before = count + dropped - added;
  const bool follow = top_ >= MostTop(filter_ ? rows_.size() : before);
  // With a filter the view keeps its first line by number; rows come and go around it.
  const std::uint64_t topNumber =
      filter_ && !rows_.empty() ? rows_[std::min<std::size_t>(top_, rows_.size() - 1)] : 0;
  if (before > 0) layouts_.erase(frontDropped_ + before - 1);  // a continued line grew
  for (std::size_t line = before - std::min(restyled, before); line + 1 < before; ++line) {
    layouts_.erase(frontDropped_ + line);
  }
  wholeTextValid_ = false;
  if (dropped > 0) {
    const std::size_t top = static_cast<std::size_t>(top_);
    const std::size_t above = top > dropIndex ? std::min(top - dropIndex, dropped) : 0;
    if (!filter_) top_ -= static_cast<int>(above);
    // A selection keeps its text; a place inside what went moves to where it was.
    for (PanePlace* place : {&anchor_, &cursor_}) {
      if (place->line >= dropIndex + dropped) {
        place->line -= dropped;
      } else if (place->line >= dropIndex) {
        *place = {dropIndex, 0};
      }
    }
    if (count == 0 || anchor_.line >= count || cursor_.line >= count) anchor_ = cursor_ = {};
  }
  if (dropped > 0 && dropIndex == 0) {
    frontDropped_ += dropped;
    while (!rows_.empty() && rows_.front() < frontDropped_) rows_.pop_front();
  } else if (dropped > 0) {
    shownExact_ = false;  // lines in view may have moved apart
    layouts_.clear();     // the lines after it moved
    if (filter_) {
      rows_.clear();
      FilterFrom(0);
    }
  }
  if (filter_ && dropped == 0) {
    // The last line may have grown (a long packet's pieces): it is filtered again.
    const std::size_t first = before > 0 ? before - 1 : 0;
    while (!rows_.empty() && rows_.back() >= frontDropped_ + first) rows_.pop_back();
    FilterFrom(first);
  }
  if (filter_) {
    top_ =
        static_cast<int>(std::lower_bound(rows_.begin(), rows_.end(), topNumber) - rows_.begin());
  }
  top_ = follow ? MostTop(Rows()) : std::min(top_, MostTop(Rows()));
  dirty_ = true;
  if (dropped == 0) AnnounceNewest();
}

void PaneWidget::FilterFrom(std::size_t index) {
  const std::vector<std::uint64_t> passed = FilterLines(store_, index, frontDropped_, *filter_);
  rows_.insert(rows_.end(), passed.begin(), passed.end());
}

void PaneWidget::OpenFilterBar() {
  if (!filterBar_) {
    filterBar_ = new QWidget(this);
    // The window's look, not the pane's colours and text size. Every role is set: a role left
    // unset would take the pane's again.
    QPalette window = QApplication::palette();
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
      for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto g = static_cast<QPalette::ColorGroup>(group);
        const auto r = static_cast<QPalette::ColorRole>(role);
        window.setColor(g, r, window.color(g, r));
      }
    }
    filterBar_->setPalette(window);
    filterBar_->setFont(QApplication::font());
    filterBar_->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(filterBar_);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);
    filterEdit_ = new QLineEdit(filterBar_);
    filterEdit_->setPlaceholderText(QStringLiteral("Show lines with"));
    filterEdit_->setAccessibleName(QStringLiteral("Filter"));
    filterEdit_->setAccessibleDescription(
        QStringLiteral("Only the lines that hold this text are shown; Esc shows all again"));
    caseBox_ = new QCheckBox(QStringLiteral("Aa"), filterBar_);
    caseBox_->setToolTip(QStringLiteral("Match case"));
    caseBox_->setAccessibleName(QStringLiteral("Match case"));
    regexBox_ = new QCheckBox(QStringLiteral(".*"), filterBar_);
    regexBox_->setToolTip(QStringLiteral("Regular expression"));
    regexBox_->setAccessibleName(QStringLiteral("Regular expression"));
    filterEdit_->setMinimumWidth(40);
    filterCount_ = new QLabel(filterBar_);
    filterCount_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);  // never cut
    filterCount_->setAccessibleName(QStringLiteral("Lines shown"));
    row->addWidget(filterEdit_, 1);
    row->addWidget(caseBox_);
    row->addWidget(regexBox_);
    row->addWidget(filterCount_);
    QObject::connect(filterEdit_, &QLineEdit::textChanged, this, [this] { FilterFromBar(); });
    QObject::connect(caseBox_, &QCheckBox::toggled, this, [this] { FilterFromBar(); });
    QObject::connect(regexBox_, &QCheckBox::toggled, this, [this] { FilterFromBar(); });
    filterEdit_->installEventFilter(this);
  }
  if (!filterBarOpen_ && !filter_) {
    followedBeforeFilter_ = AtBottom();
    topBeforeFilter_ = frontDropped_ + static_cast<std::uint64_t>(top_);
  }
  const int height = filterBar_->sizeHint().height();
  setViewportMargins(0, height, 0, 0);  // the view is lower by the bar
  PlaceFilterBar(height);
  filterBarOpen_ = true;
  filterBar_->show();
  filterEdit_->setFocus();
  filterEdit_->selectAll();
  FilterFromBar();
}

void PaneWidget::PlaceFilterBar(int height) {
  // Over the view, beside the vertical scroll bar, which keeps the pane's whole height.
  const int across = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
  filterBar_->setGeometry(frameWidth(), frameWidth(), std::max(across, 0), height);
}

void PaneWidget::CloseFilterBar() {
  if (!filterBarOpen_) return;
  filterBarOpen_ = false;
  filterBar_->hide();
  setViewportMargins(0, 0, 0, 0);
  SetFilter(std::nullopt);
  setFocus();
}

bool PaneWidget::FilterBarOpen() const { return filterBarOpen_; }

void PaneWidget::FilterFromBar() {
  std::string error;
  std::optional<LineFilter> filter =
      LineFilter::Make(filterEdit_->text(), regexBox_->isChecked(), caseBox_->isChecked(), &error);
  filterError_ = QString::fromStdString(error);
  // A bad expression is told, and the lines shown stay as the last good one left them.
  if (filter || !filter_)
    SetFilter(filter ? std::move(filter) : LineFilter::Make({}, false, false, nullptr));
  ShowFilterCount();
}

QString PaneWidget::FilterCount() const {
  if (!filterError_.isEmpty()) return QStringLiteral("Bad expression: ") + filterError_;
  return QStringLiteral("%1 of %2 lines").arg(Rows()).arg(store_.Count());
}

void PaneWidget::ShowFilterCount() {
  if (!FilterBarOpen()) return;
  const QString count = FilterCount();
  if (filterCount_->text() != count) filterCount_->setText(count);
}

std::size_t PaneWidget::RowOfLine(std::size_t line) const {
  if (!filter_) return line;
  return static_cast<std::size_t>(
      std::lower_bound(rows_.begin(), rows_.end(), frontDropped_ + line) - rows_.begin());
}

void PaneWidget::SetFilter(std::optional<LineFilter> filter) {
  if (!filter_ && filter && !FilterBarOpen()) {
    followedBeforeFilter_ = AtBottom();
    topBeforeFilter_ = frontDropped_ + static_cast<std::uint64_t>(top_);
  }
  const bool had = filter_.has_value();
  filter_ = std::move(filter);
  rows_.clear();
  if (filter_) {
    FilterFrom(0);
    top_ = MostTop(Rows());
  } else if (had) {
    const std::uint64_t top = std::max(topBeforeFilter_, frontDropped_);
    top_ = followedBeforeFilter_ ? MostTop(Rows())
                                 : std::min(static_cast<int>(top - frontDropped_), MostTop(Rows()));
  }
  widest_ = 0;
  SyncBars();
  DrawWholeSoon();
}

void PaneWidget::LinesCleared() {
  wholeTextValid_ = false;
  rows_.clear();
  top_ = 0;
  widest_ = 0;
  layouts_.clear();
  anchor_ = cursor_ = {};
  SyncBars();
  horizontalScrollBar()->setValue(0);
  // Drawn as any widget change is, apart from the pace of appends: an empty pane is cheap, and
  // the first lines after a Clear (a Start) are then drawn at once.
  DrawWholeSoon();
}

void PaneWidget::DrawWholeSoon() {
  shownExact_ = false;
  MeasureView();
  viewport()->update();
}

LineLayout& PaneWidget::LayoutOf(std::size_t index) const {
  const std::uint64_t number = frontDropped_ + index;
  if (const auto found = layouts_.find(number); found != layouts_.end()) return found->second;
  // A few screens' worth is kept; past that the lines out of view are laid out again when
  // they come back.
  const std::size_t keep = 4 * static_cast<std::size_t>(FullLinesInView() + 2) + 64;
  if (layouts_.size() >= keep) {
    const std::uint64_t top = frontDropped_ + static_cast<std::uint64_t>(top_);
    std::erase_if(layouts_, [&](const auto& entry) {
      return entry.first + 1 < top || entry.first > top + static_cast<std::uint64_t>(keep / 4);
    });
    if (layouts_.size() >= keep) layouts_.clear();
  }
  return layouts_.emplace(number, LineLayout(store_[index])).first->second;
}

const QString& PaneWidget::WholeText() const {
  if (wholeTextValid_) return wholeText_;
  wholeText_.clear();
  lineStarts_.clear();
  for (std::size_t line = 0; line < store_.Count(); ++line) {
    if (line > 0) wholeText_ += u'\n';
    lineStarts_.push_back(static_cast<int>(wholeText_.size()));
    wholeText_ += ShowStoredLine(store_[line]).text;
  }
  wholeTextValid_ = true;
  return wholeText_;
}

int PaneWidget::OffsetOf(const PanePlace& place) const {
  const QString& text = WholeText();
  if (place.line >= lineStarts_.size()) return static_cast<int>(text.size());
  const int end = place.line + 1 < lineStarts_.size() ? lineStarts_[place.line + 1] - 1
                                                      : static_cast<int>(text.size());
  return std::min(lineStarts_[place.line] + place.column, end);
}

PanePlace PaneWidget::PlaceOf(int offset) const {
  const QString& text = WholeText();
  if (lineStarts_.empty()) return {};
  offset = std::clamp(offset, 0, static_cast<int>(text.size()));
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const std::size_t line = static_cast<std::size_t>(after - lineStarts_.begin()) - 1;
  return {line, offset - lineStarts_[line]};
}

void PaneWidget::Select(const PanePlace& anchor, const PanePlace& cursor) {
  anchor_ = anchor;
  cursor_ = cursor;
  ShowPlace(std::min(anchor, cursor), std::max(anchor, cursor));
}

QRect PaneWidget::CharacterRect(const PanePlace& place) const {
  if (place.line >= store_.Count()) return {};
  LineLayout& layout = LayoutOf(place.line);
  const double left = layout.XOfColumn(place.column, fonts_);
  const double right = place.column < layout.Text().size()
                           ? layout.XOfColumn(place.column + 1, fonts_)
                           : left + QFontMetricsF(fonts_.plain).averageCharWidth();
  const int y = kMargin + (static_cast<int>(RowOfLine(place.line)) - top_) * lineHeight_;
  return QRectF(LineLeft() + left, y, right - left, lineHeight_).toAlignedRect();
}

void PaneWidget::AnnounceNewest(bool due) {
  if ((!QAccessible::isActive() && !PaneNewsWanted()) || store_.Count() == 0) return;
  const std::int64_t now = PaneClockMs();
  if (!due && everAnnounced_ && now - lastAnnounced_ < kAnnounceMs) {
    if (!announceTimer_.isActive()) {
      announceTimer_.start(static_cast<int>(kAnnounceMs - (now - lastAnnounced_)));
    }
    return;
  }
  announceTimer_.stop();
  everAnnounced_ = true;
  lastAnnounced_ = now;
  // The newest line with text: a text that ends in a break leaves an empty line after it.
  std::size_t last = store_.Count() - 1;
  QString line = ShowStoredLine(store_[last]).text;
  if (line.isEmpty() && last > 0) line = ShowStoredLine(store_[--last]).text;
  TellPaneNewsForTesting(FromQt(line));
  if (!QAccessible::isActive()) return;
  QAccessibleTextInsertEvent event(this, OffsetOf({last, 0}), line);
  QAccessible::updateAccessibility(&event);
}

double PaneWidget::LineLeft() const { return kMargin - horizontalScrollBar()->value(); }

void PaneWidget::MeasureView() {
  const std::size_t end = std::min(Rows(), static_cast<std::size_t>(top_ + FullLinesInView() + 1));
  // A long line is placed as far as the view reaches, and lets the bar reach a view further,
  // growing as it is scrolled; the others are placed whole, so the bar is right at once.
  const double view = viewport()->width();
  const double reach = horizontalScrollBar()->value() + view;
  int widest = widest_;
  for (std::size_t row = static_cast<std::size_t>(top_); row < end; ++row) {
    LineLayout& layout = LayoutOf(LineOfRow(row));
    if (layout.Text().size() <= kPlacedWhole) {
      layout.PlaceAll(fonts_);
    } else {
      layout.PlaceTo(reach, 0, fonts_);
    }
    const double seen = layout.PlacedWidth() + (layout.Complete() ? 0 : view);
    widest = std::max(widest, static_cast<int>(std::ceil(seen)));
  }
  if (widest == widest_) return;
  widest_ = widest;
  SyncBars(true);
}

bool PaneWidget::ScrollToNewLines() {
  // A whole drawing of a tall pane, some times a second, also wakes the raster engine's
  // threads for its fills. Lines only ever come at the end and go at the front, so the lines
  // still in view keep their pixels: they move up, and only what they leave is drawn.
  const std::uint64_t top = frontDropped_ + static_cast<std::uint64_t>(top_);
  const std::uint64_t end = frontDropped_ + store_.Count();
  // At a scale that is no whole number a row is no whole number of device pixels: moved
  // pixels would land between them, so the view is drawn whole.
  const double ratio = viewport()->devicePixelRatioF();
  if (ratio != std::floor(ratio)) return false;
  if (filter_ || !shownExact_ || !viewport()->isVisible() || HasSelection() || top < shownTop_ ||
      end < shownEnd_ || horizontalScrollBar()->value() != shownShift_) {
    return false;
  }
  const int height = viewport()->height(), width = viewport()->width();
  const std::uint64_t moved = top - shownTop_;
  if (moved >= static_cast<std::uint64_t>(height / lineHeight_)) return false;
  // From the row above the old last line down: that line may have grown, and a glyph may reach
  // into the row above its own.
  const std::int64_t firstRow =
      static_cast<std::int64_t>(shownEnd_) - 2 - static_cast<std::int64_t>(top);
  const std::int64_t y = kMargin + std::max<std::int64_t>(firstRow, 0) * lineHeight_;
  QRegion redraw(0, 0, width, kMargin + lineHeight_);  // the margin the first row moved into
  if (y < height) redraw += QRect(0, static_cast<int>(y), width, height - static_cast<int>(y));
  if (hasFocus()) redraw += QRegion(0, 0, 1, height) + QRegion(width - 1, 0, 1, height);
  if (moved > 0) viewport()->scroll(0, -static_cast<int>(moved) * lineHeight_);
  shownTop_ = top;
  shownEnd_ = end;
  drawingPart_ = true;
  viewport()->repaint(redraw);
  drawingPart_ = false;
  return true;
}

void PaneWidget::PaintNow() {
  paintTimer_.stop();
  ShowFilterCount();
  MeasureView();
  SyncBars(true);
  if (!ScrollToNewLines()) viewport()->repaint();
  dirty_ = false;
  everPainted_ = true;
  lastPaint_ = PaneClockMs();
}

void PaneWidget::PaintSoon() {
  if (!dirty_ || paintTimer_.isActive()) return;
  const std::int64_t since = PaneClockMs() - lastPaint_;
  paintTimer_.start(static_cast<int>(std::clamp<std::int64_t>(kFrameMs - since, 0, kFrameMs)));
}

void PaneWidget::PaintNowOrSoon() {
  if (!dirty_) return;
  if (!everPainted_ || PaneClockMs() - lastPaint_ >= kFrameMs) {
    PaintNow();
  } else {
    PaintSoon();
  }
}

void PaneWidget::changeEvent(QEvent* event) {
  shownExact_ = false;  // the palette, font or style may have changed the look
  QAbstractScrollArea::changeEvent(event);
}

void PaneWidget::resizeEvent(QResizeEvent* event) {
  shownExact_ = false;
  const bool follow = top_ >= static_cast<int>(Rows()) - fullLinesWhenSynced_;
  QAbstractScrollArea::resizeEvent(event);
  if (FilterBarOpen()) {
    PlaceFilterBar(filterBar_->height());
  }
  top_ = follow ? MostTop(Rows()) : std::min(top_, MostTop(Rows()));
  MeasureView();
  SyncBars();
}

void PaneWidget::scrollContentsBy(int, int) {
  if (syncing_) return;
  top_ = verticalScrollBar()->value();
  DrawWholeSoon();
}

void PaneWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();  // the pane takes Enter and does nothing with it
    return;
  }
  if (barsBehind_) SyncBars();  // the keys move the bars
  if (event->modifiers() & Qt::ControlModifier) {
    if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
      SetTopLine(event->key() == Qt::Key_Home ? 0 : MostTop(Rows()));
      event->accept();
      return;
    }
  }
  QAbstractScrollArea::keyPressEvent(event);
}

PanePlace PaneWidget::PlaceAt(QPoint point) const {
  if (Rows() == 0) return {};
  const int row = (point.y() - kMargin) < 0 ? -1 : (point.y() - kMargin) / lineHeight_;
  const std::size_t line = LineOfRow(
      static_cast<std::size_t>(std::clamp<long>(top_ + row, 0, static_cast<long>(Rows()) - 1)));
  const double x = point.x() - kMargin + horizontalScrollBar()->value();
  return {line, LayoutOf(line).ColumnAt(x, fonts_)};
}

void PaneWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  cursor_ = PlaceAt(event->position().toPoint());
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  DrawWholeSoon();
}

void PaneWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  // Dragging past an edge scrolls a line at a time.
  if (point.y() < 0) SetTopLine(top_ - 1);
  if (point.y() > viewport()->height()) SetTopLine(top_ + 1);
  cursor_ = PlaceAt(point);
  DrawWholeSoon();
}

QString PaneWidget::SelectedText() const {
  if (!HasSelection()) return {};
  const PanePlace from = std::min(anchor_, cursor_);
  const PanePlace to = std::max(anchor_, cursor_);
  QString text;
  for (std::size_t line = from.line; line <= to.line && line < store_.Count(); ++line) {
    // The text alone: a selection may span the whole store, which is not laid out for it.
    const QString shown = ShowStoredLine(store_[line]).text;
    const int begin = line == from.line ? std::min(from.column, static_cast<int>(shown.size())) : 0;
    const int end = line == to.line ? std::min(to.column, static_cast<int>(shown.size()))
                                    : static_cast<int>(shown.size());
    if (line != from.line) text += u'\n';
    text += shown.mid(begin, std::max(end - begin, 0));
  }
  return text;
}

void PaneWidget::SelectAll() {
  if (store_.Count() == 0) return;
  anchor_ = {};
  const std::size_t last = store_.Count() - 1;
  cursor_ = {last, static_cast<int>(ShowStoredLine(store_[last]).text.size())};
  DrawWholeSoon();
}

bool PaneWidget::Find(const QString& wanted, bool backward) {
  const PanePlace start = backward ? std::min(anchor_, cursor_) : std::max(anchor_, cursor_);
  const std::optional<PanePlace> found = FindInLines(store_, wanted, start, backward);
  if (!found) return false;
  anchor_ = *found;
  cursor_ = {found->line, found->column + static_cast<int>(wanted.size())};
  ShowPlace(anchor_, cursor_);
  return true;
}

void PaneWidget::ShowPlace(const PanePlace& from, const PanePlace& to) {
  const int full = FullLinesInView();
  const int line = static_cast<int>(RowOfLine(from.line));
  if (line < top_) {
    top_ = line;
  } else if (line >= top_ + full) {
    top_ = line - full + 1;
  }
  top_ = std::clamp(top_, 0, MostTop(Rows()));
  LineLayout& layout = LayoutOf(from.line);
  const double right = layout.XOfColumn(to.column, fonts_);
  const double left = layout.XOfColumn(from.column, fonts_);
  widest_ = std::max(widest_, static_cast<int>(std::ceil(right)));
  SyncBars();
  QScrollBar* across = horizontalScrollBar();
  const int width = viewport()->width() - 2 * kMargin;
  if (left < across->value()) {
    across->setValue(static_cast<int>(left));
  } else if (right > across->value() + width) {
    across->setValue(static_cast<int>(std::ceil(right)) - width);
  }
  DrawWholeSoon();
}

void PaneWidget::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  DrawWholeSoon();
}

void PaneWidget::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  DrawWholeSoon();
}

void PaneWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRegion& region = event->region();
  const std::uint64_t top = frontDropped_ + static_cast<std::uint64_t>(top_);
  const std::uint64_t end = frontDropped_ + store_.Count();
  if ((QRegion(viewport()->rect()) - region).isEmpty()) {
    shownExact_ = true;
    shownTop_ = top;
    shownEnd_ = end;
    shownShift_ = horizontalScrollBar()->value();
  } else if (!drawingPart_ && (top != shownTop_ || end != shownEnd_)) {
    shownExact_ = false;  // a part drawn from other lines than the rest shows
  }
  // The raster engine hands a fill of more than about a hundred rows to its thread pool and
  // waits for it: some wake-ups of other threads per drawing. Bands of fewer rows are filled
  // on this thread, as fast.
  const QColor ground = palette().color(QPalette::Base);
  for (const QRect& area : region) {
    for (int y = area.top(); y <= area.bottom(); y += kBandRows) {
      painter.fillRect(
          QRect(area.left(), y, area.width(), std::min(kBandRows, area.bottom() + 1 - y)), ground);
    }
  }
  const QColor text = palette().color(QPalette::Text);
  const QColor highlight = palette().color(QPalette::Highlight);
  const int shift = horizontalScrollBar()->value();
  const double width = viewport()->width();
  const PanePlace from = std::min(anchor_, cursor_);
  const PanePlace to = std::max(anchor_, cursor_);
  for (int row = 0;; ++row) {
    const int y = kMargin + row * lineHeight_;
    if (static_cast<std::size_t>(top_ + row) >= Rows() || y >= viewport()->height()) break;
    const std::size_t line = LineOfRow(static_cast<std::size_t>(top_ + row));
    // A row is drawn when the part to draw reaches it, or the rows beside it (a glyph may reach
    // a little beyond its own row): drawn in the same order, the part is what a whole drawing
    // makes of it.
    if (!region.intersects(QRect(0, y - lineHeight_, viewport()->width(), 3 * lineHeight_))) {
      continue;
    }
    LineLayout& layout = LayoutOf(line);
    layout.PlaceTo(shift - kMargin + width, 0, fonts_);
    const bool selected = HasSelection() && line >= from.line && line <= to.line;
    const int selectBegin = selected && line == from.line ? from.column : 0;
    const int selectEnd = selected && line == to.line ? to.column : std::numeric_limits<int>::max();
    const std::vector<LaidPiece>& pieces = layout.Pieces();
    for (std::size_t p = layout.PieceAt(shift - kMargin, fonts_); p < pieces.size(); ++p) {
      const LaidPiece& piece = pieces[p];
      const double left = kMargin + piece.x - shift;
      if (left > width) break;
      const QRectF box(left, y, piece.width, lineHeight_);
      if (piece.mark) {
        painter.fillRect(box, kMarkGround);
      } else if (piece.style.background != rtl::kPaneColour) {
        painter.fillRect(box, Colour(piece.style.background));
      }
      const QString part = piece.tab ? QString() : layout.Text().mid(piece.start, piece.length);
      if (selected && selectBegin < piece.start + piece.length && selectEnd > piece.start) {
        const QFontMetricsF metrics(fonts_.Of(piece.style));
        const int a = std::max(selectBegin, piece.start) - piece.start;
        const int b = std::min(selectEnd, piece.start + piece.length) - piece.start;
        const double x0 = piece.tab || a == 0 ? 0 : metrics.horizontalAdvance(part.left(a));
        const double x1 =
            piece.tab || b == piece.length ? piece.width : metrics.horizontalAdvance(part.left(b));
        painter.fillRect(QRectF(left + x0, y, x1 - x0, lineHeight_), highlight);
      }
      if (!piece.tab) {
        painter.setFont(fonts_.Of(piece.style));
        const std::int32_t behind =
            piece.style.background == rtl::kPaneColour ? Rgb(ground) : piece.style.background;
        painter.setPen(piece.style.foreground == rtl::kPaneColour
                           ? text
                           : DeviceTextColour(piece.style.foreground, behind));
        painter.drawText(QPointF(left, y + ascent_), part);
      }
    }
    // The end of a selection that goes on past this line shows as a little space.
    if (selected && line < to.line && layout.Complete()) {
      painter.fillRect(QRectF(kMargin + layout.PlacedWidth() - shift, y,
                              QFontMetricsF(fonts_.plain).averageCharWidth(), lineHeight_),
                       highlight);
    }
  }
  // The pane that has the keyboard says so: its keys (copy, find, save) act on it.
  if (hasFocus()) {
    painter.setPen(QPen(text, 1, Qt::DotLine));
    painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
  }
}

}  // namespace forms
