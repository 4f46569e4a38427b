#include "platform/forms/line_layout.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "platform/forms/font_coverage.h"
#include "platform/forms/qt_support.h"
#include "platform/rtl/pane_text.h"

namespace forms {

bool ShowsAsItsBytes(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); });
}

namespace {

// Appends `text` to `shown` in `style`, a tab a piece of its own.
template <typename Text>
void AddText(ShownLine& shown, const Text& text, const rtl::TextStyle& style) {
  qsizetype from = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && QChar(text[i]) != u'\t') continue;
    if (i > from) {
      shown.pieces.push_back(
          {static_cast<int>(shown.text.size()), static_cast<int>(i - from), false, false, style});
      shown.text += text.mid(from, i - from);
    }
    if (i < text.size()) {
      shown.pieces.push_back({static_cast<int>(shown.text.size()), 1, false, true, style});
      shown.text += u'\t';
    }
    from = i + 1;
  }
}

// Appends decoded text: as AddText, but a character no installed font draws is a mark of its
// own (‹U+XXXX›), as a control character is, so that nothing searches every font for it.
void AddFontText(ShownLine& shown, const QString& text, const rtl::TextStyle& style) {
  qsizetype done = 0;
  for (qsizetype i = 0; i < text.size();) {
    const char32_t c = text[i].isHighSurrogate() && i + 1 < text.size()
                           ? QChar::surrogateToUcs4(text[i], text[i + 1])
                           : text[i].unicode();
    const qsizetype units = c > 0xFFFF ? 2 : 1;
    const QChar::Category category = QChar::category(c);
    // Tabs and the other code points below U+00A0 are the pane text's own business.
    if (c < 0xA0 || !NoFontDraws(c) || category == QChar::Other_Format ||
        category == QChar::Separator_Space) {
      i += units;
      continue;
    }
    AddText(shown, text.mid(done, i - done), style);
    const QString mark = QStringLiteral("\u2039U+%1\u203A")
                             .arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0'))
                             .toUpper();
    shown.pieces.push_back(
        {static_cast<int>(shown.text.size()), static_cast<int>(mark.size()), true, false, style});
    shown.text += mark;
    i += units;
    done = i;
  }
  AddText(shown, text.mid(done), style);
}

// Where a part of a long piece may end at or before `end`: never inside a surrogate pair nor
// before a combining mark, which belong to the character before them.
int PartEnd(const QString& text, int begin, int end) {
  int at = end;
  while (at > begin + 1 && (text[at].isLowSurrogate() || text[at].isMark())) --at;
  return at > begin + 1 ? at : end;
}

// Marks and short pieces (binary lines are mostly marks with a character or two between them)
// are measured once each; kKeptWidths bounds what is kept.
constexpr int kShortPiece = 2;
constexpr qsizetype kKeptWidths = 1 << 16;

}  // namespace

ShownLine ShowStoredLine(const StoredLine& line) {
  ShownLine shown;
  const std::size_t runs = std::max<std::size_t>(line.runs.size(), 1);
  for (std::size_t r = 0; r < runs; ++r) {
    const std::size_t begin = line.runs.empty() ? 0 : line.runs[r].start;
    const std::size_t end = r + 1 < line.runs.size() ? line.runs[r + 1].start : line.bytes.size();
    const rtl::TextStyle style = line.runs.empty() ? rtl::TextStyle{} : line.runs[r].style;
    const std::string_view bytes = std::string_view(line.bytes).substr(begin, end - begin);
    if (ShowsAsItsBytes(bytes)) {
      // Most lines: the bytes are the text.
      AddText(shown, QLatin1String(bytes.data(), static_cast<qsizetype>(bytes.size())), style);
      continue;
    }
    for (const rtl::MarkedLine& marked : rtl::MarkedPaneLines(bytes)) {
      const std::string_view text = marked.text;
      std::size_t done = 0;
      for (const auto& [start, length] : marked.marks) {
        AddFontText(shown, ToQt(text.substr(done, start - done)), style);
        const QString mark = ToQt(text.substr(start, length));
        shown.pieces.push_back({static_cast<int>(shown.text.size()), static_cast<int>(mark.size()),
                                true, false, style});
        shown.text += mark;
        done = start + length;
      }
      AddFontText(shown, ToQt(text.substr(done)), style);
    }
  }
  return shown;
}

LineLayout::LineLayout(const StoredLine& line) {
  ShownLine shown = ShowStoredLine(line);
  text_ = std::move(shown.text);
  shown_ = std::move(shown.pieces);
  if (!shown_.empty()) nextStart_ = shown_.front().start;
}

void LineLayout::PlaceTo(double x, int column, const PaneFonts& fonts) {
  const QFontMetricsF plain(fonts.plain), bold(fonts.bold);
  while (next_ < shown_.size() && (width_ <= x || nextStart_ <= column)) {
    const ShownPiece& piece = shown_[next_];
    const QFontMetricsF& metrics = piece.style.bold ? bold : plain;
    double width = 0;
    ShownPiece part = piece;
    if (piece.tab) {
      width = kTabStop - std::fmod(width_, kTabStop);
    } else if (piece.mark || piece.length <= kShortPiece) {
      const QString shownPart = text_.mid(piece.start, piece.length);
      QHash<QString, double>& widths = fonts.widths[piece.style.bold ? 1 : 0];
      auto found = widths.find(shownPart);
      if (found == widths.end()) {
        if (widths.size() >= kKeptWidths) widths.clear();
        found = widths.insert(shownPart, metrics.horizontalAdvance(shownPart));
      }
      width = *found;
    } else {
      const int end = piece.start + piece.length;
      const int partEnd =
          end - nextStart_ <= kLaidPart ? end : PartEnd(text_, nextStart_, nextStart_ + kLaidPart);
      part.start = nextStart_;
      part.length = partEnd - nextStart_;
      width = metrics.horizontalAdvance(text_.mid(part.start, part.length));
    }
    pieces_.push_back({part, width_, width});
    width_ += width;
    if (part.start + part.length < piece.start + piece.length) {
      nextStart_ = part.start + part.length;
    } else if (++next_ < shown_.size()) {
      nextStart_ = shown_[next_].start;
    }
  }
}

std::size_t LineLayout::PieceAt(double x, const PaneFonts& fonts) {
  PlaceTo(x, 0, fonts);
  const auto found = std::upper_bound(
      pieces_.begin(), pieces_.end(), x,
      [](double at, const LaidPiece& piece) { return at < piece.x + piece.width; });
  return static_cast<std::size_t>(found - pieces_.begin());
}

double LineLayout::XOfColumn(int column, const PaneFonts& fonts) {
  PlaceTo(0, column, fonts);
  const auto found = std::upper_bound(
      pieces_.begin(), pieces_.end(), column,
      [](int at, const LaidPiece& piece) { return at < piece.start + piece.length; });
  if (found == pieces_.end()) return width_;
  if (column <= found->start || found->tab) return found->x;
  return found->x + QFontMetricsF(fonts.Of(found->style))
                        .horizontalAdvance(text_.mid(found->start, column - found->start));
}

int LineLayout::ColumnAt(double x, const PaneFonts& fonts) {
  const std::size_t index = PieceAt(x, fonts);
  if (index == pieces_.size()) return static_cast<int>(text_.size());
  const LaidPiece& piece = pieces_[index];
  if (x < piece.x) return piece.start;
  if (piece.tab || piece.mark) {
    return x < piece.x + piece.width / 2 ? piece.start : piece.start + piece.length;
  }
  // One shaping of the piece; the nearest place between its characters.
  QTextLayout layout(text_.mid(piece.start, piece.length), fonts.Of(piece.style));
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine textLine = layout.createLine();
  textLine.setLineWidth(piece.width + 1000);
  layout.endLayout();
  return piece.start + textLine.xToCursor(x - piece.x, QTextLine::CursorBetweenCharacters);
}

}  // namespace forms
