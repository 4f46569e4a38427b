#include "windows/option_items.h"

#include "engine/user_options.h"
#include "platform/forms/application.h"
#include "platform/forms/menu.h"
#include "windows/Unit1.h"

using namespace forms;

void AddOptionItems(TForm1* form) {
  for (const OptionSwitch& option : OptionSwitches()) {
    TMenuItem item;
    item.Caption = option.menuCaption;
    item.Checked = [field = option.field] { return UserOptions.*field; };
    // A menu click runs as every handler does: an error goes to the default error handler.
    item.OnClick = [field = option.field] {
      Application->Dispatch([field] { SetOption(field, !(UserOptions.*field)); });
    };
    if (option.menu == OptionMenu::WindowAndPanes) AddMenuItem(*form, item);
    AddMenuItem(*form->Memo1, item);
    AddMenuItem(*form->Memo2, item);
  }
}
