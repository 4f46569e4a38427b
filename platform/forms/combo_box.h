#pragma once
// TComboBox: a drop-down list of fixed rows, one of which is chosen; each row may show a swatch
// of a colour before its text.

#include <optional>
#include <string>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/types.h"

namespace forms {

struct TComboItem {
  std::string text;
  std::optional<TColor> swatch;  // none: no swatch
};

class TComboBox : public TControl {
 public:
  explicit TComboBox(TWinControl* parent);
  // Replaces the rows; the first is chosen.
  void SetItems(const std::vector<TComboItem>& items);
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Item(int index) const {
    return items_.at(static_cast<std::size_t>(index)).text;
  }
  // The chosen row (-1 with no rows), and choosing one (out of range: the first).
  int ItemIndex() const;
  void SetItemIndex(int index);

 private:
  std::vector<TComboItem> items_;
};

}  // namespace forms
