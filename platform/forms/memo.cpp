/*
 * Puts a text pane behind a control: the memo sets fonts, colours, selection and search, while its
 * lines object feeds the line store that the pane owns. Text goes in as bytes, through the colour
 * filter when it is device text, and is converted for display only when read back. Each change is
 * made in the store first and then reported to the pane with the counts of lines added, dropped or
 * restyled, so that the pane's view can follow the store.
 */
#include "platform/forms/memo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>

#include "platform/forms/line_store.h"
#include "platform/forms/pane_accessible.h"
#include "platform/forms/pane_widget.h"
#include "platform/forms/qt_support.h"

namespace forms {

namespace {

// A pane as assistive technology reads it (pane_accessible.h), known to Qt before the first pane
// is asked for.
PaneWidget* NewPane(QWidget* parent) {
  [[maybe_unused]] static const bool readable = [] {
    QAccessible::installFactory(MakePaneAccessible);
    return true;
  }();
  return new PaneWidget(parent);
}

}  // namespace

TMemo::TMemo(TWinControl* parent)
    : TControl(parent, NewPane(parent->ClientWidget())), lines_(*this) {
  // Set before ApplyDrawnFont, which goes through pane_. The lines object reaches the store
  // through pane_ too, so it cannot be used before this point.
  pane_ = static_cast<PaneWidget*>(Widget());
  SetTabOrder(0);
  ApplyDrawnFont();
}

void TMemo::SetColor(TColor background) {
  QPalette palette = pane_->palette();
  palette.setColor(QPalette::Base, QColor(background.red, background.green, background.blue));
  pane_->setPalette(palette);
}

void TMemo::SetFont(const TFont& font) {
  font_ = font;
  ApplyFont(pane_, font);
  // The scroll bars keep the application's colours; only the text takes the pane's. Each role
  // is set explicitly: a palette with nothing set would inherit the pane's again.
  QPalette bars = QApplication::palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    bars.setColor(role, bars.color(role));
  }
  pane_->verticalScrollBar()->setPalette(bars);
  pane_->horizontalScrollBar()->setPalette(bars);
  // Comes after ApplyFont, so that a fixed pitch or a pixel size set earlier still overrides the
  // new font.
  ApplyDrawnFont();
}

void TMemo::SetFontSize(int pixels) {
  // Zero, or a negative size raised to zero, means the font's own size.
  fontSize_ = std::max(pixels, 0);
  ApplyDrawnFont();
}

void TMemo::SetFixedPitch(bool fixed) {
  fixedPitch_ = fixed;
  ApplyDrawnFont();
}

void TMemo::ApplyDrawnFont() {
  // Built afresh from font_ each time, so turning off the fixed pitch or the size override brings
  // back the face and size that were set.
  QFont font = QtFont(font_);
  if (fixedPitch_) {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({fixed.family()});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
  }
  if (fontSize_ > 0) font.setPixelSize(fontSize_);
  pane_->SetPaneFont(font);
}

// QFontInfo gives the family that Qt matched, which can differ from the one asked for.
std::string TMemo::DrawnFace() const { return FromQt(QFontInfo(pane_->font()).family()); }

int TMemo::DrawnPixelSize() const { return pane_->font().pixelSize(); }

void TMemo::Repaint() { pane_->PaintNowOrSoon(); }

bool TMemo::PaintPending() const { return pane_->PaintPending(); }

int TMemoLines::Count() const { return static_cast<int>(memo_.pane_->Store().Count()); }

rtl::StyledBytes TMemoLines::DeviceText(std::string_view lead, std::string_view bytes) {
  // Only the device's bytes pass through the filter. The lead stays out, so it can neither
  // complete a pending sequence nor start one.
  rtl::StyledBytes device = colours_.Filter(bytes);
  if (lead.empty()) return device;
  rtl::StyledBytes text;
  text.bytes.reserve(lead.size() + device.bytes.size());
  text.bytes.assign(lead);
  text.bytes += device.bytes;
  if (!device.runs.empty()) {
    // The lead needs a run of its own: the store applies the first run even to bytes before its
    // start, so the lead would otherwise take the device's first colour. With a 3-byte lead,
    // device runs at 0 and 5 become runs at 0 (plain), 3 and 8.
    text.runs.push_back({0, rtl::TextStyle{}});
    for (const rtl::StyleRun& run : device.runs)
      text.runs.push_back({run.start + lead.size(), run.style});
  }
  return text;
}

void TMemoLines::Append(std::string_view bytes, const rtl::AppendStyle& style) {
  // Plain bytes without a lead go to the store as they are: a long packet is not copied first.
  rtl::StyledBytes text;
  // Views either the caller's bytes or text.bytes, so text must stay alive and unchanged until the
  // store has copied from it.
  std::string_view shown = bytes;
  if (style.deviceText) {
    text = DeviceText(style.lead, bytes);  // a pending sequence goes on even when nothing is added
    shown = text.bytes;
  } else if (!style.lead.empty()) {
    text.bytes.reserve(style.lead.size() + bytes.size());
    text.bytes.assign(style.lead).append(bytes);
    shown = text.bytes;
  }
  // Checked before the cast below, where a negative count would turn into a huge one.
  if (style.newest <= 0) return;
  LineStore& store = memo_.pane_->Store();
  const std::size_t before = store.Count();
  const auto newest = static_cast<std::size_t>(style.newest);
  const std::size_t added = style.continueLast ? store.Continue(shown, text.runs, newest)
                                               : store.Add(shown, text.runs, newest);
  std::size_t restyled = 0;
  if (style.highlight != rtl::kPaneColour) {
    const std::size_t touched = before > 0 && style.continueLast ? 1 : 0;
    restyled =
        std::min(before, touched + static_cast<std::size_t>(std::max(style.highlightBefore, 0)));
    const rtl::TextStyle whole{.foreground = style.highlight};
    for (std::size_t line = before - restyled; line < store.Count(); ++line) {
      // Replaces whatever runs the line had, so device colours do not show in a highlighted line.
      store.SetStyle(line, whole);
    }
  }
  memo_.pane_->LinesChanged(added, 0, 0, restyled);
  memo_.pane_->PaintSoon();
}

// The text bypasses colours_, so a sequence pending there still waits for the next device text. A
// null text adds no lines.
void TMemoLines::Adopt(std::shared_ptr<const std::string> text, int newest) {
  if (newest <= 0) return;
  const std::size_t added =
      memo_.pane_->Store().Adopt(std::move(text), static_cast<std::size_t>(newest));
  memo_.pane_->LinesChanged(added, 0, 0, 0);
  memo_.pane_->PaintSoon();
}

void TMemoLines::AdoptLazy(std::shared_ptr<const rtl::LazyLines> lines, int newest) {
  if (newest <= 0) return;
  const std::size_t added =
      memo_.pane_->Store().AdoptLazy(std::move(lines), static_cast<std::size_t>(newest));
  memo_.pane_->LinesChanged(added, 0, 0, 0);
  memo_.pane_->PaintSoon();
}

void TMemoLines::DeleteOldest(int count) {
  if (count <= 0) return;
  LineStore& store = memo_.pane_->Store();
  // Clamped here because the pane must be told how many lines really went, not how many were asked
  // for.
  const std::size_t dropped = std::min(static_cast<std::size_t>(count), store.Count());
  store.DropOldest(dropped);
  memo_.pane_->LinesChanged(0, dropped, 0);
  memo_.pane_->PaintSoon();
}

void TMemoLines::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  memo_.pane_->Store().Erase(static_cast<std::size_t>(index));
  memo_.pane_->LinesChanged(0, 1, static_cast<std::size_t>(index));
  memo_.pane_->PaintSoon();
}

void TMemoLines::Clear() {
  memo_.pane_->Store().Clear();
  // Otherwise a colour or half-read sequence from the cleared text would carry over into the next
  // device text.
  colours_.Reset();
  memo_.pane_->LinesCleared();
}

std::string TMemoLines::operator[](int index) const {
  if (index < 0 || index >= Count()) return {};
  return FromQt(ShowStoredLine(memo_.pane_->Store()[static_cast<std::size_t>(index)]).text);
}

std::string TMemo::Text() const {
  const LineStore& store = pane_->Store();
  std::string text;
  for (std::size_t i = 0; i < store.Count(); ++i) {
    text += FromQt(ShowStoredLine(store[i]).text);
    // The last line gets a break too, so a store with one empty line gives a single break and an
    // empty store gives an empty text.
    text += '\n';
  }
  return text;
}

std::string TMemo::SelectedText() const { return FromQt(pane_->SelectedText()); }

bool TMemo::HasSelection() const { return pane_->HasSelection(); }

void TMemo::SelectAll() { pane_->SelectAll(); }

void TMemo::CopySelection() {
  // With nothing selected, the clipboard keeps what it had.
  if (!pane_->HasSelection()) return;
  QApplication::clipboard()->setText(pane_->SelectedText());
}

bool TMemo::Find(std::string_view text, bool backward) {
  if (text.empty()) return false;
  return pane_->Find(ToQt(text), backward);
}

int TMemo::TopLine() const { return pane_->TopLine(); }

void TMemo::SetTopLine(int line) { pane_->SetTopLine(line); }

bool TMemo::AtBottom() const { return pane_->AtBottom(); }

std::vector<DrawnPiece> TMemo::LinePieces(int index) const {
  if (index < 0 || index >= lines_.Count()) return {};
  const ShownLine shown = ShowStoredLine(pane_->Store()[static_cast<std::size_t>(index)]);
  std::vector<DrawnPiece> pieces;
  for (const ShownPiece& piece : shown.pieces) {
    // Piece places count UTF-16 units, so the QString is cut first and converted afterwards; the
    // same offsets would miss in the converted bytes.
    pieces.push_back({FromQt(shown.text.mid(piece.start, piece.length)), piece.mark, piece.style});
  }
  return pieces;
}

void TMemo::OpenFilterBar() { pane_->OpenFilterBar(); }

void TMemo::CloseFilterBar() { pane_->CloseFilterBar(); }

bool TMemo::FilterBarOpen() const { return pane_->FilterBarOpen(); }

std::string TMemo::FilterCount() const { return FromQt(pane_->FilterCount()); }

std::vector<std::string> TMemo::LinesInView() const {
  std::vector<std::string> lines;
  const int height = pane_->viewport()->height();
  // At least 1, since a zero height would keep the loop below from ever stopping at the pane's
  // bottom edge.
  const int lineHeight = std::max(QFontMetrics(pane_->font()).lineSpacing(), 1);
  for (int row = pane_->TopLine(); row < static_cast<int>(pane_->Rows()); ++row) {
    // A row counts as in view when its top is above the bottom edge, even if it is cut off. At
    // height 100 and line height 16, seven rows qualify, the last starting at 96.
    if ((row - pane_->TopLine()) * lineHeight >= height) break;
    // Rows are what the pane shows and need not match store indices, as when a filter is on, so
    // each is mapped to its line first.
    lines.push_back(FromQt(ShowStoredLine(pane_->Store()[pane_->LineOfRow(row)]).text));
  }
  return lines;
}

std::vector<PlacedPiece> TMemo::PlacedPieces(int index) const {
  if (index < 0 || index >= lines_.Count()) return {};
  LineLayout& layout = pane_->LayoutOf(static_cast<std::size_t>(index));
  // Layouts are placed only as far as needed, so the rest of the line must be placed before its
  // pieces are read. A long text piece can come back as several parts of at most kLaidPart units,
  // unlike in LinePieces.
  layout.PlaceAll(pane_->Fonts());
  std::vector<PlacedPiece> placed;
  for (const LaidPiece& piece : layout.Pieces()) {
    placed.push_back(
        {{FromQt(layout.Text().mid(piece.start, piece.length)), piece.mark, piece.style},
         pane_->LineLeft() + piece.x,
         piece.width});
  }
  return placed;
}

}  // namespace forms
