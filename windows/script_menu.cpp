/*
 * Adds the script and rules items to the main window's menu and drives scripts from a timer. The
 * menu items go straight to the engine's Automation, while a script given at start-up is only
 * noted by RunAtStart and launched from Tick, once the connection is no longer waiting for its
 * port. Tick then gives the script host its turns and, if asked to, closes the window with the
 * script's exit status when it ends.
 */
#include "windows/script_menu.h"

#include <string>

#include "engine/automation.h"
#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/forms.h"
#include "platform/forms/menu.h"
#include "platform/forms/open_dialog.h"
#include "platform/forms/timer.h"
#include "windows/main_controls.h"
#include "windows/rules_dialog.h"

using namespace forms;

namespace {

// A script needs an open port and no other script running. Running alone is not enough, since a
// connection waiting for its port is running too.
bool MayRun(Terminal& t) {
  const TConnectionState& c = t.ConnectionState;
  return c.Running && !c.WaitingForPort && c.PortStream.IsOpen() &&
         !t.Automate().Script().Running();
}

}  // namespace

TScriptWatch::TScriptWatch(TMainControls& window, Terminal& t)
    : window_(window),
      engine_(t),
      timer_(std::make_unique<TTimer>()),
      chooser_(std::make_unique<TOpenDialog>()) {
  timer_->SetInterval(kScriptTickMs);
  // Off at first; RunAtStart turns it on.
  timer_->SetEnabled(false);
  timer_->OnTimer = [this](TObject*) { Tick(); };
  chooser_->Options = ofHideReadOnly | ofFileMustExist | ofEnableSizing | ofDontAddToRecent;

  auto item = [](const char* caption, const char* key, std::function<void()> action) {
    TMenuItem row;
    row.Caption = caption;
    row.ShortCut = key;
    row.KeyScope = TMenuItem::Scope::Window;
    row.OnClick = [action = std::move(action)] { Application->Dispatch(action); };
    return row;
  };
  TMenuItem separator;
  separator.Caption = "-";
  AddMenuItem(*window.Window, separator);
  TMenuItem run = item("Run a script...", "Ctrl+Shift+L", [this] { ChooseAndRun(); });
  run.Enabled = [&t] { return MayRun(t); };
  AddMenuItem(*window.Window, std::move(run));
  // The rows are made once, a fixed number of them, and look up the recent list when asked. With
  // two recent scripts, row 2 and those after it have an empty caption and do nothing on a click.
  for (std::size_t i = 0; i < kScriptsKept; ++i) {
    TMenuItem recent = item("", "", [&t, i] {
      const std::vector<std::string>& scripts = t.Automate().RecentScripts();
      // Passes a copy, so a change to the recent list during the call cannot alter the path being
      // run.
      if (i < scripts.size()) t.Automate().RunScript(std::string(scripts[i]));
    });
    recent.CaptionNow = [&t, i] {
      const std::vector<std::string>& scripts = t.Automate().RecentScripts();
      return i < scripts.size() ? "Run " + scripts[i] : std::string();
    };
    recent.Enabled = [&t] { return MayRun(t); };
    AddMenuItem(*window.Window, std::move(recent));
  }
  TMenuItem stop = item("Stop the script (Esc)", "", [&t] { t.Automate().Script().Stop(); });
  stop.Enabled = [&t] { return t.Automate().Script().Running(); };
  AddMenuItem(*window.Window, std::move(stop));
  AddMenuItem(*window.Window, item("Rules...", "Ctrl+Shift+U", [&t] { EditRules(t); }));
}

TScriptWatch::~TScriptWatch() { timer_->SetEnabled(false); }

void TScriptWatch::ChooseAndRun() {
  Terminal& t = engine_;
  if (!MayRun(t)) return;
  const std::vector<std::string>& recent = t.Automate().RecentScripts();
  // The dialog opens on the first script of the recent list, or on its own last file name when
  // that list is empty.
  if (!recent.empty()) chooser_->FileName = recent.front();
  if (!chooser_->Execute()) return;
  t.Automate().RunScript(chooser_->FileName);
}

// Starts nothing itself: the path waits in atStart_ for the first tick that can use it.
void TScriptWatch::RunAtStart(const std::string& path, bool exitAfter) {
  atStart_ = path;
  exitAfter_ = exitAfter;
  // Closed before the script ended, the run did not do its work.
  exitStatus_ = exitAfter ? kScriptFailed : 0;
  timer_->SetEnabled(true);
}

void TScriptWatch::Tick() {
  Terminal& t = engine_;
  ScriptHost& script = t.Automate().Script();
  if (atStart_) {
    const TConnectionState& c = t.ConnectionState;
    // Starts the connection as the user would. `c` is a reference, so the test below sees the
    // state after the click; while the port is awaited, atStart_ stays set and the next tick tries
    // again.
    if (!c.Running) window_.Button1->Click();
    // A port that is not there yet is waited for (reconnection on).
    if (c.Running && c.WaitingForPort) return;
    // Taken out and cleared before the run, so a later tick cannot start the script a second time,
    // even if RunScript throws.
    const std::string path = *atStart_;
    atStart_.reset();
    t.Automate().RunScript(path);
  }
  script.Tick();
  // ExitStatus has no value until there is a result to report, so a script that never ran does not
  // close the window. closing_ lets Close be called once, though ticks may go on, and the status
  // is stored before it, replacing the failure set by RunAtStart.
  if (exitAfter_ && !closing_ && !script.Running() && script.ExitStatus()) {
    closing_ = true;
    exitStatus_ = *script.ExitStatus();
    window_.Window->Close();
  }
}
