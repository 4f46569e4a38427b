#pragma once
// The main window: the controls through which the engine talks to the user (main_controls.h,
// shown through main_window_view.h), the engine itself, and the wiring of each event to the
// engine operation that serves it.

#include <cstdint>
#include <memory>

#include "engine/run_overrides.h"
#include "engine/terminal.h"
#include "platform/forms/forms.h"
#include "windows/line_menu.h"
#include "windows/main_controls.h"
#include "windows/main_window_view.h"
#include "windows/script_menu.h"
#include "windows/user_options_file.h"

class TForm1 : public forms::TForm, public TMainControls {
 public:
  // `overrides`: what the command line sets for this run only.
  explicit TForm1(RunOverrides overrides = {});
  ~TForm1() override;

  // The engine this window shows and drives.
  Terminal& Engine() { return engine_; }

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

 private:
  void MeasureMargins();

  // The engine's two ports (main_window_view.h), then the engine that uses them.
  TMainWindowView view_{*this};
  UserOptionsFileOnDisk optionsFile_;
  Terminal engine_{view_, view_, optionsFile_};

  std::unique_ptr<forms::TTimer> timer_;
  std::unique_ptr<forms::TTimer> reconnectTimer_;
  std::unique_ptr<forms::TOpenDialog> openDialog_;
  std::unique_ptr<forms::TPortWatch> portWatch_;
  std::unique_ptr<TLineWatch> lineWatch_;
  std::unique_ptr<TScriptWatch> scriptWatch_;
};

// The main window; valid from the start of its creation on.
extern TForm1* Form1;
// Pane-layout margins measured from the live window at start-up, and again whenever the window
// manager's frame changes.
extern std::int32_t SideMargin;
extern std::int32_t BottomMargin;

// The About box text: the program's name, its version and what it is.
const char* AboutText();
