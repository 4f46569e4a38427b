#pragma once
// A main window for the engine without a window: it records what the engine shows and asks, so
// the engine's behaviour is tested without Qt. Panes split lines as the real ones do (CR LF, a
// lone CR or a lone LF) but keep the bytes as they came. An options file in memory, that can be
// made to fail.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/main_view.h"
#include "engine/options_file.h"
#include "engine/scheduler.h"
#include "platform/rtl/device_colours.h"

namespace testing_support {

class FakePaneLines final : public PaneLines {
 public:
  int Count() const override { return static_cast<int>(lines.size()); }
  // Device text is kept without its sequences, as the real pane keeps it (colours aside).
  void Append(std::string_view bytes, const AppendStyle& style) override;
  void DeleteOldest(int count) override;
  void Clear() override {
    lines.clear();
    highlights.clear();
  }
  void Repaint() override { ++repaints; }
  std::string Hint() const override { return hint; }
  void SetHint(std::string_view text) override { hint = text; }

  std::vector<std::string> lines;
  std::vector<std::int32_t> highlights;  // beside lines: each one's highlight, or kPaneColour
  rtl::DeviceColours colours;
  bool endsInCr = false;  // the last add ended in a CR that a continuing LF completes
  std::string hint;
  int repaints = 0;

 private:
  void AddLines(std::string_view bytes, int maxLines);
  void ContinueLines(std::string_view bytes, int maxLines);
};

class FakeMainView final : public MainView, public EngineScheduler {
 public:
  FakeMainView() = default;
  FakeMainView(const FakeMainView&) = delete;
  FakeMainView& operator=(const FakeMainView&) = delete;

  void ShowCaption(std::string_view text) override { caption = text; }
  void ShowState(std::string_view text) override { state = text; }
  void ShowAction(std::string_view text) override { action = text; }
  void SetActionTip(std::string_view tip) override { actionTip = tip; }
  void EnableFileHint(bool enabled) override { fileHintEnabled = enabled; }
  void ShowDesignedCaption() override { caption = "vovaredu"; }
  void EnableCommand(Command command, bool enabled) override { commands[command] = enabled; }
  PaneLines& PaneOf(Pane pane) override { return pane == Pane::Received ? received : sent; }
  void SetPollTimer(bool on) override { pollTimer = on; }
  void PollNow() override;
  void PollSoon() override {
    pollTimer = true;
    ++pollsSoon;
  }
  bool WatchPort(void* handle) override;
  void StopWatchingPort() override { watchedPort = nullptr; }
  void SetReconnectTimer(bool on) override { reconnectTimer = on; }
  void SetScriptTimer(bool on) override { scriptTimer = on; }
  std::string EditText() const override { return edit; }
  void SetEditText(std::string_view text) override { edit = text; }
  void FocusEdit() override { ++editFocused; }
  bool ChooseFileToSend(std::string& path) override;
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  void FollowLines() override { ++linesFollowed; }
  void Post(std::function<void()> task) override;
  // Waits (up to 10 s, a guard against a hang) until a task was posted, then runs every task
  // posted, as the event loop would. False when none came.
  bool RunPosted();

  bool Enabled(Command command) const;

  std::string caption, state, action, actionTip, edit;
  bool fileHintEnabled = false;
  std::map<Command, bool> commands;
  FakePaneLines received, sent;
  bool pollTimer = false;
  int pollsSoon = 0;               // ticks asked for at the loop's next turn
  std::function<void()> pollTick;  // what a tick of the poll timer runs (the engine's PollTick)
  bool reconnectTimer = false;
  bool scriptTimer = false;
  void* watchedPort = nullptr;
  int editFocused = 0;
  int linesFollowed = 0;
  std::optional<std::string> chooserAnswer;  // the file chooser's answer; nullopt: Cancel
  int chooserShown = 0;
  std::vector<std::string> messages;

 private:
  std::mutex postedMutex_;
  std::condition_variable postedCame_;
  std::vector<std::function<void()>> posted_;
};

class FakeOptionsFile final : public OptionsFile {
 public:
  FakeOptionsFile() = default;
  FakeOptionsFile(const FakeOptionsFile&) = delete;
  FakeOptionsFile& operator=(const FakeOptionsFile&) = delete;

  std::string Path() const override { return "/config/vovaredu/options.conf"; }
  std::optional<bool> ReadFlag(std::string_view key) const override;
  std::optional<std::string> ReadText(std::string_view key) const override;
  std::vector<std::string> ReadList(std::string_view key) const override;
  bool Write(const OptionValues& values) override;

  std::map<std::string, bool, std::less<>> flags;
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, std::vector<std::string>, std::less<>> lists;
  bool writable = true;
  int writes = 0;
};

}  // namespace testing_support
