#pragma once
// Scripts in the main window: the rows of the window's context menu ("Run a script...", the
// scripts run lately, "Stop the script", "Rules..."), the script timer the engine switches
// (scheduler.h), and the script of the command line (--script, --exit-after-script).

#include <memory>
#include <optional>
#include <string>

namespace forms {
class TTimer;
class TOpenDialog;
}  // namespace forms
struct TMainControls;
class Terminal;

class TScriptWatch {
 public:
  // Adds the rows to the main window's context menu.
  TScriptWatch(TMainControls& window, Terminal& engine);
  ~TScriptWatch();
  TScriptWatch(const TScriptWatch&) = delete;
  TScriptWatch& operator=(const TScriptWatch&) = delete;

  // One tick of the timer: the script's step, then the command line's script when it waits.
  void Tick();
  // Starts the connection and runs `path` at the first tick of the event loop; with
  // `exitAfter`, the window closes once the script has ended.
  void RunAtStart(const std::string& path, bool exitAfter);
  // The status the program ends with: the script's, with --exit-after-script; else 0.
  int ExitStatus() const { return exitStatus_; }

  forms::TTimer* Timer() const { return timer_.get(); }

 private:
  void ChooseAndRun();
  TMainControls& window_;
  Terminal& engine_;
  std::unique_ptr<forms::TTimer> timer_;
  std::unique_ptr<forms::TOpenDialog> chooser_;
  std::optional<std::string> atStart_;
  bool exitAfter_ = false;
  bool closing_ = false;
  int exitStatus_ = 0;
};
