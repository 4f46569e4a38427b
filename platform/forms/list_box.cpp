/*
 * Keeps a list of byte-string rows and mirrors them, converted for display, in a Qt list widget.
 * Qt signals a row change whether the user or the code made it, so the setters raise a flag that
 * keeps their own changes from reaching OnClick.
 */
#include "platform/forms/list_box.h"

#include <QListWidget>

#include "platform/forms/application.h"
#include "platform/forms/qt_support.h"
#include "platform/rtl/shown_text.h"

namespace forms {

TListBox::TListBox(TWinControl* parent)
    : TControl(parent, new QListWidget(parent->ClientWidget())) {
  auto* list = static_cast<QListWidget*>(Widget());
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  SetTabOrder(0);
  QObject::connect(list, &QListWidget::currentRowChanged, [this](int) {
    if (settingFromCode_ || !OnClick) return;
    Application->Dispatch([this] { OnClick(this); });
  });
}

void TListBox::SetItems(const std::vector<std::string>& items) {
  auto* list = static_cast<QListWidget*>(Widget());
  // Read before clear(), which loses the current row. If row 4 was chosen and three rows come in,
  // SetItemIndex finds 4 out of range and chooses none.
  const int chosen = ItemIndex();
  items_ = items;
  settingFromCode_ = true;
  list->clear();
  for (const std::string& item : items_) list->addItem(ToQt(rtl::ShowBytes(item).text));
  settingFromCode_ = false;
  SetItemIndex(chosen);
}

int TListBox::ItemIndex() const { return static_cast<QListWidget*>(Widget())->currentRow(); }

void TListBox::SetItemIndex(int index) {
  auto* list = static_cast<QListWidget*>(Widget());
  settingFromCode_ = true;
  list->setCurrentRow(index >= 0 && index < static_cast<int>(items_.size()) ? index : -1);
  settingFromCode_ = false;
}

}  // namespace forms
