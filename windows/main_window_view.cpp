/*
 * Translates the engine's view and scheduler calls into calls on the main window's controls.
 * Control pointers are mostly read from c_ at the time of the call, so a control has to exist only
 * when the engine first uses it. Two watch timers are kept apart, because they are handed over
 * separately through SetWatchTimers.
 */
#include "windows/main_window_view.h"

#include <utility>

#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/memo.h"
#include "platform/forms/open_dialog.h"
#include "platform/forms/port_watch.h"
#include "platform/forms/std_controls.h"
#include "platform/forms/timer.h"

using namespace forms;

rtl::ShortString<255> SavedCaption{};

// Until this is called both pointers are null, and SetScriptTimer and FollowLines do nothing.
void TMainWindowView::SetWatchTimers(TTimer* lines, TTimer* scripts) {
  lineTimer_ = lines;
  scriptTimer_ = scripts;
}

void TMainWindowView::ShowCaption(std::string_view text) { c_.Window->SetCaption(text); }

void TMainWindowView::ShowState(std::string_view text) { c_.Label1->SetCaption(text); }

void TMainWindowView::ShowAction(std::string_view text) { c_.Label2->SetCaption(text); }

void TMainWindowView::SetActionTip(std::string_view tip) { c_.Label2->SetHint(tip); }

void TMainWindowView::EnableFileHint(bool enabled) { c_.Label5->SetEnabled(enabled); }

// Shows an empty caption if SavedCaption has not been filled yet.
void TMainWindowView::ShowDesignedCaption() { c_.Window->SetCaption(SavedCaption.str()); }

void TMainWindowView::EnableCommand(Command command, bool enabled) {
  // There is no default case, so a new Command has no effect here until it gets one.
  switch (command) {
    case Command::Start: c_.Button1->SetEnabled(enabled); break;
    case Command::Stop: c_.Button2->SetEnabled(enabled); break;
    case Command::Send: c_.Button3->SetEnabled(enabled); break;
    case Command::SettingsDialog: c_.Button4->SetEnabled(enabled); break;
  }
}

PaneLines& TMainWindowView::PaneOf(Pane pane) {
  // Any value other than Received selects the sent pane.
  return pane == Pane::Received ? static_cast<PaneLines&>(receivedLines_) : sentLines_;
}

std::string TMainWindowView::EditText() const { return c_.Edit1->Text(); }

void TMainWindowView::SetEditText(std::string_view text) { c_.Edit1->SetText(text); }

void TMainWindowView::FocusEdit() { c_.Edit1->SetFocus(); }

bool TMainWindowView::ChooseFileToSend(std::string& path) {
  // On cancel the caller's path keeps its old value.
  if (!c_.OpenDialog1->Execute()) return false;
  path = c_.OpenDialog1->FileName;
  return true;
}

bool TMainWindowView::ChooseFilesToSend(std::vector<std::string>& paths, bool several) {
  TOpenDialog& dialog = *c_.OpenDialog1;
  // The dialog is shared with ChooseFileToSend, which reads a single FileName, so multiple
  // selection is added for this call only and the saved options are put back before returning,
  // chosen or not.
  const unsigned options = dialog.Options;
  if (several) dialog.Options |= ofAllowMultiSelect;
  const bool chosen = dialog.Execute();
  dialog.Options = options;
  // Files replaces the caller's list rather than adding to it; after a cancel the list is
  // unchanged.
  if (chosen) paths = dialog.Files;
  return chosen;
}

void TMainWindowView::ShowMessage(std::string_view text) {
  Application->MessageBox(std::string(text));
}

void TMainWindowView::SetPollTimer(bool on) { c_.Timer1->SetEnabled(on); }

void TMainWindowView::PollNow() { c_.Timer1->TickNow(); }

void TMainWindowView::PollSoon() { c_.Timer1->TickSoon(); }

bool TMainWindowView::WatchPort(void* handle) { return c_.PortWatch1->Start(handle); }

void TMainWindowView::StopWatchingPort() { c_.PortWatch1->Stop(); }

void TMainWindowView::SetReconnectTimer(bool on) { c_.Timer2->SetEnabled(on); }

void TMainWindowView::SetScriptTimer(bool on) {
  if (scriptTimer_) scriptTimer_->SetEnabled(on);
}

// At the event loop's next turn: the engine's call ends before the watch calls it back.
void TMainWindowView::FollowLines() {
  if (lineTimer_) lineTimer_->TickSoon();
}

void TMainWindowView::Post(std::function<void()> task) { Application->Post(std::move(task)); }
