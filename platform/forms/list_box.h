#pragma once
// TListBox: a list of text rows, one of which may be chosen. Rows are byte strings shown as
// shown_text.h says.

#include <string>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/types.h"

namespace forms {

class TListBox : public TControl {
 public:
  explicit TListBox(TWinControl* parent);
  // Replaces the rows; the chosen row stays chosen by its index while there is one there.
  void SetItems(const std::vector<std::string>& items);
  const std::vector<std::string>& Items() const { return items_; }
  // The chosen row, or -1 for none.
  int ItemIndex() const;
  // Chooses row `index` (-1 or out of range: none), without running OnClick.
  void SetItemIndex(int index);
  // The user chose another row.
  TNotifyEvent OnClick;

 private:
  std::vector<std::string> items_;
  bool settingFromCode_ = false;
};

}  // namespace forms
