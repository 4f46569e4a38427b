#include "platform/forms/combo_box.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/forms/qt_support.h"

namespace forms {
namespace {

constexpr int kLabelHeight = 13;
constexpr int kDescriptionRole = Qt::UserRole + 1;

// Rows show "text  (description)" while the item's text, which a pick puts into the field, stays
// the text alone.
class ItemWithDescription : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QString description = index.data(kDescriptionRole).toString();
    if (!description.isEmpty()) option->text += "  (" + description + ")";
  }
};

QString Caption(const QComboBox* combo, int row) {
  const QString description = combo->itemData(row, kDescriptionRole).toString();
  const QString text = combo->itemText(row);
  return description.isEmpty() ? text : text + "  (" + description + ")";
}

}  // namespace

// ---- TComboBox ---------------------------------------------------------------------------

TComboBox::TComboBox(TWinControl* parent) : TControl(parent, new QComboBox(parent->ClientWidget())) {
  QComboBox* combo = Combo();
  combo->setEditable(true);
  combo->setCompleter(nullptr);  // a typed name stays exactly as typed
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setItemDelegate(new ItemWithDescription(combo));
  combo->lineEdit()->setText(QString());
  SetTabOrder(0);
}

QComboBox* TComboBox::Combo() const { return static_cast<QComboBox*>(Widget()); }

std::string TComboBox::Text() const { return FromQt(Combo()->lineEdit()->text()); }

void TComboBox::SetText(std::string_view text) { Combo()->lineEdit()->setText(ToQt(text)); }

void TComboBox::SetItems(const std::vector<TComboItem>& items) {
  QComboBox* combo = Combo();
  const QString text = combo->lineEdit()->text();
  combo->clear();
  for (const TComboItem& item : items) {
    combo->addItem(ToQt(item.Text));
    combo->setItemData(combo->count() - 1, ToQt(item.Description), kDescriptionRole);
  }
  combo->setCurrentIndex(-1);
  combo->lineEdit()->setText(text);
  // The field is narrow; the list opens as wide as its longest row.
  QAbstractItemView* view = combo->view();
  const QFontMetrics metrics(view->font());
  int width = 0;
  for (int row = 0; row < combo->count(); ++row) {
    width = std::max(width, metrics.horizontalAdvance(Caption(combo, row)));
  }
  view->setMinimumWidth(width + 2 * view->frameWidth() + 24);
}

std::vector<std::string> TComboBox::ItemCaptions() const {
  std::vector<std::string> captions;
  for (int row = 0; row < Combo()->count(); ++row) captions.push_back(FromQt(Caption(Combo(), row)));
  return captions;
}

void TComboBox::PickItem(int index) {
  QComboBox* combo = Combo();
  if (index < 0 || index >= combo->count()) return;
  combo->setCurrentIndex(index);
  combo->lineEdit()->setText(combo->itemText(index));  // also when the row was current already
}

// ---- TLabeledComboBox --------------------------------------------------------------------

TLabeledComboBox::TLabeledComboBox(TWinControl* parent)
    : TComboBox(parent), label_(new QLabel(parent->ClientWidget())) {
  label_->setBuddy(Widget());
}

void TLabeledComboBox::SetLabel(std::string_view caption, int labelWidth) {
  labelText_ = std::string(caption);
  labelWidth_ = labelWidth;
  BoundsChanged();
}

std::string TLabeledComboBox::LabelCaption() const { return labelText_; }

void TLabeledComboBox::SetEnabled(bool enabled) {
  TComboBox::SetEnabled(enabled);
  label_->setEnabled(enabled);
}

void TLabeledComboBox::SetFont(const TFont& font) {
  TComboBox::SetFont(font);
  ApplyFont(label_, font);
  BoundsChanged();
}

// The label's place follows the labeled edit's rule, so the two kinds line up in one dialog.
void TLabeledComboBox::BoundsChanged() {
  const QFontMetrics metrics(label_->font());
  const int room = std::max(Left() - 3, 0);
  const QString text = ToQt(labelText_);
  const int textWidth = metrics.horizontalAdvance(text);
  const int width = std::min(std::max(labelWidth_, textWidth), room);
  label_->setText(textWidth <= width ? text : metrics.elidedText(text, Qt::ElideRight, width));
  label_->setGeometry(Left() - width - 3, Top() + (Height() - kLabelHeight) / 2, width,
                      kLabelHeight);
}

}  // namespace forms
