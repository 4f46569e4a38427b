#include "platform/forms/line_layout.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/forms/font_coverage.h"
#include "platform/forms/qt_support.h"
#include "platform/rtl/pane_text.h"
#include "platform/rtl/shown_text.h"
#include "platform/rtl/utf8.h"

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
  // Tabs and the other code points below U+00A0 are the pane text's own business.
  SplitAtUndrawn(
      text, [&](QStringView part) { AddText(shown, part, style); },
      [&](const QString& mark) {
        shown.pieces.push_back({static_cast<int>(shown.text.size()), static_cast<int>(mark.size()),
                                true, false, style});
        shown.text += mark;
      });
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

namespace {

// How a byte alone is shown: as itself or as its mark (at most five units), copied whole as one
// 16-byte move and then counted by its size; a line break and the lead of a UTF-8 sequence are
// looked at further.
struct ByteShown {
  enum Kind : std::uint8_t { kCopy, kBreak, kLead };
  std::array<char16_t, 8> units{};
  std::uint8_t size = 0;
  Kind kind = kCopy;
};

// Each byte as NextShownUnit shows it when it stands alone (a lead's mark when no valid
// sequence follows).
const std::array<ByteShown, 256>& BytesShown() {
  static const std::array<ByteShown, 256> table = [] {
    std::array<ByteShown, 256> made;
    for (int b = 0; b < 256; ++b) {
      ByteShown& into = made[static_cast<std::size_t>(b)];
      if (b == '\r' || b == '\n') {
        into.kind = ByteShown::kBreak;
        continue;
      }
      if (b >= 0xC2 && b <= 0xF4) into.kind = ByteShown::kLead;
      if (b == '\t' || (b >= 0x20 && b < 0x7F)) {
        into.units[0] = static_cast<char16_t>(b);
        into.size = 1;
        continue;
      }
      const char byte = static_cast<char>(b);
      const QString mark = ToQt(rtl::NextShownUnit(std::string_view(&byte, 1), 0).shown);
      into.size = static_cast<std::uint8_t>(std::min<qsizetype>(mark.size(), into.units.size()));
      std::copy_n(mark.utf16(), into.size, into.units.begin());
    }
    return made;
  }();
  return table;
}

// ‹U+XXXX›: at most 10 units.
char16_t* PutCodePointMark(char16_t* out, std::uint32_t codePoint) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  *out++ = u'\u2039';
  *out++ = u'U';
  *out++ = u'+';
  int digits = 4;
  while (digits < 6 && (codePoint >> (4 * digits)) != 0) ++digits;
  for (int d = digits - 1; d >= 0; --d) *out++ = kDigits[(codePoint >> (4 * d)) & 0xF];
  *out++ = u'\u203A';
  return out;
}

// Writes the shown text of one run's bytes (a character never spans two runs) from `out` on;
// returns where it ended. Room: five units a byte and ten more (a mark's whole copy may reach
// three units past its end).
char16_t* PutShownText(std::string_view bytes, char16_t* out) {
  const std::array<ByteShown, 256>& table = BytesShown();
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const ByteShown& alone = table[c];
    if (alone.kind == ByteShown::kBreak) {
      // Breaks split the marked lines, which are then shown one after the other.
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    std::uint32_t codePoint = 0;
    const std::size_t length =
        alone.kind == ByteShown::kLead ? rtl::Utf8SequenceLength(bytes, i, codePoint) : 0;
    if (length == 0) {
      std::memcpy(out, alone.units.data(), sizeof alone.units);
      out += alone.size;
      ++i;
      continue;
    }
    i += length;
    if (codePoint < 0xA0 || codePoint == 0x2028 || codePoint == 0x2029 || codePoint == 0xFEFF) {
      out = PutCodePointMark(out, codePoint);
      continue;
    }
    if (ShownAsCodePointMark(codePoint)) {
      out = PutCodePointMark(out, codePoint);
      continue;
    }
    if (codePoint > 0xFFFF) {
      *out++ = QChar::highSurrogate(codePoint);
      *out++ = QChar::lowSurrogate(codePoint);
    } else {
      *out++ = static_cast<char16_t>(codePoint);
    }
  }
  return out;
}

}  // namespace

void ShownTextOf(const StoredLine& line, QString& text) {
  text.resize(static_cast<qsizetype>(line.bytes.size() * 5 + 10));
  char16_t* const start = reinterpret_cast<char16_t*>(text.data());
  char16_t* out = start;
  if (line.runs.size() <= 1) {
    out = PutShownText(line.bytes, out);
  } else {
    for (std::size_t r = 0; r < line.runs.size(); ++r) {
      const std::size_t begin = line.runs[r].start;
      const std::size_t end = r + 1 < line.runs.size() ? line.runs[r + 1].start : line.bytes.size();
      out = PutShownText(line.bytes.substr(begin, end - begin), out);
    }
  }
  text.truncate(out - start);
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
