#pragma once
// The main window: the controls through which the engine talks to the user (the engine's view,
// main_view.h), the engine itself, and the wiring of each event to the engine operation that
// serves it.

#include <cstdint>
#include <memory>

#include "engine/main_view.h"
#include "engine/run_overrides.h"
#include "engine/scheduler.h"
#include "engine/terminal.h"
#include "platform/forms/forms.h"
#include "platform/rtl/short_string.h"
#include "windows/line_menu.h"
#include "windows/pane_lines.h"
#include "windows/script_menu.h"
#include "windows/user_options_file.h"

class TPlotWindow;

class TForm1 : public forms::TForm, public MainView, public EngineScheduler {
 public:
  // `overrides`: what the command line sets for this run only.
  explicit TForm1(RunOverrides overrides = {});
  ~TForm1() override;

  // The engine this window shows and drives.
  Terminal& Engine() { return engine_; }

  // Components, in declaration order.
  forms::TButton* Button1;  // Start
  forms::TButton* Button2;  // Stop
  forms::TLabel* Label1;    // state line
  forms::TLabel* Label2;    // action line
  forms::TButton* Button3;  // Send a line (the default button)
  forms::TEdit* Edit1;      // the edit line
  forms::TMemo* Memo1;      // ReceivedPane
  forms::TLabel* Label3;
  forms::TButton* Button4;  // Settings
  forms::TTimer* Timer1;    // the 5 ms poll timer
  forms::TMemo* Memo2;      // SentPane
  forms::TLabel* Label4;
  forms::TButton* Button5;  // only takes a place in the tab order
  forms::TButton* Button6;  // About
  forms::TOpenDialog* OpenDialog1;
  forms::TLabel* Label5;          // file hint
  forms::TTimer* Timer2;          // the reconnect timer: on only while waiting for the port
  forms::TPortWatch* PortWatch1;  // wakes the receive loop from an idle port
  TLineWatch* LineWatch1;         // break, modem lines and macros: menu rows, light and timer
  TScriptWatch* ScriptWatch1;     // scripts and rules: menu rows and the script timer
  std::unique_ptr<TPlotWindow> PlotWindow;  // the plot, once opened (plot_window.h)

  // Handlers, in declaration order.
  void Button1Click(forms::TObject* sender);
  void Button2Click(forms::TObject* sender);
  void FormCreate(forms::TObject* sender);
  void Button4Click(forms::TObject* sender);
  void Button3Click(forms::TObject* sender);
  void Timer1Timer(forms::TObject* sender);
  void FormClose(forms::TObject* sender, forms::TCloseAction& action);
  void Button6Click(forms::TObject* sender);
  void FormResize(forms::TObject* sender);
  // The window manager framed the window (or framed it anew): the margins are measured again,
  // so that they are those of the window as the user sees it.
  void FormFrameChanged(forms::TObject* sender);
  void Timer2Timer(forms::TObject* sender);
  void PortWatch1Readable(forms::TObject* sender);

  // The engine's two ports, what the window shows and what schedules the engine
  // (Unit1_view.cpp).
  void ShowCaption(std::string_view text) override;
  void ShowState(std::string_view text) override;
  void ShowAction(std::string_view text) override;
  void SetActionTip(std::string_view tip) override;
  void EnableFileHint(bool enabled) override;
  void ShowDesignedCaption() override;
  void EnableCommand(Command command, bool enabled) override;
  PaneLines& PaneOf(Pane pane) override;
  void SetPollTimer(bool on) override;
  void PollNow() override;
  void PollSoon() override;
  bool WatchPort(void* handle) override;
  void StopWatchingPort() override;
  void SetReconnectTimer(bool on) override;
  void SetScriptTimer(bool on) override;
  std::string EditText() const override;
  void SetEditText(std::string_view text) override;
  void FocusEdit() override;
  bool ChooseFileToSend(std::string& path) override;
  bool ChooseFilesToSend(std::vector<std::string>& paths, bool several) override;
  void ShowMessage(std::string_view text) override;
  void FollowLines() override;
  void Post(std::function<void()> task) override;

 private:
  void MeasureMargins();

  MemoPaneLines receivedLines_{Memo1};
  MemoPaneLines sentLines_{Memo2};
  UserOptionsFileOnDisk optionsFile_;
  Terminal engine_{*this, *this, optionsFile_};

  std::unique_ptr<forms::TTimer> timer_;
  std::unique_ptr<forms::TTimer> reconnectTimer_;
  std::unique_ptr<forms::TOpenDialog> openDialog_;
  std::unique_ptr<forms::TPortWatch> portWatch_;
  std::unique_ptr<TLineWatch> lineWatch_;
  forms::TTimer* lineTimer_ = nullptr;  // the line watch's, for the engine's scheduler port
  std::unique_ptr<TScriptWatch> scriptWatch_;
};

// The main window; valid from the start of its creation on.
extern TForm1* Form1;
// The caption as designed, saved at start-up; the stopped status restores it.
extern rtl::ShortString<255> SavedCaption;
// Pane-layout margins measured from the live window at start-up, and again whenever the window
// manager's frame changes.
extern std::int32_t SideMargin;
extern std::int32_t BottomMargin;

// The About box text: the program's name, its version and what it is.
const char* AboutText();
