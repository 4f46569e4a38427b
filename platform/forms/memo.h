#pragma once
// TMemo: a read-only multi-line pane with both scroll bars and no wrapping, whose line list takes
// byte strings and shows them as pane_text.h says.

#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/types.h"

namespace forms {

class TMemo;
class PaneWidget;
struct MarkedLine;

class TMemoLines {
 public:
  // Lines as a reader sees them; an empty last line behind a final break is not counted.
  int Count() const { return count_; }
  // Deletes the line at `index` (0 is the oldest); an index outside the list does nothing.
  void Delete(int index);
  // Adds `bytes` as a new last line (more than one when it holds line breaks). The view follows
  // the new lines when it was at the bottom; otherwise it stays on the lines the user looks at.
  void Add(std::string_view bytes);
  // As Add, but of the lines `bytes` makes only the newest `maxLines` are added.
  void AddNewest(std::string_view bytes, int maxLines);
  // Deletes the `count` oldest lines in one step (all of them when fewer); the view stays on
  // the lines it showed, or at the bottom when it was there.
  void DeleteOldest(int count);
  void Clear();
  // The shown text of the line at `index` (UTF-8).
  std::string operator[](int index) const;

 private:
  friend class TMemo;
  explicit TMemoLines(TMemo& memo) : memo_(memo) {}
  TMemo& memo_;
  int count_ = 0;
};

class TMemo : public TControl {
 public:
  explicit TMemo(TWinControl* parent);
  TMemoLines& Lines() { return lines_; }
  const TMemoLines& Lines() const { return lines_; }
  void SetColor(TColor background);
  void SetFont(const TFont& font) override;
  // Paints the pane now, without waiting for the message loop. A pane whose lines did not
  // change since it was last painted is already on screen as it is: nothing is done then.
  void Repaint();

  // The shown text (UTF-8): every line followed by a line break.
  std::string Text() const;
  // The selected text as shown, lines separated by line breaks; empty without a selection.
  std::string SelectedText() const;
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

 private:
  void AddLines(const std::vector<MarkedLine>& lines, std::size_t first);
  friend class TMemoLines;
  PaneWidget* pane_;
  TMemoLines lines_;
  bool changed_ = true;
};

}  // namespace forms
