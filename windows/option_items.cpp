#include "windows/option_items.h"

#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/forms.h"
#include "platform/forms/menu.h"
#include "windows/main_controls.h"
#include "windows/pane_look.h"

using namespace forms;

void AddOptionItems(TMainControls& window, Terminal& t) {
  for (const OptionSwitch& option : OptionSwitches()) {
    TMenuItem item;
    item.Caption = option.menuCaption;
    item.Checked = [&t, field = option.field] { return t.UserOptions.*field; };
    // A menu click runs as every handler does: an error goes to the default error handler.
    item.OnClick = [&window, &t, field = option.field] {
      Application->Dispatch([&window, &t, field] {
        t.SetOption(field, !(t.UserOptions.*field));
        ApplyPaneLook(window, t);  // the hex view's face
      });
    };
    if (option.menu == OptionMenu::EditLine) {
      AddMenuItem(*window.Edit1, item);
      continue;
    }
    if (option.menu == OptionMenu::WindowAndPanes) AddMenuItem(*window.Window, item);
    AddMenuItem(*window.Memo1, item);
    AddMenuItem(*window.Memo2, item);
  }
}
