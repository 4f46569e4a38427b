#include "windows/window_keys.h"

#include "engine/sent_history.h"
#include "platform/forms/application.h"
#include "platform/forms/menu.h"
#include "platform/forms/std_controls.h"
#include "windows/Unit1.h"

using namespace forms;

void AddWindowKeys(TForm1* form) {
  TMenuItem close;
  close.Caption = "Close";
  close.ShortCut = "Ctrl+Q";
  close.KeyScope = TMenuItem::Scope::Window;
  close.OnClick = [form] { Application->Dispatch([form] { form->Close(); }); };
  AddMenuItem(*form, std::move(close));
  form->Edit1->OnKeyDown = [](TObject*, TKey& key) {
    if (key == vkUp) ShowOlderSentLine();
    if (key == vkDown) ShowNewerSentLine();
    key = vkNone;
  };
}
