#pragma once
// Break, the modem lines and the macros in the main window: the rows of the window's context
// menu and their keys (Ctrl+Shift+B break, Ctrl+Shift+D and Ctrl+Shift+R the DTR and RTS lines,
// Ctrl+Shift+P a DTR pulse, Alt+1 ... Alt+9 the first nine macros, Ctrl+Shift+M the macro
// editor), and a small light beside "Sent text" that shows the four input lines (or that the
// port has none) and the macro that repeats. A timer of its own runs only while a break or a
// pulse is timed, a macro repeats, or the port has input lines to watch.

#include <memory>

namespace forms {
class TLabel;
class TTimer;
}  // namespace forms
struct TMainControls;
class Terminal;

class TLineWatch {
 public:
  // Adds the rows and keys to the main window's context menu, and the light to the window.
  TLineWatch(TMainControls& window, Terminal& engine);
  ~TLineWatch();
  TLineWatch(const TLineWatch&) = delete;
  TLineWatch& operator=(const TLineWatch&) = delete;

  // The port may have changed (Start, Stop, the device back): look at it now, and go on
  // ticking while there is something to follow.
  void Follow();
  // One tick of the timer: the line and macro work that is due, then the light.
  void Tick();

  forms::TLabel* Light() const { return light_; }
  forms::TTimer* Timer() const { return timer_.get(); }

 private:
  void Show();
  TMainControls& window_;
  Terminal& engine_;
  forms::TLabel* light_;  // owned by the form
  std::unique_ptr<forms::TTimer> timer_;
};
