#pragma once
// The standard controls: buttons, labels, edits, labeled edits, group boxes and check boxes.
// Texts are byte strings in the system's code page (UTF-8 here) and may hold any byte: they show
// as shown_text.h says, and read back exactly as they were set.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/types.h"
#include "platform/rtl/shown_text.h"

class QObject;

class QAction;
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

 private:
  std::string caption_;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TWinControl* parent);
  ~TLabel() override;
  std::string Caption() const;
  void SetCaption(std::string_view caption);
  // With AutoSize the label takes the width and height of its text.
  void SetAutoSize(bool autoSize);
  void SetFont(const TFont& font) override;
  // The name while the caption is empty.
  void SetAccessibleName(std::string_view name) override;

 protected:
  void SettleLook() const override;

 private:
  void FitToText() const;
  void NameWhenEmpty() const;
  std::string caption_;
  std::string emptyName_;
  bool autoSize_ = true;
  mutable bool captionWaits_ = false;   // the widget shows an earlier caption still
  QWidget* watchedWindow_ = nullptr;    // whose drawings bring the caption up to date
  std::unique_ptr<QObject> drawWatch_;  // watches it; goes with the label
};

// A row of an edit's drop-down list.
struct TEditSuggestion {
  std::string Text;         // what a pick puts into the edit
  std::string Description;  // shown beside the text in the list only; may be empty
};

class TEdit : public TControl {
 public:
  explicit TEdit(TWinControl* parent);
  // The text as set, byte for byte, while the user left it as it was shown; after an edit, the
  // parts the user did not touch keep their bytes and what the user typed is UTF-8.
  std::string Text() const;
  void SetText(std::string_view text);
  // Up and Down pressed while the edit has the focus (without Shift, Ctrl or Alt).
  TKeyEvent OnKeyDown;

  // Makes the edit an editable drop-down: an arrow at its right end (or Alt+Down) opens the
  // rows, and picking one sets the text as SetText does. Typing is unchanged: no completion,
  // nothing added to the rows. No rows: no arrow. The text is left as it is.
  void SetSuggestions(std::vector<TEditSuggestion> rows);
  // The rows as the list shows them: the text, then the description in brackets.
  std::vector<std::string> SuggestionCaptions() const;
  // Picks row `index` as a click in the opened list does (nothing when out of range).
  void PickSuggestion(int index);
  // For an edit narrower than the texts it holds: its tip shows the whole text as it changes,
  // and a text set from code shows its end (where names such as ports differ). The arrow of a
  // drop-down then takes less of the edit's width.
  void SetNarrow();

 private:
  void ShowSuggestions();
  std::string text_;
  rtl::ShownText shown_;
  std::vector<TEditSuggestion> suggestions_;
  QAction* dropDown_ = nullptr;  // owned by the widget
  bool narrow_ = false;
};

// An edit with its label on its left: label left = edit left - designed label width - 3, centred
// vertically on the edit; disabling the edit greys the label too. The label keeps its designed
// left edge: a text wider than the designed width widens it to the right, up to the edit, and a
// text wider still has its letters set closer so that it fits whole (down to 70 %; beyond that
// it is cut short with an ellipsis).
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

 private:
  std::string caption_;
};

}  // namespace forms
