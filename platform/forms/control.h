#pragma once
// TControl: a control placed at absolute pixel positions inside its parent's client area.
// TWinControl: a control that holds others (forms, group boxes) and owns them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/types.h"

class QWidget;

namespace forms {

class TWinControl;

class TControl : public TObject {
 public:
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  // Moves and sizes the control; the anchors measure their distances from here.
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);

  bool Enabled() const;
  virtual void SetEnabled(bool enabled);
  bool Visible() const;

  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);

  // Position in the parent's tab order; -1 (the default) for controls that take no focus.
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);

  virtual void SetFont(const TFont& font);
  // The tip shown while the pointer rests on the control; empty: none.
  std::string Hint() const;
  void SetHint(std::string_view hint);
  bool Focused() const;
  void SetFocus();
  // What assistive technology (a screen reader) calls the control and says of it. The name is
  // the control's caption (an edit's: its label's) unless one is set (a label's caption, which
  // is what it tells, stays its name while it has one); the description is the control's tip,
  // or while it has none the description set here.
  std::string AccessibleName() const;
  std::string AccessibleDescription() const;
  virtual void SetAccessibleName(std::string_view name);
  void SetAccessibleDescription(std::string_view description);

  TWinControl* Parent() const { return parent_; }
  // The Qt widget behind the control, for the library itself and for tests.
  QWidget* Widget() const { return widget_; }

  // Called by the parent when its client area changed size.
  void ParentResized(int parentWidth, int parentHeight);

 protected:
  // Registers the control with `parent`, which owns it from then on.
  TControl(TWinControl* parent, QWidget* widget);
  virtual void BoundsChanged() {}
  // Brings the widget up to date before its place or size is read or set: a label's text may
  // wait for its window's next drawing.
  virtual void SettleLook() const {}

 private:
  void RememberAnchorDistances();

  TWinControl* parent_;
  QWidget* widget_;  // owned by the Qt parent widget
  TAnchors anchors_ = kDefaultAnchors;
  int tabOrder_ = -1;
  std::string description_;  // said while the control has no tip
  // Distances to the right and bottom edges of the parent, as last placed.
  int rightGap_ = 0;
  int bottomGap_ = 0;
};

class TWinControl : public TControl {
 public:
  // The widget that holds the children (the client area).
  virtual QWidget* ClientWidget() const { return Widget(); }
  int ClientWidth() const;
  int ClientHeight() const;

  // Orders the focus chain of the children (and theirs) by TabOrder.
  void ApplyTabOrder();
  const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }

 protected:
  using TControl::TControl;
  void ResizeChildren();

 private:
  friend class TControl;
  void Adopt(TControl* child);
  std::vector<std::unique_ptr<TControl>> controls_;
};

}  // namespace forms
