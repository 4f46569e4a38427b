#include "platform/forms/std_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "platform/forms/application.h"
#include "platform/forms/font_coverage.h"
#include "platform/forms/form.h"
#include "platform/forms/qt_support.h"

namespace forms {
namespace {

constexpr int kLabelHeight = 13;

// The arrow a combo box shows, drawn by the widget's own style.
QIcon DropDownArrow(QWidget* widget) {
  QPixmap arrow(12, 12);
  arrow.fill(Qt::transparent);
  QPainter painter(&arrow);
  QStyleOption option;
  option.initFrom(widget);
  option.rect = arrow.rect();
  widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, widget);
  return QIcon(arrow);
}

// Icons beside an edit's text (a drop-down's arrow) at half the usual size: in an edit a few
// characters wide the arrow would otherwise cover half of them.
class NarrowSideIcons : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric == PM_LineEditIconSize) return std::max(size / 2, 8);
    if (metric == PM_LineEditIconMargin) return std::min(size, 2);
    return size;
  }
};

TForm* ParentForm(TControl* control) {
  for (TWinControl* parent = control->Parent(); parent; parent = parent->Parent()) {
    if (auto* form = dynamic_cast<TForm*>(parent)) return form;
  }
  return nullptr;
}

}  // namespace

// ---- TButton -----------------------------------------------------------------------------

TButton::TButton(TWinControl* parent) : TControl(parent, new QPushButton(parent->ClientWidget())) {
  auto* button = static_cast<QPushButton*>(Widget());
  button->setAutoDefault(true);  // Enter on a focused button presses that button
  SetTabOrder(0);
  QObject::connect(button, &QPushButton::clicked, [this] {
    if (TForm* form = ParentForm(this); form && ModalResult != mrNone) {
      form->SetModalResult(ModalResult);
    }
    if (OnClick) Application->Dispatch([this] { OnClick(this); });
  });
}

std::string TButton::Caption() const { return caption_; }

void TButton::SetCaption(std::string_view caption) {
  caption_ = caption;
  static_cast<QPushButton*>(Widget())->setText(ShownQt(caption));
}

void TButton::Click() {
  if (Enabled()) static_cast<QPushButton*>(Widget())->click();
}

// ---- TLabel ------------------------------------------------------------------------------

TLabel::TLabel(TWinControl* parent) : TControl(parent, new QLabel(parent->ClientWidget())) {
  static_cast<QLabel*>(Widget())->setFocusPolicy(Qt::NoFocus);
}

TLabel::~TLabel() = default;

std::string TLabel::Caption() const { return caption_; }

namespace {

// Runs `settle` before the window it watches draws.
class BeforeDrawing : public QObject {
 public:
  explicit BeforeDrawing(std::function<void()> settle) : settle_(std::move(settle)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) settle_();
    return false;
  }

 private:
  std::function<void()> settle_;
};

}  // namespace

void TLabel::SetCaption(std::string_view caption) {
  caption_ = caption;
  QWidget* label = Widget();
  if (!label->isVisible()) {
    captionWaits_ = true;
    SettleLook();
    return;
  }
  // A shown label can be told a new caption per received byte (the byte count): measuring each
  // one cost more than the rest of the byte's work. Only a drawing shows it, so the text and size
  // follow before the window's next drawing, or at the next look at the messages.
  if (captionWaits_) return;
  captionWaits_ = true;
  if (!drawWatch_) drawWatch_ = std::make_unique<BeforeDrawing>([this] { SettleLook(); });
  if (watchedWindow_ != label->window()) {
    watchedWindow_ = label->window();
    watchedWindow_->installEventFilter(drawWatch_.get());
  }
  QMetaObject::invokeMethod(
      drawWatch_.get(), [this] { SettleLook(); }, Qt::QueuedConnection);
}

void TLabel::SettleLook() const {
  if (!captionWaits_) return;
  captionWaits_ = false;
  static_cast<QLabel*>(Widget())->setText(WithUndrawnMarked(ShownQt(caption_)));
  if (autoSize_) FitToText();
  NameWhenEmpty();
}

void TLabel::SetAccessibleName(std::string_view name) {
  emptyName_ = name;
  NameWhenEmpty();
}

void TLabel::NameWhenEmpty() const {
  if (emptyName_.empty()) return;
  const QString name =
      static_cast<QLabel*>(Widget())->text().isEmpty() ? ToQt(emptyName_) : QString();
  if (Widget()->accessibleName() != name) Widget()->setAccessibleName(name);
}

void TLabel::SetAutoSize(bool autoSize) {
  SettleLook();
  autoSize_ = autoSize;
  if (autoSize_) FitToText();
}

void TLabel::SetFont(const TFont& font) {
  SettleLook();
  TControl::SetFont(font);
  if (autoSize_) FitToText();
}

void TLabel::FitToText() const {
  auto* label = static_cast<QLabel*>(Widget());
  const QFontMetrics metrics(label->font());
  const int width = metrics.horizontalAdvance(label->text());
  label->resize(width, std::max(metrics.height(), kLabelHeight));
}

// ---- TEdit -------------------------------------------------------------------------------

namespace {

// Hands Up and Down to the edit's OnKeyDown before the line edit sees them.
class EditKeys : public QObject {
 public:
  explicit EditKeys(TEdit* edit) : QObject(edit->Widget()), edit_(edit) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !edit_->OnKeyDown) {
      return QObject::eventFilter(watched, event);
    }
    const auto* press = static_cast<QKeyEvent*>(event);
    if (press->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
      return false;
    }
    TKey key = press->key() == Qt::Key_Up ? vkUp : press->key() == Qt::Key_Down ? vkDown : vkNone;
    if (key == vkNone) return false;
    Application->Dispatch([this, &key] { edit_->OnKeyDown(edit_, key); });
    return key == vkNone;
  }

 private:
  TEdit* edit_;
};

}  // namespace

TEdit::TEdit(TWinControl* parent) : TControl(parent, new QLineEdit(parent->ClientWidget())) {
  SetTabOrder(0);
  // Qt cuts an edit's text to 32767 characters by default, without a word; a line pasted for
  // sending must stay whole.
  static_cast<QLineEdit*>(Widget())->setMaxLength(std::numeric_limits<int>::max());
  Widget()->installEventFilter(new EditKeys(this));
}

std::string TEdit::Text() const {
  return rtl::EditedBytes(text_, shown_, FromQt(static_cast<QLineEdit*>(Widget())->text()));
}

void TEdit::SetText(std::string_view text) {
  text_ = text;
  shown_ = rtl::ShowBytes(text);
  auto* edit = static_cast<QLineEdit*>(Widget());
  edit->setText(ToQt(shown_.text));
  if (narrow_) edit->end(false);
}

void TEdit::SetNarrow() {
  if (narrow_) return;
  narrow_ = true;
  auto* edit = static_cast<QLineEdit*>(Widget());
  auto* style = new NarrowSideIcons;
  style->setParent(edit);  // the edit does not own the style it is given
  edit->setStyle(style);
  if (dropDown_) {  // its button took its size from the style it was added under
    edit->removeAction(dropDown_);
    edit->addAction(dropDown_, QLineEdit::TrailingPosition);
  }
  const auto showWhole = [edit](const QString& text) { edit->setToolTip(text); };
  QObject::connect(edit, &QLineEdit::textChanged, edit, showWhole);
  showWhole(edit->text());
  edit->end(false);
}

void TEdit::SetSuggestions(std::vector<TEditSuggestion> rows) {
  suggestions_ = std::move(rows);
  auto* edit = static_cast<QLineEdit*>(Widget());
  if (!dropDown_) {
    dropDown_ = new QAction(DropDownArrow(edit), QString(), edit);
    dropDown_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    dropDown_->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(dropDown_, &QAction::triggered, [this] { ShowSuggestions(); });
    edit->addAction(dropDown_, QLineEdit::TrailingPosition);
  }
  dropDown_->setVisible(!suggestions_.empty());
}

std::vector<std::string> TEdit::SuggestionCaptions() const {
  std::vector<std::string> captions;
  for (const TEditSuggestion& row : suggestions_) {
    captions.push_back(row.Description.empty() ? row.Text
                                               : row.Text + "  (" + row.Description + ")");
  }
  return captions;
}

void TEdit::PickSuggestion(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= suggestions_.size()) return;
  SetText(suggestions_[static_cast<std::size_t>(index)].Text);
}

// The list opens below the edit, as wide as its rows (the edit may be narrow); without a nested
// loop, so the dialog's own modal loop goes on.
void TEdit::ShowSuggestions() {
  if (suggestions_.empty()) return;
  auto* menu = new QMenu(Widget());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const std::vector<std::string> captions = SuggestionCaptions();
  for (std::size_t i = 0; i < captions.size(); ++i) {
    QAction* row = menu->addAction(ShownQt(captions[i]));
    QObject::connect(row, &QAction::triggered, [this, i] { PickSuggestion(static_cast<int>(i)); });
  }
  menu->popup(Widget()->mapToGlobal(QPoint(0, Widget()->height())));
}

// ---- TLabeledEdit ------------------------------------------------------------------------

TLabeledEdit::TLabeledEdit(TWinControl* parent)
    : TEdit(parent), label_(new QLabel(parent->ClientWidget())) {
  label_->setBuddy(Widget());
}

void TLabeledEdit::SetLabel(std::string_view caption, int labelWidth) {
  labelText_ = std::string(caption);
  labelWidth_ = labelWidth;
  BoundsChanged();
}

std::string TLabeledEdit::LabelCaption() const { return labelText_; }

void TLabeledEdit::SetEnabled(bool enabled) {
  TEdit::SetEnabled(enabled);
  label_->setEnabled(enabled);
}

void TLabeledEdit::SetFont(const TFont& font) {
  TEdit::SetFont(font);
  ApplyFont(label_, font);
  BoundsChanged();
}

void TLabeledEdit::BoundsChanged() {
  const int left = std::max(Left() - labelWidth_ - 3, 0);
  const int room = std::max(Left() - 1 - left, 0);  // up to the edit, one pixel clear of it
  const QString text = ShownQt(labelText_);
  QFont font = label_->font();
  font.setLetterSpacing(QFont::PercentageSpacing, 100);
  int textWidth = QFontMetrics(font).horizontalAdvance(text);
  // A text wider than the room has its letters set closer, as little as it takes to fit. (A
  // narrower stretch would make the font matcher leave a condensed face for a wider one.)
  for (int spacing = 99; textWidth > room && spacing >= 70; --spacing) {
    font.setLetterSpacing(QFont::PercentageSpacing, spacing);
    textWidth = QFontMetrics(font).horizontalAdvance(text);
  }
  label_->setFont(font);
  label_->setText(textWidth <= room ? text
                                    : QFontMetrics(font).elidedText(text, Qt::ElideRight, room));
  label_->setGeometry(left, Top() + (Height() - kLabelHeight) / 2,
                      std::min(std::max(labelWidth_, textWidth), room), kLabelHeight);
}

// ---- TGroupBox ---------------------------------------------------------------------------

TGroupBox::TGroupBox(TWinControl* parent)
    : TWinControl(parent, new QGroupBox(parent->ClientWidget())) {
  SetTabOrder(0);
  Widget()->setFocusPolicy(Qt::NoFocus);
}

void TGroupBox::SetCaption(std::string_view caption) {
  static_cast<QGroupBox*>(Widget())->setTitle(ShownQt(caption));
}

// ---- TCheckBox ---------------------------------------------------------------------------

TCheckBox::TCheckBox(TWinControl* parent)
    : TControl(parent, new QCheckBox(parent->ClientWidget())) {
  SetTabOrder(0);
  QObject::connect(static_cast<QCheckBox*>(Widget()), &QCheckBox::clicked, [this] {
    if (OnClick) Application->Dispatch([this] { OnClick(this); });
  });
}

std::string TCheckBox::Caption() const { return caption_; }

void TCheckBox::SetCaption(std::string_view caption) {
  caption_ = caption;
  static_cast<QCheckBox*>(Widget())->setText(ShownQt(caption));
}

bool TCheckBox::Checked() const { return static_cast<QCheckBox*>(Widget())->isChecked(); }

void TCheckBox::SetChecked(bool checked) {
  auto* box = static_cast<QCheckBox*>(Widget());
  if (box->isChecked() == checked) return;
  box->setChecked(checked);
  if (OnClick) OnClick(this);
}

void TCheckBox::Click() {
  if (Enabled()) static_cast<QCheckBox*>(Widget())->click();
}

}  // namespace forms
