#pragma once
// TMemo: a read-only multi-line pane with both scroll bars and no wrapping, whose line list takes
// byte strings and shows them as pane_text.h says. The lines are kept as bytes and only those in
// view are laid out, so a pane can hold a deep scrollback and take lines at a stream's pace.

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/types.h"
#include "platform/rtl/append_style.h"
#include "platform/rtl/device_colours.h"
#include "platform/rtl/lazy_lines.h"

namespace forms {

class TMemo;
class PaneWidget;

class TMemoLines {
 public:
  // The lines the pane holds; the empty line a final break starts counts too.
  int Count() const;
  // Deletes the line at `index` (0 is the oldest); an index outside the list does nothing.
  void Delete(int index);
  // Adds `bytes` in `style` (append_style.h): as new last lines (more than one when it holds
  // line breaks) or continuing the last line (see LineStore::Continue), with the device's
  // colours (device_colours.h) and a highlight as the style says. The view follows the new
  // lines when it was at the bottom; otherwise it stays on the lines the user looks at.
  void Append(std::string_view bytes, const rtl::AppendStyle& style);
  // Append in the pane's own style: `bytes` as new last lines.
  void Add(std::string_view bytes) { Append(bytes, {}); }
  // As Add, of which only the newest `newest` lines are kept, the lines' bytes staying in
  // `text` itself (LineStore::Adopt): a text of thousands of lines is not copied.
  void Adopt(std::shared_ptr<const std::string> text, int newest = rtl::AppendStyle::kAllLines);
  // The same for lines whose text is made when first read (LineStore::AdoptLazy).
  void AdoptLazy(std::shared_ptr<const rtl::LazyLines> lines,
                 int newest = rtl::AppendStyle::kAllLines);
  // Deletes the `count` oldest lines in one step (all of them when fewer); the view stays on
  // the lines it showed, or at the bottom when it was there.
  void DeleteOldest(int count);
  // Deletes every line, and forgets the device's colours and any sequence they left pending.
  void Clear();
  // The shown text of the line at `index` (UTF-8).
  std::string operator[](int index) const;

 private:
  friend class TMemo;
  explicit TMemoLines(TMemo& memo) : memo_(memo) {}
  rtl::StyledBytes DeviceText(std::string_view lead, std::string_view bytes);
  TMemo& memo_;
  rtl::DeviceColours colours_;
};

// How a line is drawn: its pieces in order, each text or a mark (drawn on its own ground), in
// the device's style or the pane's own (a default style).
struct DrawnPiece {
  std::string text;  // UTF-8; a tab is a piece of its own
  bool mark = false;
  rtl::TextStyle style;
  bool operator==(const DrawnPiece&) const = default;
};

// A piece as the pane lays it out, and where it is drawn across the pane's inside, in pixels.
struct PlacedPiece {
  DrawnPiece piece;
  double left = 0;
  double width = 0;
};

class TMemo : public TControl {
 public:
  explicit TMemo(TWinControl* parent);
  TMemoLines& Lines() { return lines_; }
  const TMemoLines& Lines() const { return lines_; }
  void SetColor(TColor background);
  // The pane's font; SetFontSize and SetFixedPitch change the font drawn, not this one.
  void SetFont(const TFont& font) override;
  // The text height in pixels (0: the font's own), and whether a fixed-pitch face is drawn
  // in place of the font's face (its columns line up).
  void SetFontSize(int pixels);
  void SetFixedPitch(bool fixed);
  // The face and pixel height the pane draws in.
  std::string DrawnFace() const;
  int DrawnPixelSize() const;

  // Shows the changed lines: at once when the pane was last drawn a frame (16 ms) ago or more,
  // otherwise once at the end of that frame, however often it is asked meanwhile. A pane whose
  // lines did not change since it was last drawn is on screen as it is: nothing is done then.
  void Repaint();
  // Whether changed lines wait to be drawn.
  bool PaintPending() const;

  // The shown text (UTF-8): every line followed by a line break.
  std::string Text() const;
  // The selected text as shown, lines separated by line breaks; empty without a selection.
  std::string SelectedText() const;
  // Whether some text is selected (without building it: a selection may span the whole store).
  bool HasSelection() const;
  void SelectAll();
  // Puts the selected text on the clipboard; nothing when there is no selection.
  void CopySelection();
  // Selects the next place after the cursor (before it, `backward`) where `text` shows,
  // ignoring case, going round the end once, and scrolls it into view. False, with the
  // selection and view unchanged, when the pane does not hold the text (or it is empty).
  bool Find(std::string_view text, bool backward);
  // The index of the first line in view, and scrolling so that `line` is the first in view.
  int TopLine() const;
  void SetTopLine(int line);
  // Whether the view shows the last line (new lines then scroll into view).
  bool AtBottom() const;
  // The filter bar over the pane: while it is open only the lines that hold what is typed in
  // it (a plain text or a regular expression, with or without case) are shown, as they come;
  // Esc in it or CloseFilterBar shows every line again, the view back where it was (at the
  // newest line when it followed them).
  void OpenFilterBar();
  void CloseFilterBar();
  bool FilterBarOpen() const;
  // "N of M lines", or what is wrong with the expression typed.
  std::string FilterCount() const;
  // The shown text of the lines in view, top to bottom.
  std::vector<std::string> LinesInView() const;
  // How the line at `index` is drawn; empty for an index outside the list.
  std::vector<DrawnPiece> LinePieces(int index) const;
  // The pieces of the line at `index` as laid out for drawing, hit-testing and scrolling (a
  // long text piece in parts), with their places; empty for an index outside the list.
  std::vector<PlacedPiece> PlacedPieces(int index) const;

 private:
  friend class TMemoLines;
  void ApplyDrawnFont();
  PaneWidget* pane_;
  TMemoLines lines_;
  TFont font_;
  int fontSize_ = 0;
  bool fixedPitch_ = false;
};

}  // namespace forms
