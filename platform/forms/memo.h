#pragma once
// TMemo: a read-only multi-line pane with both scroll bars and no wrapping, whose line list takes
// byte strings and shows them as pane_text.h says.

#include <string>
#include <string_view>

#include "platform/forms/control.h"
#include "platform/forms/types.h"

namespace forms {

class TMemo;
class PaneWidget;

class TMemoLines {
 public:
  // Lines as a reader sees them; an empty last line behind a final break is not counted.
  int Count() const { return count_; }
  // Deletes the line at `index` (0 is the oldest); an index outside the list does nothing.
  void Delete(int index);
  // Adds `bytes` as a new last line (more than one when it holds line breaks).
  void Add(std::string_view bytes);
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

 private:
  friend class TMemoLines;
  PaneWidget* pane_;
  TMemoLines lines_;
  bool changed_ = true;
};

}  // namespace forms
