// The main window as the engine's view: each call names the control that serves it.

#include "windows/Unit1.h"

#include <utility>

using namespace forms;

void TForm1::ShowCaption(std::string_view text) { SetCaption(text); }

void TForm1::ShowState(std::string_view text) { Label1->SetCaption(text); }

void TForm1::ShowAction(std::string_view text) { Label2->SetCaption(text); }

void TForm1::SetActionTip(std::string_view tip) { Label2->SetHint(tip); }

void TForm1::EnableFileHint(bool enabled) { Label5->SetEnabled(enabled); }

// Returns to the caption FormCreate saved, undoing whatever ShowCaption set.
void TForm1::ShowDesignedCaption() { SetCaption(SavedCaption.str()); }

void TForm1::EnableCommand(Command command, bool enabled) {
  switch (command) {
    case Command::Start: Button1->SetEnabled(enabled); break;
    case Command::Stop: Button2->SetEnabled(enabled); break;
    case Command::Send: Button3->SetEnabled(enabled); break;
    case Command::SettingsDialog: Button4->SetEnabled(enabled); break;
  }
}

PaneLines& TForm1::PaneOf(Pane pane) {
  // The cast makes both branches the same base type, so the result refers to the member itself and
  // not to a temporary. Any value other than Received gives the sent pane.
  return pane == Pane::Received ? static_cast<PaneLines&>(receivedLines_) : sentLines_;
}

void TForm1::SetPollTimer(bool on) { Timer1->SetEnabled(on); }

void TForm1::PollNow() { Timer1->TickNow(); }

void TForm1::PollSoon() { Timer1->TickSoon(); }

// The result tells the engine whether the watch started; once it runs, readable data arrives
// through PortWatch1Readable.
bool TForm1::WatchPort(void* handle) { return PortWatch1->Start(handle); }

void TForm1::StopWatchingPort() { PortWatch1->Stop(); }

void TForm1::SetReconnectTimer(bool on) { Timer2->SetEnabled(on); }

void TForm1::SetScriptTimer(bool on) {
  // Null until the constructor has made the watch and again once the destructor has dropped it; a
  // call at those times does nothing.
  if (scriptWatch_) scriptWatch_->SetTimer(on);
}

std::string TForm1::EditText() const { return Edit1->Text(); }

void TForm1::SetEditText(std::string_view text) { Edit1->SetText(text); }

void TForm1::FocusEdit() { Edit1->SetFocus(); }

bool TForm1::ChooseFileToSend(std::string& path) {
  // On cancel, path keeps its old value.
  if (!OpenDialog1->Execute()) return false;
  path = OpenDialog1->FileName;
  return true;
}

bool TForm1::ChooseFilesToSend(std::vector<std::string>& paths, bool several) {
  // The dialog object is shared with ChooseFileToSend, so its options are put back after use,
  // chosen or not. Otherwise one multiple choice would leave later single choices accepting
  // several files.
  const unsigned options = OpenDialog1->Options;
  if (several) OpenDialog1->Options |= ofAllowMultiSelect;
  const bool chosen = OpenDialog1->Execute();
  OpenDialog1->Options = options;
  if (chosen) paths = OpenDialog1->Files;
  return chosen;
}

void TForm1::ShowMessage(std::string_view text) { Application->MessageBox(std::string(text)); }

// At the event loop's next turn: the engine's call ends before the watch calls it back.
void TForm1::FollowLines() {
  // No timer is set before SetWatchTimers runs or after the destructor clears it, and the request
  // is then dropped.
  if (lineTimer_) lineTimer_->TickSoon();
}

void TForm1::Post(std::function<void()> task) { Application->Post(std::move(task)); }
