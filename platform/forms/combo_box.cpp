#include "platform/forms/combo_box.h"

#include <QComboBox>
#include <QPixmap>

#include "platform/forms/application.h"
#include "platform/forms/qt_support.h"

namespace forms {

TComboBox::TComboBox(TWinControl* parent)
    : TControl(parent, new QComboBox(parent->ClientWidget())) {
  auto* box = static_cast<QComboBox*>(Widget());
  box->setEditable(false);
  SetTabOrder(0);
  QObject::connect(box, &QComboBox::currentIndexChanged, [this](int) {
    if (settingFromCode_ || !OnChange) return;
    Application->Dispatch([this] { OnChange(this); });
  });
}

void TComboBox::SetItems(const std::vector<TComboItem>& items) {
  auto* box = static_cast<QComboBox*>(Widget());
  items_ = items;
  settingFromCode_ = true;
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
  settingFromCode_ = false;
  SetItemIndex(0);
}

int TComboBox::ItemIndex() const { return static_cast<QComboBox*>(Widget())->currentIndex(); }

void TComboBox::SetItemIndex(int index) {
  auto* box = static_cast<QComboBox*>(Widget());
  settingFromCode_ = true;
  box->setCurrentIndex(index >= 0 && index < Count() ? index : (Count() > 0 ? 0 : -1));
  settingFromCode_ = false;
}

void TComboBox::Choose(int index) {
  if (index < 0 || index >= Count()) return;
  static_cast<QComboBox*>(Widget())->setCurrentIndex(index);
}

}  // namespace forms
