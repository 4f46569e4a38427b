#include "windows/window_keys.h"

#include <string>

#include "engine/automation.h"
#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/forms.h"
#include "platform/forms/menu.h"
#include "platform/forms/std_controls.h"
#include "windows/main_controls.h"

using namespace forms;

namespace {

// A key anywhere in the window; `enabled` is asked when it is pressed (and when the menu opens).
TMenuItem WindowKey(const char* caption, const char* key, std::function<void()> action,
                    std::function<bool()> enabled = {}) {
  TMenuItem item;
  item.Caption = caption;
  item.ShortCut = key;
  item.KeyScope = TMenuItem::Scope::Window;
  item.Enabled = std::move(enabled);
  // A key runs as every handler does: an error goes to the default error handler.
  item.OnClick = [action = std::move(action)] { Application->Dispatch(action); };
  return item;
}

// The button's key: it clicks the button while the button is enabled; the tip tells it.
void KeyForButton(TMainControls& window, TButton* button, const char* key, const char* tip) {
  button->SetHint(std::string(tip) + " (" + key + ")");
  AddKey(*window.Window,
         WindowKey(
             tip, key, [button] { button->Click(); }, [button] { return button->Enabled(); }));
}

}  // namespace

void AddWindowKeys(TMainControls& window, Terminal& t) {
  KeyForButton(window, window.Button1, "F5", "Open the port and start receiving");
  KeyForButton(window, window.Button2, "Shift+F5", "Close the port");
  KeyForButton(window, window.Button4, "Ctrl+,", "Change the port and line settings");
  KeyForButton(window, window.Button6, "F1", "About vovaredu");
  // Esc ends what runs: a send, a file transfer, a script.
  AddMenuItem(*window.Window, WindowKey(
                                  "Cancel send", "Esc",
                                  [&t] {
                                    t.CancelSend();
                                    t.Automate().Script().Stop();
                                  },
                                  [&t] {
                                    return t.ConnectionState.Sending || t.TransferRunning() ||
                                           t.Automate().Script().Running();
                                  }));
  AddMenuItem(*window.Window, WindowKey("Close", "Ctrl+Q", [&window] { window.Window->Close(); }));
  window.Edit1->OnKeyDown = [&t](TObject*, TKey& key) {
    if (key == vkUp) t.ShowOlderSentLine();
    if (key == vkDown) t.ShowNewerSentLine();
    key = vkNone;
  };
}
