#pragma once
// The main window as the engine's two ports: what the window shows (main_view.h) and what
// schedules the engine (scheduler.h). Each call names the control that serves it; the events
// that the timers and the port watch raise go to the window, which forwards them to the engine.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/main_view.h"
#include "engine/scheduler.h"
#include "platform/rtl/short_string.h"
#include "windows/main_controls.h"
#include "windows/pane_lines.h"

// The caption as designed, saved at start-up; the stopped status restores it.
extern rtl::ShortString<255> SavedCaption;

class TMainWindowView final : public MainView, public EngineScheduler {
 public:
  // `controls` must outlive the view; they may still be null here and be made later.
  explicit TMainWindowView(TMainControls& controls) : c_(controls) {}

  // The timers of the line watch and the script watch, once they are made (null: none).
  void SetWatchTimers(forms::TTimer* lines, forms::TTimer* scripts);

  void ShowCaption(std::string_view text) override;
  void ShowState(std::string_view text) override;
  void ShowAction(std::string_view text) override;
  void SetActionTip(std::string_view tip) override;
  void EnableFileHint(bool enabled) override;
  void ShowDesignedCaption() override;
  void EnableCommand(Command command, bool enabled) override;
  PaneLines& PaneOf(Pane pane) override;
  std::string EditText() const override;
  void SetEditText(std::string_view text) override;
  void FocusEdit() override;
  bool ChooseFileToSend(std::string& path) override;
  bool ChooseFilesToSend(std::vector<std::string>& paths, bool several) override;
  void ShowMessage(std::string_view text) override;

  void SetPollTimer(bool on) override;
  void PollNow() override;
  void PollSoon() override;
  bool WatchPort(void* handle) override;
  void StopWatchingPort() override;
  void SetReconnectTimer(bool on) override;
  void SetScriptTimer(bool on) override;
  void FollowLines() override;
  void Post(std::function<void()> task) override;

 private:
  TMainControls& c_;
  MemoPaneLines receivedLines_{c_.Memo1};
  MemoPaneLines sentLines_{c_.Memo2};
  forms::TTimer* lineTimer_ = nullptr;
  forms::TTimer* scriptTimer_ = nullptr;
};
