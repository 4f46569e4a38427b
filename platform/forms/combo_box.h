#pragma once
// TComboBox: an edit line with a drop-down list of suggestions. The field takes any text, as an
// edit does (no completion, nothing added to the list by Enter, which goes to the form's default
// button); picking a row puts that row's text into the field. TLabeledComboBox carries its label
// on its left as TLabeledEdit does.

#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/control.h"

class QComboBox;
class QLabel;

namespace forms {

struct TComboItem {
  std::string Text;         // what a pick puts into the field
  std::string Description;  // shown beside the text in the list only; may be empty
};

class TComboBox : public TControl {
 public:
  explicit TComboBox(TWinControl* parent);
  std::string Text() const;
  void SetText(std::string_view text);
  // Replaces the rows of the list; the field keeps its text.
  void SetItems(const std::vector<TComboItem>& items);
  // The rows as the list shows them: the text, then the description in brackets.
  std::vector<std::string> ItemCaptions() const;
  // Picks row `index` as a click in the opened list does (nothing when out of range).
  void PickItem(int index);

 protected:
  QComboBox* Combo() const;
};

class TLabeledComboBox : public TComboBox {
 public:
  explicit TLabeledComboBox(TWinControl* parent);
  void SetLabel(std::string_view caption, int labelWidth);
  std::string LabelCaption() const;
  void SetEnabled(bool enabled) override;
  void SetFont(const TFont& font) override;
  QLabel* LabelWidget() const { return label_; }

 protected:
  void BoundsChanged() override;

 private:
  QLabel* label_;
  std::string labelText_;
  int labelWidth_ = 0;
};

}  // namespace forms
