#pragma once
// The main window's components as its menus, its keys and the engine's view reach them: the
// window itself and its controls, in declaration order. The window (Unit1.h) is made of them;
// what builds on the window takes them and the engine, never the window, so nothing calls the
// window back.

#include <memory>

namespace forms {
class TButton;
class TEdit;
class TForm;
class TLabel;
class TMemo;
class TOpenDialog;
class TPortWatch;
class TTimer;
}  // namespace forms
class TLineWatch;
class TPlotWindow;
class TScriptWatch;

struct TMainControls {
  forms::TForm* Window = nullptr;     // the main window itself
  forms::TButton* Button1 = nullptr;  // Start
  forms::TButton* Button2 = nullptr;  // Stop
  forms::TLabel* Label1 = nullptr;    // state line
  forms::TLabel* Label2 = nullptr;    // action line
  forms::TButton* Button3 = nullptr;  // Send a line (the default button)
  forms::TEdit* Edit1 = nullptr;      // the edit line
  forms::TMemo* Memo1 = nullptr;      // ReceivedPane
  forms::TLabel* Label3 = nullptr;
  forms::TButton* Button4 = nullptr;  // Settings
  forms::TTimer* Timer1 = nullptr;    // the 5 ms poll timer
  forms::TMemo* Memo2 = nullptr;      // SentPane
  forms::TLabel* Label4 = nullptr;
  forms::TButton* Button5 = nullptr;  // only takes a place in the tab order
  forms::TButton* Button6 = nullptr;  // About
  forms::TOpenDialog* OpenDialog1 = nullptr;
  forms::TLabel* Label5 = nullptr;          // file hint
  forms::TTimer* Timer2 = nullptr;          // the reconnect timer: on only while waiting
  forms::TPortWatch* PortWatch1 = nullptr;  // wakes the receive loop from an idle port
  TLineWatch* LineWatch1 = nullptr;         // break, modem lines and macros (line_menu.h)
  TScriptWatch* ScriptWatch1 = nullptr;     // scripts and rules (script_menu.h)
  std::unique_ptr<TPlotWindow> PlotWindow;  // the plot, once opened (plot_window.h)
};
