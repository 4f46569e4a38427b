#include "windows/line_menu.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "engine/connection_state.h"
#include "engine/line_control.h"
#include "engine/macros.h"
#include "engine/send_options.h"
#include "platform/forms/application.h"
#include "platform/forms/menu.h"
#include "platform/forms/std_controls.h"
#include "platform/forms/timer.h"
#include "windows/Unit1.h"
#include "windows/macro_dialog.h"

using namespace forms;

namespace {

// The light's place: on the row of the pane titles, right of "Sent text".
constexpr int kLightLeft = 80;
constexpr int kLightTop = 88;
constexpr unsigned kTickMs = 50;
// Macros in the menu; the first nine have a key.
constexpr std::size_t kMacroRows = 20;
constexpr std::size_t kMacroKeys = 9;

bool Running() { return ConnectionState.Running && ConnectionState.PortStream.IsOpen(); }
bool LinesUsable() { return Running() && !LineControl.NoModemLines; }

std::string MacroCaption(std::size_t index) {
  if (index >= SendOptions.Macros.size()) return {};
  const TMacro& macro = SendOptions.Macros[index];
  std::string caption = macro.Name.empty() ? "(unnamed macro)" : macro.Name;
  if (macro.RepeatMs > 0) caption += " (every " + std::to_string(macro.RepeatMs) + " ms)";
  return caption;
}

}  // namespace

TLineWatch::TLineWatch(TForm1* form)
    : form_(form), light_(new TLabel(form)), timer_(std::make_unique<TTimer>()) {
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
    row.OnClick = [this, action = std::move(action)] {
      Application->Dispatch(action);
      Follow();
    };
    return row;
  };
  TMenuItem separator;
  separator.Caption = "-";
  AddMenuItem(*form, separator);

  TMenuItem breakRow = item("Send break (250 ms)", "Ctrl+Shift+B", [] { SendBreak(); });
  breakRow.Enabled = [] { return Running() && !LineControl.BreakOn; };
  AddMenuItem(*form, std::move(breakRow));

  TMenuItem dtr = item("DTR", "Ctrl+Shift+D", [] { SetDtr(!LineControl.Dtr); });
  dtr.Checked = [] { return LinesUsable() && LineControl.Dtr; };
  dtr.Enabled = LinesUsable;
  AddMenuItem(*form, std::move(dtr));

  TMenuItem rts = item("RTS", "Ctrl+Shift+R", [] { SetRts(!LineControl.Rts); });
  rts.CaptionNow = [] {
    return std::string(LineControl.RtsByDriver ? "RTS (the driver's under RTS/CTS flow)" : "RTS");
  };
  rts.Checked = [] { return LinesUsable() && LineControl.Rts; };
  rts.Enabled = [] { return LinesUsable() && !LineControl.RtsByDriver; };
  AddMenuItem(*form, std::move(rts));

  TMenuItem pulse = item("Pulse DTR (100 ms)", "Ctrl+Shift+P", [] { PulseDtr(); });
  pulse.Enabled = [] { return LinesUsable() && !LineControl.Pulsing; };
  AddMenuItem(*form, std::move(pulse));

  AddMenuItem(*form, separator);
  for (std::size_t i = 0; i < kMacroRows; ++i) {
    const std::string key = i < kMacroKeys ? "Alt+" + std::to_string(i + 1) : std::string();
    TMenuItem macro = item("", key.c_str(), [i] { PressMacro(i); });
    macro.CaptionNow = [i] { return MacroCaption(i); };
    macro.Checked = [i] { return RepeatingMacro() == i; };
    // Only a macro that repeats can be on.
    macro.CheckableNow = [i] {
      return i < SendOptions.Macros.size() && SendOptions.Macros[i].RepeatMs > 0;
    };
    macro.Enabled = [i] { return Running() && i < SendOptions.Macros.size(); };
    AddMenuItem(*form, std::move(macro));
  }
  AddMenuItem(*form, item("Macros...", "Ctrl+Shift+M", [] { EditMacros(); }));
}

TLineWatch::~TLineWatch() { timer_->SetEnabled(false); }

void TLineWatch::Follow() { Tick(); }

void TLineWatch::Tick() {
  LineTick();
  MacroTick();
  Show();
  const bool work = LineTickNeeded() || RepeatingMacro().has_value();
  // A macro that repeats faster than the tick is served at its own pace.
  unsigned interval = kTickMs;
  if (const auto repeating = RepeatingMacro();
      repeating && *repeating < SendOptions.Macros.size()) {
    interval =
        std::clamp<unsigned>(SendOptions.Macros[*repeating].RepeatMs, kLeastRepeatMs, kTickMs);
  }
  if (timer_->Interval() != interval) timer_->SetInterval(interval);
  timer_->SetEnabled(work);
}

void TLineWatch::Show() {
  std::string text = InputLinesText();
  if (const auto repeating = RepeatingMacro();
      repeating && *repeating < SendOptions.Macros.size()) {
    if (!text.empty()) text += "   ";
    text += "\u21BB " + SendOptions.Macros[*repeating].Name;
  }
  if (light_->Caption() != text) light_->SetCaption(text);
  const std::string words = InputLinesWords();
  if (light_->Hint() != words) {
    light_->SetHint(words);
    form_->Label1->SetHint(words);
  }
}
