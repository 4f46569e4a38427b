#include "platform/forms/pane_widget.h"

#include <QFontMetricsF>
#include <QKeyEvent>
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

#include "platform/forms/qt_support.h"
#include "platform/rtl/pane_text.h"
#include "platform/rtl/readable_colour.h"
#include "platform/rtl/shown_text.h"

namespace forms {
namespace {

const QColor kMarkGround(48, 48, 168);
constexpr int kMargin = 4;             // around the text, as a plain text edit has it
constexpr double kTabStop = 80;        // pixels, as a plain text edit has it
constexpr std::int64_t kFrameMs = 16;  // about 60 drawings a second at most
constexpr int kBandRows = 64;

bool PlainAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); });
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The first place at or after `from` (forward) or the last at or before `from` (backward) where
// `lower` (in lower case) is in `bytes`, ignoring ASCII case; -1 when none.
long FindAscii(std::string_view bytes, const std::string& lower, long from, bool backward) {
  const long last = static_cast<long>(bytes.size()) - static_cast<long>(lower.size());
  if (last < 0) return -1;
  auto matches = [&](long at) {
    for (std::size_t k = 0; k < lower.size(); ++k) {
      if (AsciiLower(bytes[static_cast<std::size_t>(at) + k]) != lower[k]) return false;
    }
    return true;
  };
  if (backward) {
    for (long at = std::min(from, last); at >= 0; --at) {
      if (matches(at)) return at;
    }
  } else {
    for (long at = std::max(from, 0L); at <= last; ++at) {
      if (matches(at)) return at;
    }
  }
  return -1;
}

// Whether `lower` could be found inside a mark's name alone (‹ESC›, ‹xFF›, ‹U+0085›): the
// names are read once from what the pane shows for every byte and invisible code point.
bool CouldBeInAMark(const std::string& lower) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    std::vector<std::string> samples;
    for (int b = 0; b < 256; ++b) samples.emplace_back(1, static_cast<char>(b));
    for (int c1 = 0x80; c1 < 0xA0; ++c1) {
      samples.push_back({static_cast<char>(0xC0 | c1 >> 6), static_cast<char>(0x80 | (c1 & 0x3F))});
    }
    for (const char* invisible : {"\u2028", "\u2029", "\uFEFF"}) samples.emplace_back(invisible);
    for (const std::string& sample : samples) {
      const rtl::ShownUnit unit = rtl::NextShownUnit(sample, 0);
      if (!unit.mark) continue;
      std::string name = unit.shown.substr(3, unit.shown.size() - 6);  // inside ‹ and ›
      for (char& c : name) c = AsciiLower(c);
      all.push_back(name);
    }
    return all;
  }();
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return name.find(lower) != std::string::npos;
  });
}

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

ShownLine ShowStoredLine(const StoredLine& line) {
  ShownLine shown;
  const std::size_t runs = std::max<std::size_t>(line.runs.size(), 1);
  for (std::size_t r = 0; r < runs; ++r) {
    const std::size_t begin = line.runs.empty() ? 0 : line.runs[r].start;
    const std::size_t end = r + 1 < line.runs.size() ? line.runs[r + 1].start : line.bytes.size();
    const rtl::TextStyle style = line.runs.empty() ? rtl::TextStyle{} : line.runs[r].style;
    const std::string_view bytes = std::string_view(line.bytes).substr(begin, end - begin);
    if (PlainAscii(bytes)) {
      // Most lines: the bytes are the text; only tabs are pieces of their own.
      std::size_t done = 0;
      for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\t') continue;
        if (i > done) {
          shown.pieces.push_back({static_cast<int>(shown.text.size()), static_cast<int>(i - done),
                                  false, false, style});
          shown.text += QLatin1String(bytes.data() + done, static_cast<qsizetype>(i - done));
        }
        if (i < bytes.size()) {
          shown.pieces.push_back({static_cast<int>(shown.text.size()), 1, false, true, style});
          shown.text += u'\t';
        }
        done = i + 1;
      }
      continue;
    }
    for (const rtl::MarkedLine& marked : rtl::MarkedPaneLines(bytes)) {
      std::size_t done = 0;
      auto addText = [&](std::string_view text) {
        std::size_t from = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
          if (i < text.size() && text[i] != '\t') continue;
          if (i > from) {
            const QString part = ToQt(text.substr(from, i - from));
            shown.pieces.push_back({static_cast<int>(shown.text.size()),
                                    static_cast<int>(part.size()), false, false, style});
            shown.text += part;
          }
          if (i < text.size()) {
            shown.pieces.push_back({static_cast<int>(shown.text.size()), 1, false, true, style});
            shown.text += u'\t';
          }
          from = i + 1;
        }
      };
      for (const auto& [start, length] : marked.marks) {
        addText(std::string_view(marked.text).substr(done, start - done));
        const QString mark = ToQt(std::string_view(marked.text).substr(start, length));
        shown.pieces.push_back({static_cast<int>(shown.text.size()), static_cast<int>(mark.size()),
                                true, false, style});
        shown.text += mark;
        done = start + length;
      }
      addText(std::string_view(marked.text).substr(done));
    }
  }
  return shown;
}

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
  SetPaneFont(font());
}

void PaneWidget::SetPaneFont(const QFont& font) {
  setFont(font);
  bold_ = font;
  bold_.setBold(true);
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
  top_ = std::clamp(line, 0, MostTop(store_.Count()));
  SyncBars();
  DrawWholeSoon();
}

bool PaneWidget::AtBottom() const { return top_ >= MostTop(store_.Count()); }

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
  const bool vertical =
      SetBar(verticalScrollBar(), MostTop(store_.Count()), full, top_, !onlyWhenSeen);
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
  if (barsBehind_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                      type == QEvent::Wheel || type == QEvent::Enter)) {
    SyncBars();
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void PaneWidget::LinesChanged(std::size_t added, std::size_t dropped, std::size_t dropIndex) {
  const std::size_t count = store_.Count();
  const std::size_t before = count + dropped - added;
  const bool follow = top_ >= MostTop(before);
  if (dropped > 0) {
    const std::size_t top = static_cast<std::size_t>(top_);
    const std::size_t above = top > dropIndex ? std::min(top - dropIndex, dropped) : 0;
    top_ -= static_cast<int>(above);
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
  top_ = follow ? MostTop(count) : std::min(top_, MostTop(count));
  if (dropped > 0 && dropIndex == 0) {
    frontDropped_ += dropped;
  } else if (dropped > 0) {
    shownExact_ = false;  // lines in view may have moved apart
  }
  dirty_ = true;
}

void PaneWidget::LinesCleared() {
  top_ = 0;
  widest_ = 0;
  anchor_ = cursor_ = {};
  SyncBars();
  horizontalScrollBar()->setValue(0);
  // Drawn as any widget change is, apart from the pace of appends: an empty pane is cheap, and
  // the first lines after a Clear (a Start) are then drawn at once.
  DrawWholeSoon();
}

void PaneWidget::DrawWholeSoon() {
  shownExact_ = false;
  viewport()->update();
}

bool PaneWidget::ScrollToNewLines() {
  // A whole drawing of a tall pane, some times a second, also wakes the raster engine's
  // threads for its fills. Lines only ever come at the end and go at the front, so the lines
  // still in view keep their pixels: they move up, and only what they leave is drawn.
  const std::uint64_t top = frontDropped_ + static_cast<std::uint64_t>(top_);
  const std::uint64_t end = frontDropped_ + store_.Count();
  if (!shownExact_ || !viewport()->isVisible() || HasSelection() || top < shownTop_ ||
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
  const bool follow = top_ >= static_cast<int>(store_.Count()) - fullLinesWhenSynced_;
  QAbstractScrollArea::resizeEvent(event);
  top_ = follow ? MostTop(store_.Count()) : std::min(top_, MostTop(store_.Count()));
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
      SetTopLine(event->key() == Qt::Key_Home ? 0 : MostTop(store_.Count()));
      event->accept();
      return;
    }
  }
  QAbstractScrollArea::keyPressEvent(event);
}

double PaneWidget::XOfColumn(const ShownLine& shown, int column, double xLimit) const {
  const QFontMetricsF plain(font()), bold(bold_);
  double x = 0;
  for (const ShownPiece& piece : shown.pieces) {
    if (x > xLimit) break;
    const QFontMetricsF& metrics = piece.style.bold ? bold : plain;
    if (piece.tab) {
      if (column <= piece.start) break;
      x += kTabStop - std::fmod(x, kTabStop);
      continue;
    }
    if (column < piece.start + piece.length) {
      if (column > piece.start) {
        x += metrics.horizontalAdvance(shown.text.mid(piece.start, column - piece.start));
      }
      return x;
    }
    x += metrics.horizontalAdvance(shown.text.mid(piece.start, piece.length));
  }
  return x;
}

PanePlace PaneWidget::PlaceAt(QPoint point) const {
  if (store_.Count() == 0) return {};
  const int row = (point.y() - kMargin) < 0 ? -1 : (point.y() - kMargin) / lineHeight_;
  const long line = std::clamp<long>(top_ + row, 0, static_cast<long>(store_.Count()) - 1);
  const ShownLine shown = ShowStoredLine(store_[static_cast<std::size_t>(line)]);
  const double target = point.x() - kMargin + horizontalScrollBar()->value();
  const QFontMetricsF plain(font()), bold(bold_);
  double x = 0;
  for (const ShownPiece& piece : shown.pieces) {
    const QFontMetricsF& metrics = piece.style.bold ? bold : plain;
    const double width = piece.tab
                             ? kTabStop - std::fmod(x, kTabStop)
                             : metrics.horizontalAdvance(shown.text.mid(piece.start, piece.length));
    if (target < x + width) {
      if (piece.tab || piece.mark) {
        return {static_cast<std::size_t>(line),
                target < x + width / 2 ? piece.start : piece.start + piece.length};
      }
      for (int k = 0; k < piece.length; ++k) {
        const double right = x + metrics.horizontalAdvance(shown.text.mid(piece.start, k + 1));
        const double left =
            k == 0 ? x : x + metrics.horizontalAdvance(shown.text.mid(piece.start, k));
        if (target < (left + right) / 2) return {static_cast<std::size_t>(line), piece.start + k};
        if (target < right) return {static_cast<std::size_t>(line), piece.start + k + 1};
      }
    }
    x += width;
  }
  return {static_cast<std::size_t>(line), static_cast<int>(shown.text.size())};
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

bool PaneWidget::FindIn(std::size_t line, const QString& wanted, const std::string& asciiLower,
                        bool markable, int from, bool backward, int& found) const {
  const StoredLine& stored = store_[line];
  if (!asciiLower.empty()) {
    // Cheap tests on the bytes first: most lines show as their bytes, and a text that no mark
    // can hold is only in a line whose bytes hold it.
    const bool plain = stored.runs.size() <= 1 && PlainAscii(stored.bytes);
    const bool inBytes =
        FindAscii(stored.bytes, asciiLower, backward ? stored.bytes.size() : 0, backward) >= 0;
    if (plain) {
      if (!inBytes) return false;
      found = static_cast<int>(FindAscii(stored.bytes, asciiLower, from, backward));
      return found >= 0;
    }
    if (!inBytes && !markable) return false;
  }
  const QString shown = ShowStoredLine(stored).text;
  if (backward) {
    if (from < 0) return false;
    found = static_cast<int>(
        shown.lastIndexOf(wanted, std::min<qsizetype>(from, shown.size()), Qt::CaseInsensitive));
  } else {
    found = static_cast<int>(shown.indexOf(wanted, from, Qt::CaseInsensitive));
  }
  return found >= 0;
}

bool PaneWidget::Find(const QString& wanted, bool backward) {
  const std::size_t count = store_.Count();
  if (wanted.isEmpty() || count == 0) return false;
  std::string asciiLower;
  const QByteArray utf8 = wanted.toUtf8();
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    for (const char c : utf8) asciiLower += AsciiLower(c);
  }
  const bool markable = !asciiLower.empty() && CouldBeInAMark(asciiLower);
  const PanePlace start = backward ? std::min(anchor_, cursor_) : std::max(anchor_, cursor_);
  constexpr int kWholeLine = std::numeric_limits<int>::max();
  int found = -1;
  std::size_t line = start.line;
  bool hit = false;
  if (backward) {
    // Places before the selection, then round the end once.
    hit = FindIn(line, wanted, asciiLower, markable, start.column - 1, true, found);
    while (!hit && line > 0)
      hit = FindIn(--line, wanted, asciiLower, markable, kWholeLine, true, found);
    if (!hit) {
      for (line = count; !hit && line-- > start.line;) {
        hit = FindIn(line, wanted, asciiLower, markable, kWholeLine, true, found);
      }
    }
  } else {
    hit = FindIn(line, wanted, asciiLower, markable, start.column, false, found);
    while (!hit && line + 1 < count)
      hit = FindIn(++line, wanted, asciiLower, markable, 0, false, found);
    if (!hit) {
      for (line = 0; line <= start.line; ++line) {
        hit = FindIn(line, wanted, asciiLower, markable, 0, false, found);
        if (hit) break;
      }
    }
  }
  if (!hit) return false;
  anchor_ = {line, found};
  cursor_ = {line, found + static_cast<int>(wanted.size())};
  ShowPlace(anchor_, cursor_);
  return true;
}

void PaneWidget::ShowPlace(const PanePlace& from, const PanePlace& to) {
  const int full = FullLinesInView();
  const int line = static_cast<int>(from.line);
  if (line < top_) {
    top_ = line;
  } else if (line >= top_ + full) {
    top_ = line - full + 1;
  }
  top_ = std::clamp(top_, 0, MostTop(store_.Count()));
  const ShownLine shown = ShowStoredLine(store_[from.line]);
  const double right = XOfColumn(shown, to.column, 1e12);
  const double left = XOfColumn(shown, from.column, 1e12);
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
  const QFontMetricsF plain(font()), bold(bold_);
  const QColor text = palette().color(QPalette::Text);
  const QColor highlight = palette().color(QPalette::Highlight);
  const int shift = horizontalScrollBar()->value();
  const double width = viewport()->width();
  const PanePlace from = std::min(anchor_, cursor_);
  const PanePlace to = std::max(anchor_, cursor_);
  int widest = widest_;
  for (int row = 0;; ++row) {
    const std::size_t line = static_cast<std::size_t>(top_ + row);
    const int y = kMargin + row * lineHeight_;
    if (line >= store_.Count() || y >= viewport()->height()) break;
    // A row is drawn when the part to draw reaches it, or the rows beside it (a glyph may reach
    // a little beyond its own row): drawn in the same order, the part is what a whole drawing
    // makes of it.
    if (!region.intersects(QRect(0, y - lineHeight_, viewport()->width(), 3 * lineHeight_))) {
      continue;
    }
    const ShownLine shown = ShowStoredLine(store_[line]);
    const bool selected = HasSelection() && line >= from.line && line <= to.line;
    const int selectBegin = selected && line == from.line ? from.column : 0;
    const int selectEnd = selected && line == to.line ? to.column : std::numeric_limits<int>::max();
    double x = 0;
    bool cut = false;
    for (const ShownPiece& piece : shown.pieces) {
      const QFontMetricsF& metrics = piece.style.bold ? bold : plain;
      const QString part = piece.tab ? QString() : shown.text.mid(piece.start, piece.length);
      const double advance =
          piece.tab ? kTabStop - std::fmod(x, kTabStop) : metrics.horizontalAdvance(part);
      const double left = kMargin + x - shift;
      if (left + advance >= 0 && left <= width) {
        const QRectF box(left, y, advance, lineHeight_);
        if (piece.mark) {
          painter.fillRect(box, kMarkGround);
        } else if (piece.style.background != rtl::kPaneColour) {
          painter.fillRect(box, Colour(piece.style.background));
        }
        if (selected && selectBegin < piece.start + piece.length && selectEnd > piece.start) {
          const int a = std::max(selectBegin, piece.start) - piece.start;
          const int b = std::min(selectEnd, piece.start + piece.length) - piece.start;
          const double x0 = piece.tab || a == 0 ? 0 : metrics.horizontalAdvance(part.left(a));
          const double x1 =
              piece.tab || b == piece.length ? advance : metrics.horizontalAdvance(part.left(b));
          painter.fillRect(QRectF(left + x0, y, x1 - x0, lineHeight_), highlight);
        }
        if (!piece.tab) {
          painter.setFont(piece.style.bold ? bold_ : font());
          const std::int32_t behind =
              piece.style.background == rtl::kPaneColour ? Rgb(ground) : piece.style.background;
          painter.setPen(piece.style.foreground == rtl::kPaneColour
                             ? text
                             : DeviceTextColour(piece.style.foreground, behind));
          painter.drawText(QPointF(left, y + ascent_), part);
        }
      }
      x += advance;
      if (kMargin + x - shift > width) {
        cut = true;  // the rest of a long line is laid out when it is scrolled to
        break;
      }
    }
    // The end of a selection that goes on past this line shows as a little space.
    if (selected && line < to.line && !cut) {
      painter.fillRect(QRectF(kMargin + x - shift, y, plain.averageCharWidth(), lineHeight_),
                       highlight);
    }
    const double seen = cut ? x + width : x;
    widest = std::max(widest, static_cast<int>(std::ceil(seen)));
  }
  // The pane that has the keyboard says so: its keys (copy, find, save) act on it.
  if (hasFocus()) {
    painter.setPen(QPen(text, 1, Qt::DotLine));
    painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
  }
  if (widest != widest_) {
    widest_ = widest;
    QMetaObject::invokeMethod(
        this, [this] { SyncBars(); }, Qt::QueuedConnection);
  }
}

}  // namespace forms
