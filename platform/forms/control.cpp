/*
 * Places Qt widgets at absolute positions and keeps their anchored edges at a fixed distance when
 * the parent changes size. Placing a control records its gaps to the parent's right and bottom
 * edges; ResizeChildren later hands the new client size to the children, which work out their
 * place from those gaps and pass the resize on to children of their own. Separately, ApplyTabOrder
 * flattens the tree of controls into one Qt focus chain.
 */
#include "platform/forms/control.h"

#include <QAccessible>
#include <QWidget>

#include <algorithm>

#include "platform/forms/qt_support.h"

namespace forms {

TControl::TControl(TWinControl* parent, QWidget* widget) : parent_(parent), widget_(widget) {
  // The parent keeps the pointer in a unique_ptr, so a control with a parent must come from new
  // and must not be deleted elsewhere.
  if (parent_) parent_->Adopt(this);
}

TControl::~TControl() = default;  // the widget belongs to the Qt widget tree

int TControl::Left() const {
  SettleLook();
  return widget_->x();
}
int TControl::Top() const {
  SettleLook();
  return widget_->y();
}
int TControl::Width() const {
  SettleLook();
  return widget_->width();
}
int TControl::Height() const {
  SettleLook();
  return widget_->height();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  SettleLook();
  widget_->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
  // Comes after the move, because the gaps are read back from the widget's actual place and size.
  RememberAnchorDistances();
  BoundsChanged();
}

void TControl::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void TControl::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void TControl::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void TControl::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

bool TControl::Enabled() const { return widget_->isEnabled(); }
void TControl::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }
bool TControl::Visible() const { return !widget_->isHidden(); }

void TControl::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  RememberAnchorDistances();
}

void TControl::SetTabOrder(int order) {
  tabOrder_ = order;
  if (order < 0) widget_->setFocusPolicy(Qt::NoFocus);
}

void TControl::SetFont(const TFont& font) { ApplyFont(widget_, font); }

std::string TControl::Hint() const { return FromQt(widget_->toolTip()); }

void TControl::SetHint(std::string_view hint) {
  widget_->setToolTip(ToQt(hint));
  // Qt says the tip when no description is set.
  widget_->setAccessibleDescription(hint.empty() ? ToQt(description_) : QString());
}

std::string TControl::AccessibleName() const {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget_);
  return accessible ? FromQt(accessible->text(QAccessible::Name)) : std::string();
}

std::string TControl::AccessibleDescription() const {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget_);
  return accessible ? FromQt(accessible->text(QAccessible::Description)) : std::string();
}

void TControl::SetAccessibleName(std::string_view name) { widget_->setAccessibleName(ToQt(name)); }

void TControl::SetAccessibleDescription(std::string_view description) {
  description_ = description;
  if (widget_->toolTip().isEmpty()) widget_->setAccessibleDescription(ToQt(description));
}

// Asks the window for its own focus widget, so this can be true while another window is active.
bool TControl::Focused() const { return widget_->window()->focusWidget() == widget_; }

void TControl::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

void TControl::RememberAnchorDistances() {
  if (!parent_) return;
  rightGap_ = parent_->ClientWidth() - (Left() + Width());
  bottomGap_ = parent_->ClientHeight() - (Top() + Height());
}

void TControl::ParentResized(int parentWidth, int parentHeight) {
  if (!(anchors_ & (akRight | akBottom))) return;
  int left = Left(), top = Top(), width = Width(), height = Height();
  // Example: left 10 and width 100 in a parent 400 wide give a right gap of 290. When the parent
  // grows to 500, a control also anchored left becomes 200 wide (500 - 290 - 10); otherwise it
  // keeps its width and moves to 110.
  if (anchors_ & akRight) {
    if (anchors_ & akLeft) {
      width = std::max(parentWidth - rightGap_ - left, 0);
    } else {
      left = parentWidth - rightGap_ - width;
    }
  }
  if (anchors_ & akBottom) {
    if (anchors_ & akTop) {
      height = std::max(parentHeight - bottomGap_ - top, 0);
    } else {
      top = parentHeight - bottomGap_ - height;
    }
  }
  // Bypasses SetBounds so that the gaps stay as last placed: a width cut to 0 in a narrow parent
  // comes back when the parent grows again.
  widget_->setGeometry(left, top, width, height);
  BoundsChanged();
  if (auto* container = dynamic_cast<TWinControl*>(this)) container->ResizeChildren();
}

int TWinControl::ClientWidth() const { return ClientWidget()->width(); }
int TWinControl::ClientHeight() const { return ClientWidget()->height(); }

void TWinControl::Adopt(TControl* child) { controls_.emplace_back(child); }

void TWinControl::ResizeChildren() {
  const int width = ClientWidth(), height = ClientHeight();
  for (const auto& child : controls_) child->ParentResized(width, height);
}

namespace {

void CollectTabOrder(const TWinControl& container, std::vector<QWidget*>& chain) {
  std::vector<TControl*> ordered;
  for (const auto& child : container.Controls()) {
    if (child->TabOrder() >= 0) ordered.push_back(child.get());
  }
  // Stable, so controls with equal tab orders keep the order in which the parent adopted them.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (TControl* control : ordered) {
    // A container is not a stop itself; its children take its place in the chain. One with a
    // negative order was dropped above, and its children with it.
    if (auto* inner = dynamic_cast<TWinControl*>(control)) {
      CollectTabOrder(*inner, chain);
    } else {
      chain.push_back(control->Widget());
    }
  }
}

}  // namespace

void TWinControl::ApplyTabOrder() {
  std::vector<QWidget*> chain;
  CollectTabOrder(*this, chain);
  // Each call puts the second widget right after the first, so the pairs must run from front to
  // back.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace forms
