#pragma once
// TForm: a top-level window with a client area of controls placed by pixel.

#include <array>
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
  // Client size as the handlers see it (during OnFrameChanged: the size the window had).
  int ClientWidth() const;
  int ClientHeight() const;
  void SetOuterSize(int width, int height);
  void SetClientSize(int width, int height);
  // Outer position on the screen: where the frame's top left corner goes. A frame that becomes
  // known only once the window is shown moves the client area to keep it there.
  void SetPosition(int left, int top);
  // Where the frame's top left corner is on the screen now.
  int OuterLeft() const;
  int OuterTop() const;
  // Smallest outer size the user can give the window. It binds from the moment the window is on
  // screen, when its frame is known; the client size set before then stands as it is.
  void SetMinimumSize(int width, int height);
  void SetBorderStyle(TBorderStyle style);
  void SetFont(const TFont& font) override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnResize;
  TCloseEvent OnClose;
  // The frame the window system draws changed size. A window manager frames a window only once
  // it is shown, so this runs at least then (after OnCreate only), while Width() and Height()
  // still give the client size the window had before; OnResize follows.
  TNotifyEvent OnFrameChanged;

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
  friend void RecheckFrames();
  void KeyPressed(int key, bool plainModifiers, bool& handled);
  // The client area changed size; `oldWidth` and `oldHeight` are what it was (negative: unknown).
  void Resized(int oldWidth, int oldHeight);
  bool CloseRequested();
  // Looks at the frame again; when it changed, applies the minimum size anew and tells
  // OnFrameChanged (measuring against the client size `oldWidth` x `oldHeight` when given) and
  // OnResize.
  void CheckFrame(int oldWidth = -1, int oldHeight = -1);
  void WindowExposed();
  void ApplyMinimumSize();
  QMargins FrameMargins() const;
  int FrameWidth() const;
  int FrameHeight() const;

  FormWidget* form_;
  std::string caption_;
  std::array<int, 4> frame_{};  // left, top, right, bottom, as last seen
  bool exposed_ = false;        // the window has been on screen
  int minWidth_ = 0, minHeight_ = 0;
  int left_ = 0, top_ = 0;
  bool placeWithFrame_ = false;                     // SetPosition waits for the first known frame
  int measuringWidth_ = -1, measuringHeight_ = -1;  // client size Width() and Height() report
  bool created_ = false;
  bool modal_ = false;
  TModalResult modalResult_ = mrNone;
  QEventLoop* modalLoop_ = nullptr;
  TButton* defaultButton_ = nullptr;
  TButton* cancelButton_ = nullptr;
};

}  // namespace forms
