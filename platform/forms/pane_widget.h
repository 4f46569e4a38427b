#pragma once
// Internal to platform/forms: the widget behind TMemo. It keeps its lines in a LineStore and
// lays out and draws only the lines in view, so adding lines costs a copy whatever the pane
// holds; selection, find and the text read the store.

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/forms/line_filter.h"
#include "platform/forms/line_layout.h"
#include "platform/forms/line_store.h"
#include "platform/rtl/device_colours.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace forms {

class PaneWidget : public QAbstractScrollArea {
 public:
  explicit PaneWidget(QWidget* parent);

  LineStore& Store() { return store_; }
  const LineStore& Store() const { return store_; }
  // After the store changed: `added` lines at the end, `dropped` at `dropIndex` (the oldest
  // when 0), and the styles of the `restyled` lines before the added ones. Keeps the view on
  // the lines the user reads, or at the bottom when it was there, and the selection on its
  // text. Draws nothing: the owner asks for a paint.
  void LinesChanged(std::size_t added, std::size_t dropped, std::size_t dropIndex,
                    std::size_t restyled = 0);
  // After the store was emptied: drawn by the next turn of the message loop.
  void LinesCleared();

  // A filter shows only the lines it lets through (nullopt: every line); lines keep coming and
  // are filtered as they come. Setting one shows its newest lines; taking it away returns the
  // view to where it was when the filter came, or to the newest line when it followed them.
  void SetFilter(std::optional<LineFilter> filter);
  bool Filtered() const { return filter_.has_value(); }
  // The bar over the pane that sets the filter as it is typed (a text or a regular expression,
  // case or not); Esc in it, or closing it, shows every line again.
  void OpenFilterBar();
  void CloseFilterBar();
  bool FilterBarOpen() const;
  // "N of M lines", or what is wrong with the expression typed.
  QString FilterCount() const;
  // The lines shown: all of them, or those the filter lets through.
  std::size_t Rows() const { return filter_ ? rows_.size() : store_.Count(); }
  std::size_t LineOfRow(std::size_t row) const {
    return filter_ ? static_cast<std::size_t>(rows_[row] - frontDropped_) : row;
  }
  // The row of `line`, or of the first shown line after it.
  std::size_t RowOfLine(std::size_t line) const;

  // The first row in view (with a filter, counted in the lines it shows).
  int TopLine() const;
  void SetTopLine(int line);
  bool AtBottom() const;

  bool HasSelection() const { return anchor_ != cursor_; }
  QString SelectedText() const;
  void SelectAll();
  bool Find(const QString& wanted, bool backward);

  void SetPaneFont(const QFont& font);
  const PaneFonts& Fonts() const { return fonts_; }
  // The layout of the line at `index` (below the store's count), made when it is not at hand
  // (placed only as far as it is asked). Valid until the next call.
  LineLayout& LayoutOf(std::size_t index) const;
  // Where a line's start is drawn across the viewport, in pixels (the margin, less the scroll).
  double LineLeft() const;
  // The place under a point of the viewport.
  PanePlace PlaceAt(QPoint point) const;

  // For assistive technology (pane_accessible.h): the shown text of every line, joined by line
  // breaks, and places as offsets into it. Built when first asked after a change, so a pane
  // nobody reads this way pays nothing.
  const QString& WholeText() const;
  int OffsetOf(const PanePlace& place) const;
  PanePlace PlaceOf(int offset) const;
  PanePlace Anchor() const { return anchor_; }
  PanePlace Cursor() const { return cursor_; }
  // Selects from `anchor` to `cursor` (the same place: none) and scrolls the cursor into view.
  void Select(const PanePlace& anchor, const PanePlace& cursor);
  // Where the character at `place` is drawn, in the viewport's pixels.
  QRect CharacterRect(const PanePlace& place) const;

  // Drawing at the screen's pace: a change is drawn now when the last drawing was at least a
  // frame ago (an idle pane shows a change at once), else once at the end of the frame, however
  // many changes came meanwhile.
  void PaintSoon();       // by the end of the frame (a timer when needed)
  void PaintNowOrSoon();  // now when a frame has passed, else by the end of the frame
  bool PaintPending() const { return dirty_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  int FullLinesInView() const;
  int MostTop(std::size_t count) const;
  // Sets the scroll bars to the pane's state; `onlyWhenSeen`: a change the user would not see
  // waits until a bar is reached for.
  void SyncBars(bool onlyWhenSeen = false);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void PaintNow();
  // Tells assistive technology of the newest line as inserted text: at once when the last
  // such news is kAnnounceMs old (or `due`), else once when it is, always of the line newest
  // then.
  void AnnounceNewest(bool due = false);
  // Asks for a drawing of the whole view.
  void DrawWholeSoon();
  // Draws the lines added since the last drawing by moving the view's pixels and drawing what
  // they leave; false, drawing nothing, when the view changed in any other way.
  bool ScrollToNewLines();
  void ShowPlace(const PanePlace& from, const PanePlace& to);
  // Lays out the lines in view, and widens the horizontal scroll bar to the widest of them.
  void MeasureView();

  LineStore store_;
  PaneFonts fonts_;
  // The layouts of lines laid out lately, by line number counted with the lines dropped at
  // the front (frontDropped_ + index), so that lines going at the front keep them.
  mutable std::unordered_map<std::uint64_t, LineLayout> layouts_;
  int lineHeight_ = 1;
  int ascent_ = 0;
  int widest_ = 0;  // the widest line drawn so far, in pixels
  int top_ = 0;     // the first line in view; the scroll bar follows it when the pane is drawn
  int fullLinesWhenSynced_ = 0;
  bool syncing_ = false;     // the scroll bars are being set to the pane's state
  bool barsBehind_ = false;  // a change of the bars waits
  PanePlace anchor_, cursor_;
  bool dirty_ = false;
  // What the view's pixels show: drawn from the line store when its first line had the number
  // shownTop_ and its end shownEnd_ (numbers that count the lines dropped at the front too),
  // shifted by shownShift_ pixels across. Only when shownExact_.
  std::uint64_t frontDropped_ = 0;
  std::uint64_t shownTop_ = 0, shownEnd_ = 0;
  int shownShift_ = 0;
  bool shownExact_ = false;
  bool drawingPart_ = false;  // ScrollToNewLines draws what the moved pixels left
  bool everPainted_ = false;
  std::int64_t lastPaint_ = 0;
  QTimer paintTimer_;
  std::optional<LineFilter> filter_;
  std::deque<std::uint64_t> rows_;  // with a filter: the numbers (frontDropped_ + index) shown
  bool followedBeforeFilter_ = false;
  std::uint64_t topBeforeFilter_ = 0;  // the number of the first line in view then
  // Filters the lines from `index` on into rows_.
  void FilterFrom(std::size_t index);
  void FilterFromBar();
  void ShowFilterCount();
  void PlaceFilterBar(int height);
  QWidget* filterBar_ = nullptr;
  bool filterBarOpen_ = false;
  QLineEdit* filterEdit_ = nullptr;
  QCheckBox* caseBox_ = nullptr;
  QCheckBox* regexBox_ = nullptr;
  QLabel* filterCount_ = nullptr;
  QString filterError_;
  mutable QString wholeText_;
  mutable std::vector<int> lineStarts_;  // in wholeText_, one per line
  mutable bool wholeTextValid_ = false;
  QTimer announceTimer_;
  std::int64_t lastAnnounced_ = 0;
  bool everAnnounced_ = false;
};

}  // namespace forms
