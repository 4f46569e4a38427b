#pragma once
// TForm: a top-level window with a client area of controls placed by pixel.

#include <string>
#include <string_view>

#include "platform/forms/control.h"
#include "platform/forms/types.h"

class QEventLoop;
class QMargins;

namespace forms {

class TButton;
class FormWidget;

enum class TBorderStyle { bsSizeable, bsDialog };
using enum TBorderStyle;

class TForm : public TWinControl {
 public:
  TForm();
  ~TForm() override;

  std::string Caption() const;
  void SetCaption(std::string_view caption);

  // Outer size: the client area plus the frame the window system draws.
  int Width() const;
  int Height() const;
  void SetOuterSize(int width, int height);
  void SetClientSize(int width, int height);
  // Outer position on the screen.
  void SetPosition(int left, int top);
  // Smallest outer size the user can give the window.
  void SetMinimumSize(int width, int height);
  void SetBorderStyle(TBorderStyle style);
  void SetFont(const TFont& font) override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnResize;
  TCloseEvent OnClose;

  TControl* ActiveControl() const;
  void SetActiveControl(TControl* control);

  // Enter presses the default button unless the focus is on another button (which Enter then
  // presses) or on a control that takes Enter itself; Esc presses the cancel button.
  void SetDefaultButton(TButton* button) { defaultButton_ = button; }
  void SetCancelButton(TButton* button) { cancelButton_ = button; }

  void Show();
  void Close();
  bool Showing() const;
  // Shows the form modally and returns mrOk or mrCancel (Esc, the close box, a button whose
  // modal result is mrCancel).
  TModalResult ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result);

  // Runs OnCreate once; the application calls it at the end of construction. Resize
  // notifications reach OnResize only afterwards.
  void DoCreate();

 private:
  friend class FormWidget;
  void KeyPressed(int key, bool plainModifiers, bool& handled);
  void Resized();
  bool CloseRequested();
  QMargins FrameMargins() const;
  int FrameWidth() const;
  int FrameHeight() const;

  FormWidget* form_;
  bool created_ = false;
  bool modal_ = false;
  TModalResult modalResult_ = mrNone;
  QEventLoop* modalLoop_ = nullptr;
  TButton* defaultButton_ = nullptr;
  TButton* cancelButton_ = nullptr;
};

}  // namespace forms
