/*
 * Joins a Qt top-level widget to a form's handlers and keeps outer size and position right while
 * the window's frame changes. FormWidget passes its events to TForm, which compares the current
 * frame margins with those last seen. A change runs in a fixed order: position, OnFrameChanged,
 * minimum size, OnResize. The size and frame handlers stay silent until DoCreate has run OnCreate.
 * ShowModal runs a nested event loop that SetModalResult ends.
 */
#include "platform/forms/form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "platform/forms/application.h"
#include "platform/forms/qt_support.h"
#include "platform/forms/std_controls.h"

namespace forms {

namespace {

std::vector<TForm*>& LiveForms() {
  static std::vector<TForm*> forms;
  return forms;
}

}  // namespace

void RecheckFrames() {
  for (TForm* form : LiveForms()) form->CheckFrame();
}

// The top-level widget of a form: hands keys, resizes, moves and closes to the TForm, and
// watches its window for the first exposure, when the window manager's frame is known.
class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm& form) : form_(form) {}

  // Needs the native window, so it does nothing before winId() has created one.
  void WatchWindow() {
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An expose event also arrives when a window gets covered or hidden, hence the isExposed()
    // test.
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
      form_.WindowExposed();
    }
    return QWidget::eventFilter(watched, event);
  }
  bool event(QEvent* event) override {
    // Qt handles the event first, so CheckFrame reads the state after it.
    const bool result = QWidget::event(event);
    // A window manager reports its frame with a move of the framed window.
    if (event->type() == QEvent::Move || event->type() == QEvent::Show ||
        event->type() == QEvent::WindowStateChange) {
      form_.CheckFrame();
    }
    return result;
  }
  void keyPressEvent(QKeyEvent* event) override {
    // The keypad modifier is left out of the mask, so Enter on the keypad still counts as
    // unmodified.
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                 Qt::AltModifier | Qt::MetaModifier);
    bool handled = false;
    form_.KeyPressed(event->key(), modifiers == Qt::NoModifier, handled);
    if (handled) {
      event->accept();
    } else {
      QWidget::keyPressEvent(event);
    }
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    form_.Resized(event->oldSize().width(), event->oldSize().height());
  }
  void closeEvent(QCloseEvent* event) override {
    if (form_.CloseRequested()) {
      event->accept();
    } else {
      event->ignore();
    }
  }

 private:
  TForm& form_;
};

TForm::TForm() : TWinControl(nullptr, new FormWidget(*this)) {
  form_ = static_cast<FormWidget*>(Widget());
  form_->winId();  // the window and its handle exist from construction on, as designed
  form_->WatchWindow();
  // The starting point for CheckFrame, which acts only on a difference from it.
  const QMargins frame = FrameMargins();
  frame_ = {frame.left(), frame.top(), frame.right(), frame.bottom()};
  LiveForms().push_back(this);
}

TForm::~TForm() {
  // Off the list before the widget goes, so RecheckFrames cannot reach a form without one.
  LiveForms().erase(std::remove(LiveForms().begin(), LiveForms().end(), this), LiveForms().end());
  if (modalLoop_) modalLoop_->quit();
  delete form_;
}

std::string TForm::Caption() const { return caption_; }
void TForm::SetCaption(std::string_view caption) {
  caption_ = caption;
  form_->setWindowTitle(ShownQt(caption));
}

// An override wins over the window system. Without a native window the margins are zero, and outer
// and client sizes are the same.
QMargins TForm::FrameMargins() const {
  if (const auto margins = FrameMarginsOverride()) return *margins;
  const QWindow* window = form_->windowHandle();
  return window ? window->frameMargins() : QMargins();
}

int TForm::FrameWidth() const { return FrameMargins().left() + FrameMargins().right(); }
int TForm::FrameHeight() const { return FrameMargins().top() + FrameMargins().bottom(); }

// A measuring value of zero or more stands in for the real size while CheckFrame runs
// OnFrameChanged.
int TForm::ClientWidth() const { return measuringWidth_ >= 0 ? measuringWidth_ : form_->width(); }
int TForm::ClientHeight() const {
  return measuringHeight_ >= 0 ? measuringHeight_ : form_->height();
}
int TForm::Width() const { return ClientWidth() + FrameWidth(); }
int TForm::Height() const { return ClientHeight() + FrameHeight(); }

// With a frame of 4 left, 4 right, 30 top and 4 bottom, an outer 800 x 600 gives a client area of
// 792 x 566.
void TForm::SetOuterSize(int width, int height) {
  form_->resize(width - FrameWidth(), height - FrameHeight());
}

void TForm::SetClientSize(int width, int height) { form_->resize(width, height); }

void TForm::SetPosition(int left, int top) {
  left_ = left, top_ = top;
  // Before the first exposure the frame may still change, so CheckFrame repeats the placement from
  // left_ and top_. With margins of 4 and 30, position 100, 50 puts the client area at 104, 80.
  placeWithFrame_ = !exposed_;
  // The client area's own position, so that no window system has to guess at the frame.
  const QMargins frame = FrameMargins();
  form_->setGeometry(left + frame.left(), top + frame.top(), form_->width(), form_->height());
}

int TForm::OuterLeft() const { return form_->geometry().x() - FrameMargins().left(); }

int TForm::OuterTop() const { return form_->geometry().y() - FrameMargins().top(); }

void TForm::SetMinimumSize(int width, int height) {
  minWidth_ = width;
  minHeight_ = height;
  if (exposed_) ApplyMinimumSize();
}

void TForm::ApplyMinimumSize() {
  if (minWidth_ == 0 && minHeight_ == 0) return;
  // A frame larger than the wanted minimum would give a negative size, which Qt does not accept.
  form_->setMinimumSize(std::max(minWidth_ - FrameWidth(), 0),
                        std::max(minHeight_ - FrameHeight(), 0));
}

void TForm::WindowExposed() {
  if (exposed_) return;
  // Set before CheckFrame, which applies the minimum size only to an exposed form. placeWithFrame_
  // is cleared after it, because CheckFrame still needs it to correct the position.
  exposed_ = true;
  CheckFrame();
  // CheckFrame returns early when the frame is unchanged, so the minimum is applied here as well.
  ApplyMinimumSize();
  placeWithFrame_ = false;  // the frame is what it is now; later, the user places the window
}

void TForm::CheckFrame(int oldWidth, int oldHeight) {
  const QMargins frame = FrameMargins();
  const std::array<int, 4> now{frame.left(), frame.top(), frame.right(), frame.bottom()};
  if (now == frame_) return;
  // Stored before anything below can resize the window: a nested Resized then finds the frame
  // unchanged and does not start this again.
  frame_ = now;
  if (placeWithFrame_) SetPosition(left_, top_);
  if (created_ && OnFrameChanged) {
    // With an old client width of 640 and side margins of 8 in all, Width() gives 648 in the
    // handler. The default of -1 leaves the real size in force.
    measuringWidth_ = oldWidth;
    measuringHeight_ = oldHeight;
    Application->Dispatch([this] { OnFrameChanged(this); });
    measuringWidth_ = measuringHeight_ = -1;
  }
  // Only now: a minimum that enlarges the window resizes it at once.
  if (exposed_) ApplyMinimumSize();
  if (created_ && OnResize) Application->Dispatch([this] { OnResize(this); });
}

void TForm::SetBorderStyle(TBorderStyle style) {
  if (style == bsDialog) {
    form_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    // Fixes the size the form has at this moment, so the client size has to be set before the
    // style.
    form_->setFixedSize(form_->size());
  } else {
    form_->setWindowFlags(Qt::Window);
  }
}

void TForm::SetFont(const TFont& font) { ApplyFont(form_, font); }

namespace {

// Searches depth first, each control before its own children; a widget that no control reports as
// its own gives nullptr.
TControl* ControlOf(const TWinControl& container, const QWidget* widget) {
  for (const auto& control : container.Controls()) {
    if (control->Widget() == widget) return control.get();
    if (auto* inner = dynamic_cast<TWinControl*>(control.get())) {
      if (TControl* found = ControlOf(*inner, widget)) return found;
    }
  }
  return nullptr;
}

}  // namespace

TControl* TForm::ActiveControl() const { return ControlOf(*this, form_->focusWidget()); }

void TForm::SetActiveControl(TControl* control) {
  if (control) control->SetFocus();
}

void TForm::Show() {
  form_->show();
  form_->raise();
  form_->activateWindow();
}

void TForm::Close() { form_->close(); }

bool TForm::Showing() const { return form_->isVisible(); }

TModalResult TForm::ShowModal() {
  modalResult_ = mrNone;
  modal_ = true;
  form_->setWindowModality(Qt::ApplicationModal);
  Show();
  QEventLoop loop;
  modalLoop_ = &loop;
  // A handler run by Show() may already have set a result, when there was no loop to quit;
  // entering the loop then would wait for a second one.
  if (modalResult_ == mrNone) loop.exec();
  modalLoop_ = nullptr;
  modal_ = false;
  form_->hide();
  form_->setWindowModality(Qt::NonModal);
  return modalResult_ == mrNone ? mrCancel : modalResult_;
}

void TForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  // mrNone only resets the result and leaves a running loop alone.
  if (result != mrNone && modalLoop_) modalLoop_->quit();
}

void TForm::DoCreate() {
  if (created_) return;
  if (OnCreate) Application->Dispatch([this] { OnCreate(this); });
  // Set after OnCreate, so that sizes changed in that handler do not reach OnResize. The tab order
  // follows, once the handler has had its chance to add controls.
  created_ = true;
  ApplyTabOrder();
}

void TForm::KeyPressed(int key, bool plainModifiers, bool& handled) {
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plainModifiers) {
    handled = true;  // Enter with no usable default button does nothing
    if (defaultButton_ && defaultButton_->Enabled() && defaultButton_->Visible()) {
      defaultButton_->Click();
    }
  } else if (key == Qt::Key_Escape) {
    handled = true;
    if (cancelButton_ && cancelButton_->Enabled()) {
      // An enabled cancel button comes before the modal default, so its own handler decides what
      // Esc does.
      cancelButton_->Click();
    } else if (modal_) {
      SetModalResult(mrCancel);
    }
  }
}

void TForm::Resized(int oldWidth, int oldHeight) {
  // The children are laid out first, so OnResize finds them in their new places.
  ResizeChildren();
  // A frame that changed together with the size is taken against the size the window had.
  const bool known = oldWidth >= 0 && oldHeight >= 0;
  const QMargins frame = FrameMargins();
  if (std::array<int, 4>{frame.left(), frame.top(), frame.right(), frame.bottom()} != frame_) {
    CheckFrame(known ? oldWidth : -1, known ? oldHeight : -1);
    return;  // CheckFrame ran OnResize
  }
  if (created_ && OnResize) Application->Dispatch([this] { OnResize(this); });
}

// A modal form closes without asking OnClose, and a result already set is kept. Otherwise OnClose
// may change the preset action, and caNone keeps the window open; closing the main form ends the
// application.
bool TForm::CloseRequested() {
  if (modal_) {
    if (modalResult_ == mrNone) SetModalResult(mrCancel);
    return true;
  }
  TCloseAction action = Application->MainForm() == this ? caFree : caHide;
  if (OnClose) Application->Dispatch([&] { OnClose(this, action); });
  if (action == caNone) return false;
  if (Application->MainForm() == this) Application->Terminate();
  return true;
}

}  // namespace forms
