/*
 * Keeps the rows twice, in items_ and in the Qt box, and replaces both in SetItems so that an
 * index means the same row in either. The chosen row is held by Qt alone.
 */
#include "platform/forms/combo_box.h"

#include <QComboBox>
#include <QPixmap>

#include "platform/forms/qt_support.h"

namespace forms {

TComboBox::TComboBox(TWinControl* parent)
    : TControl(parent, new QComboBox(parent->ClientWidget())) {
  auto* box = static_cast<QComboBox*>(Widget());
  box->setEditable(false);
  // With the default of -1, ApplyTabOrder would leave the box out of the focus chain.
  SetTabOrder(0);
}

void TComboBox::SetItems(const std::vector<TComboItem>& items) {
  auto* box = static_cast<QComboBox*>(Widget());
  items_ = items;
  box->clear();
  for (const TComboItem& item : items_) {
    if (!item.swatch) {
      box->addItem(ToQt(item.text));
      continue;
    }
    QPixmap swatch(box->iconSize());
    swatch.fill(QColor(item.swatch->red, item.swatch->green, item.swatch->blue));
    box->addItem(QIcon(swatch), ToQt(item.text));
  }
  SetItemIndex(0);
}

int TComboBox::ItemIndex() const { return static_cast<QComboBox*>(Widget())->currentIndex(); }

void TComboBox::SetItemIndex(int index) {
  // With three rows, 5 chooses row 0; with none, -1.
  static_cast<QComboBox*>(Widget())->setCurrentIndex(
      index >= 0 && index < Count() ? index : (Count() > 0 ? 0 : -1));
}

}  // namespace forms
