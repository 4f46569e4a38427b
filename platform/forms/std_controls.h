#pragma once
// The standard controls: buttons, labels, edits, labeled edits, group boxes and check boxes.
// Texts are byte strings in the system's code page (UTF-8 here).

#include <string>
#include <string_view>

#include "platform/forms/control.h"
#include "platform/forms/types.h"

class QLabel;

namespace forms {

class TButton : public TControl {
 public:
  explicit TButton(TWinControl* parent);
  std::string Caption() const;
  void SetCaption(std::string_view caption);
  // Presses the button as a click does (nothing when disabled).
  void Click();
  TNotifyEvent OnClick;
  // The parent form's modal result is set to this on every click.
  TModalResult ModalResult = mrNone;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TWinControl* parent);
  std::string Caption() const;
  void SetCaption(std::string_view caption);
  // With AutoSize the label takes the width and height of its text.
  void SetAutoSize(bool autoSize);
  void SetFont(const TFont& font) override;

 private:
  void FitToText();
  bool autoSize_ = true;
};

class TEdit : public TControl {
 public:
  explicit TEdit(TWinControl* parent);
  std::string Text() const;
  void SetText(std::string_view text);
};

// An edit with its label on its left: label left = edit left - label width - 3, centred
// vertically on the edit; disabling the edit greys the label too. The label is as wide as its
// designed width or its text, whichever is wider; it never starts left of its parent, where
// a text too wide is cut short with an ellipsis.
class TLabeledEdit : public TEdit {
 public:
  explicit TLabeledEdit(TWinControl* parent);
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

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TWinControl* parent);
  void SetCaption(std::string_view caption);
};

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TWinControl* parent);
  std::string Caption() const;
  void SetCaption(std::string_view caption);
  bool Checked() const;
  // Changing the state from code runs OnClick, as a user's click does; no change, no click.
  // What OnClick raises then reaches the caller.
  void SetChecked(bool checked);
  // Toggles the box as a user's click does (nothing when disabled).
  void Click();
  TNotifyEvent OnClick;
};

}  // namespace forms
