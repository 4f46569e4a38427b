/*
 * Appends a separator and one radio row per table entry to the edit line's context menu. Each row
 * works out its tick from the engine's send options and a click sets the choice through the
 * engine, so the menu keeps no copy that could drift. The rows hold the engine by reference, so it
 * must outlive them.
 */
#include "windows/send_menus.h"

#include <array>
#include <utility>

#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/forms.h"
#include "platform/forms/menu.h"
#include "platform/forms/std_controls.h"
#include "windows/main_controls.h"

using namespace forms;

namespace {

struct LineEndRow {
  LineEnd end;
  const char* caption;
};

constexpr std::array kLineEnds{
    LineEndRow{LineEnd::FromSettings, "Line end: the settings' terminal character"},
    LineEndRow{LineEnd::None, "Line end: none"},
    LineEndRow{LineEnd::Cr, "Line end: CR"},
    LineEndRow{LineEnd::Lf, "Line end: LF"},
    LineEndRow{LineEnd::CrLf, "Line end: CR LF"},
};

TMenuItem Choice(Terminal& t, const char* caption, std::function<bool()> checked,
                 std::function<bool()> set) {
  TMenuItem item;
  item.Caption = caption;
  item.Checked = std::move(checked);
  item.RadioGroup = "line end";  // one of them holds at a time
  // The handler owns `set` and the inner lambda only borrows it, so the handler must stay alive
  // until the dispatched call has run.
  item.OnClick = [&t, set = std::move(set)] {
    Application->Dispatch([&t, &set] { t.TellIfOptionsNotSaved(set()); });
  };
  return item;
}

}  // namespace

void AddEditLineMenu(TMainControls& window, Terminal& t) {
  TEdit& edit = *window.Edit1;
  TMenuItem separator;
  separator.Caption = "-";
  AddMenuItem(edit, separator);
  for (const LineEndRow& row : kLineEnds) {
    const LineEnd end = row.end;
    AddMenuItem(edit, Choice(
                          t, row.caption, [&t, end] { return t.SendOptions.LineEnding == end; },
                          [&t, end] { return t.SetLineEnding(end); }));
  }
}
