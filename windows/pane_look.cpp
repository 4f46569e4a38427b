#include "windows/pane_look.h"

#include <algorithm>
#include <functional>
#include <string>

#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/forms.h"
#include "platform/forms/memo.h"
#include "platform/forms/menu.h"
#include "platform/forms/save_dialog.h"
#include "windows/main_controls.h"

using namespace forms;

namespace {

TSaveDialog logDialog{};  // one dialog, so it opens on the name last chosen

TMenuItem Item(const char* caption, const char* key, std::function<void()> action) {
  TMenuItem item;
  item.Caption = caption;
  item.ShortCut = key;
  // A menu click runs as every handler does: an error goes to the default error handler.
  item.OnClick = [action = std::move(action)] { Application->Dispatch(action); };
  return item;
}

// The size the panes draw in now, in pixels.
int PaneFontSize(const TUserOptions& options) {
  return options.FontSize > 0 ? options.FontSize : -TFont{}.height;
}

void ChangeFontSize(TMainControls& window, Terminal& t, int step) {
  t.SetFontSize(
      step == 0 ? 0 : std::clamp(PaneFontSize(t.UserOptions) + step, kSmallestFont, kLargestFont));
  ApplyPaneLook(window, t);
}

}  // namespace

void AddPaneLookItems(TMainControls& window, Terminal& t) {
  TMenuItem log = Item(kTextLogItem, "", [&t] { ToggleTextLog(t); });
  log.Checked = [&t] { return !t.UserOptions.TextLog.empty(); };
  TMenuItem separator;
  separator.Caption = "-";
  TMenuItem larger = Item("Larger text", "Ctrl++", [&window, &t] { ChangeFontSize(window, t, 1); });
  larger.OtherShortCut = "Ctrl+=";  // the same key without Shift on most layouts
  for (TMemo* pane : {window.Memo1, window.Memo2}) {
    AddMenuItem(*pane, log);
    AddMenuItem(*pane, separator);
    AddMenuItem(*pane, larger);
    AddMenuItem(*pane,
                Item("Smaller text", "Ctrl+-", [&window, &t] { ChangeFontSize(window, t, -1); }));
    AddMenuItem(*pane, Item("Text size as designed", "Ctrl+0",
                            [&window, &t] { ChangeFontSize(window, t, 0); }));
  }
}

void ApplyPaneLook(TMainControls& window, Terminal& t) {
  const TUserOptions& options = t.UserOptions;
  for (TMemo* pane : {window.Memo1, window.Memo2}) {
    pane->SetFontSize(options.FontSize);
    pane->SetFixedPitch(options.HexView);
  }
}

void ToggleTextLog(Terminal& terminal) {
  if (!terminal.UserOptions.TextLog.empty()) {
    terminal.CloseTextLog();
    terminal.SetTextLog("");
    return;
  }
  logDialog.Title = "Log the view to a text file";
  logDialog.AskBeforeReplacing = false;  // the log is added to
  if (!logDialog.Execute()) return;
  terminal.CloseTextLog();
  terminal.SetTextLog(logDialog.FileName);
}
