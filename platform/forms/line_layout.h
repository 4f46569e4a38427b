#pragma once
// Internal to platform/forms: how a stored line is shown and where each of its pieces goes
// across the pane. A line is laid out in one place (its text, its pieces, their widths and
// places), kept with the pane's line, and the pane's drawing, its hit-testing and its
// column-to-x all read that one layout.

#include <QFont>
#include <QHash>
#include <QString>

#include <string_view>
#include <vector>

#include "platform/forms/line_store.h"
#include "platform/rtl/device_colours.h"

namespace forms {

// A place in the pane: a line and a column in its shown text (UTF-16 units, as Qt counts).
struct PanePlace {
  std::size_t line = 0;
  int column = 0;
  auto operator<=>(const PanePlace&) const = default;
};

// A stored line as it is shown: its text, and the pieces it is drawn in.
struct ShownPiece {
  int start = 0;  // in `text`
  int length = 0;
  bool mark = false;
  bool tab = false;
  rtl::TextStyle style;
};
struct ShownLine {
  QString text;
  std::vector<ShownPiece> pieces;
};
ShownLine ShowStoredLine(const StoredLine& line);
// The text alone of ShowStoredLine, written into `text` (cleared first, its room kept): what a
// filter reads, line after line, at a fraction of the cost.
void ShownTextOf(const StoredLine& line, QString& text);
// Whether bytes show as themselves (printable ASCII and tabs), as most lines do.
bool ShowsAsItsBytes(std::string_view bytes);

inline constexpr double kTabStop = 80;  // pixels, as a plain text edit has it

// A piece placed across the line: it starts `x` pixels from the line's start and is `width`
// wide. A long text piece is laid out in parts of at most kLaidPart units, so that drawing and
// hit-testing a part of a long line costs what that part costs.
struct LaidPiece : ShownPiece {
  double x = 0;
  double width = 0;
};
inline constexpr int kLaidPart = 256;

// The fonts a line is laid out in (the pane's and its bold form), and the widths of the marks
// and short pieces met so far in each.
struct PaneFonts {
  QFont plain;
  QFont bold;
  const QFont& Of(const rtl::TextStyle& style) const { return style.bold ? bold : plain; }
  mutable QHash<QString, double> widths[2];  // plain, bold
};

// A line laid out from its start as far as it is asked for: a long line is placed only up to
// what is drawn or hit, as a pane shows it scrolled, and the rest when it is scrolled to.
class LineLayout {
 public:
  LineLayout() = default;
  explicit LineLayout(const StoredLine& line);

  const QString& Text() const { return text_; }
  // Places pieces until one reaches past `x` and `column` is covered, or all are placed.
  void PlaceTo(double x, int column, const PaneFonts& fonts);
  void PlaceAll(const PaneFonts& fonts) { PlaceTo(kEverything, kEveryColumn, fonts); }
  // The pieces placed so far, and how far they reach.
  const std::vector<LaidPiece>& Pieces() const { return pieces_; }
  double PlacedWidth() const { return width_; }
  bool Complete() const { return next_ == shown_.size(); }
  // The first piece whose right edge is past `x` (Pieces().size() when none), placed so far.
  std::size_t PieceAt(double x, const PaneFonts& fonts);
  // Where `column` starts, in pixels from the line's start (the line's width past its end).
  double XOfColumn(int column, const PaneFonts& fonts);
  // The column nearest to `x`: inside a piece, the nearest place between characters; a tab or
  // a mark is taken whole. Linear in the length of the one piece `x` falls in.
  int ColumnAt(double x, const PaneFonts& fonts);

 private:
  static constexpr double kEverything = 1e300;
  static constexpr int kEveryColumn = 1 << 30;
  QString text_;
  std::vector<ShownPiece> shown_;  // as shown, to be placed
  std::size_t next_ = 0;           // the first of shown_ not wholly placed
  int nextStart_ = 0;              // where its next part starts (a long piece goes in parts)
  std::vector<LaidPiece> pieces_;
  double width_ = 0;
};

}  // namespace forms
