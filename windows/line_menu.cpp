/*
 * Puts break, modem line and macro commands into the window's menu and drives the timer behind
 * them. A row's click runs its action in the engine and then Follow, which ticks at once; Tick
 * does the work that is due, refreshes the light and decides whether the timer goes on. The timer
 * starts disabled, so anything that begins timed work outside these rows must call Follow too.
 * Rows read the engine's state through callbacks and hold references to it, so the engine must
 * outlive the menu.
 */
#include "windows/line_menu.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/forms.h"
#include "platform/forms/menu.h"
#include "platform/forms/std_controls.h"
#include "platform/forms/timer.h"
#include "windows/macro_dialog.h"
#include "windows/main_controls.h"

using namespace forms;

namespace {

// The light's place: on the row of the pane titles, right of "Sent text".
constexpr int kLightLeft = 80;
constexpr int kLightTop = 88;
constexpr unsigned kTickMs = 50;
// Macros in the menu; the first nine have a key.
constexpr std::size_t kMacroRows = 20;
constexpr std::size_t kMacroKeys = 9;

bool Running(const Terminal& t) {
  return t.ConnectionState.Running && t.ConnectionState.PortStream.IsOpen();
}
bool LinesUsable(const Terminal& t) { return Running(t) && !t.LineControl.NoModemLines; }

// Empty for an index past the list, which is how the unused macro rows get their caption. A macro
// with no name and a RepeatMs of 500 reads "(unnamed macro) (every 500 ms)".
std::string MacroCaption(const Terminal& t, std::size_t index) {
  if (index >= t.SendOptions.Macros.size()) return {};
  const TMacro& macro = t.SendOptions.Macros[index];
  std::string caption = macro.Name.empty() ? "(unnamed macro)" : macro.Name;
  if (macro.RepeatMs > 0) caption += " (every " + std::to_string(macro.RepeatMs) + " ms)";
  return caption;
}

}  // namespace

TLineWatch::TLineWatch(TMainControls& window, Terminal& t)
    : window_(window),
      engine_(t),
      light_(new TLabel(window.Window)),
      timer_(std::make_unique<TTimer>()) {
  light_->SetBounds(kLightLeft, kLightTop, 0, 13);
  light_->SetCaption("");
  light_->SetAccessibleName("Modem lines");
  light_->SetAccessibleDescription("The states of the port's modem lines");
  timer_->SetInterval(kTickMs);
  timer_->SetEnabled(false);
  timer_->OnTimer = [this](TObject*) { Tick(); };

  // Each row runs as a handler does, then looks at the port again.
  auto item = [this](const char* caption, const char* key, std::function<void()> action) {
    TMenuItem row;
    row.Caption = caption;
    row.ShortCut = key;
    row.KeyScope = TMenuItem::Scope::Window;
    // Follow comes after the action because the timer may be off: a break or pulse just started
    // needs the ticks that will end it.
    row.OnClick = [this, action = std::move(action)] {
      Application->Dispatch(action);
      Follow();
    };
    return row;
  };
  TMenuItem separator;
  separator.Caption = "-";
  AddMenuItem(*window.Window, separator);

  TMenuItem breakRow = item("Send break (250 ms)", "Ctrl+Shift+B", [&t] { t.SendBreak(); });
  breakRow.Enabled = [&t] { return Running(t) && !t.LineControl.BreakOn; };
  AddMenuItem(*window.Window, std::move(breakRow));

  TMenuItem dtr = item("DTR", "Ctrl+Shift+D", [&t] { t.SetDtr(!t.LineControl.Dtr); });
  dtr.Checked = [&t] { return LinesUsable(t) && t.LineControl.Dtr; };
  dtr.Enabled = [&t] { return LinesUsable(t); };
  AddMenuItem(*window.Window, std::move(dtr));

  TMenuItem rts = item("RTS", "Ctrl+Shift+R", [&t] { t.SetRts(!t.LineControl.Rts); });
  rts.CaptionNow = [&t] {
    return std::string(t.LineControl.RtsByDriver ? "RTS (the driver's under RTS/CTS flow)" : "RTS");
  };
  rts.Checked = [&t] { return LinesUsable(t) && t.LineControl.Rts; };
  rts.Enabled = [&t] { return LinesUsable(t) && !t.LineControl.RtsByDriver; };
  AddMenuItem(*window.Window, std::move(rts));

  TMenuItem pulse = item("Pulse DTR (100 ms)", "Ctrl+Shift+P", [&t] { t.PulseDtr(); });
  pulse.Enabled = [&t] { return LinesUsable(t) && !t.LineControl.Pulsing; };
  AddMenuItem(*window.Window, std::move(pulse));

  AddMenuItem(*window.Window, separator);
  // All rows are made once, since the macro list can change while the window is open; each row
  // looks up its index when asked. Index 0 gets Alt+1 and index 8 gets Alt+9; from index 9 on the
  // key is empty.
  for (std::size_t i = 0; i < kMacroRows; ++i) {
    const std::string key = i < kMacroKeys ? "Alt+" + std::to_string(i + 1) : std::string();
    TMenuItem macro = item("", key.c_str(), [&t, i] { t.PressMacro(i); });
    macro.CaptionNow = [&t, i] { return MacroCaption(t, i); };
    // With no macro repeating the optional is empty and compares unequal to every index, so no row
    // is marked.
    macro.Checked = [&t, i] { return t.RepeatingMacro() == i; };
    // Only a macro that repeats can be on.
    macro.CheckableNow = [&t, i] {
      return i < t.SendOptions.Macros.size() && t.SendOptions.Macros[i].RepeatMs > 0;
    };
    macro.Enabled = [&t, i] { return Running(t) && i < t.SendOptions.Macros.size(); };
    AddMenuItem(*window.Window, std::move(macro));
  }
  AddMenuItem(*window.Window, item("Macros...", "Ctrl+Shift+M", [&t] { EditMacros(t); }));
}

// The timer's handler holds this object's address, so ticking stops before the members go.
TLineWatch::~TLineWatch() { timer_->SetEnabled(false); }

void TLineWatch::Follow() { Tick(); }

// The order matters: the engine's work runs first and may end a pulse, a break or a repeat, so the
// light and the decision about the timer both see the state after it. When nothing is left to
// follow, the timer switches itself off here.
void TLineWatch::Tick() {
  Terminal& t = engine_;
  t.LineTick();
  t.MacroTick();
  Show();
  const bool work = t.LineTickNeeded() || t.RepeatingMacro().has_value();
  // A macro that repeats faster than the tick is served at its own pace.
  unsigned interval = kTickMs;
  if (const auto repeating = t.RepeatingMacro();
      repeating && *repeating < t.SendOptions.Macros.size()) {
    // A macro repeating every 200 ms keeps the 50 ms tick, and MacroTick finds when it is due;
    // only intervals below 50 shorten the tick. std::clamp requires kLeastRepeatMs to be no
    // greater than kTickMs.
    interval =
        std::clamp<unsigned>(t.SendOptions.Macros[*repeating].RepeatMs, kLeastRepeatMs, kTickMs);
  }
  if (timer_->Interval() != interval) timer_->SetInterval(interval);
  timer_->SetEnabled(work);
}

// Runs on every tick, so captions and hints are written only when they differ.
void TLineWatch::Show() {
  const Terminal& t = engine_;
  std::string text = t.InputLinesText();
  if (const auto repeating = t.RepeatingMacro();
      repeating && *repeating < t.SendOptions.Macros.size()) {
    // The gap separates the line states from the macro's name; without line states the text starts
    // at the arrow.
    if (!text.empty()) text += "   ";
    text += "\u21BB " + t.SendOptions.Macros[*repeating].Name;
  }
  if (light_->Caption() != text) light_->SetCaption(text);
  const std::string words = t.InputLinesWords();
  if (light_->Hint() != words) {
    light_->SetHint(words);
    // Label1's hint follows the light's: it is written only when the light's own hint changes, so
    // a hint set on Label1 by other code stays until then.
    window_.Label1->SetHint(words);
  }
}
