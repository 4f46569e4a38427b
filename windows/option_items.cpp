#include "windows/option_items.h"

#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/menu.h"
#include "windows/Unit1.h"
#include "windows/pane_look.h"

using namespace forms;

void AddOptionItems(TForm1* form) {
  Terminal& t = form->Engine();
  for (const OptionSwitch& option : OptionSwitches()) {
    TMenuItem item;
    item.Caption = option.menuCaption;
    item.Checked = [&t, field = option.field] { return t.UserOptions.*field; };
    // A menu click runs as every handler does: an error goes to the default error handler.
    item.OnClick = [form, &t, field = option.field] {
      Application->Dispatch([form, &t, field] {
        t.SetOption(field, !(t.UserOptions.*field));
        ApplyPaneLook(form);  // the hex view's face
      });
    };
    if (option.menu == OptionMenu::EditLine) {
      AddMenuItem(*form->Edit1, item);
      continue;
    }
    if (option.menu == OptionMenu::WindowAndPanes) AddMenuItem(*form, item);
    AddMenuItem(*form->Memo1, item);
    AddMenuItem(*form->Memo2, item);
  }
}
