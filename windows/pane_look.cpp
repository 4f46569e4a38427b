#include "windows/pane_look.h"

#include <algorithm>
#include <functional>
#include <string>

#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/memo.h"
#include "platform/forms/menu.h"
#include "platform/forms/save_dialog.h"
#include "windows/Unit1.h"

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

void ChangeFontSize(TForm1* form, int step) {
  Terminal& t = form->Engine();
  t.SetFontSize(
      step == 0 ? 0 : std::clamp(PaneFontSize(t.UserOptions) + step, kSmallestFont, kLargestFont));
  ApplyPaneLook(form);
}

}  // namespace

void AddPaneLookItems(TForm1* form) {
  Terminal& t = form->Engine();
  TMenuItem log = Item(kTextLogItem, "", [&t] { ToggleTextLog(t); });
  log.Checked = [&t] { return !t.UserOptions.TextLog.empty(); };
  TMenuItem separator;
  separator.Caption = "-";
  TMenuItem larger = Item("Larger text", "Ctrl++", [form] { ChangeFontSize(form, 1); });
  larger.OtherShortCut = "Ctrl+=";  // the same key without Shift on most layouts
  for (TMemo* pane : {form->Memo1, form->Memo2}) {
    AddMenuItem(*pane, log);
    AddMenuItem(*pane, separator);
    AddMenuItem(*pane, larger);
    AddMenuItem(*pane, Item("Smaller text", "Ctrl+-", [form] { ChangeFontSize(form, -1); }));
    AddMenuItem(*pane,
                Item("Text size as designed", "Ctrl+0", [form] { ChangeFontSize(form, 0); }));
  }
}

void ApplyPaneLook(TForm1* form) {
  const TUserOptions& options = form->Engine().UserOptions;
  for (TMemo* pane : {form->Memo1, form->Memo2}) {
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
