/*
 * Adds radio rows for how files are sent to the edit line's menu, and a receive command to the
 * window's menu. Ticks and enabling are computed from the engine's current state through a
 * captured reference, so the engine must outlive both menus.
 */
#include "windows/transfer_menu.h"

#include <string>

#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/forms.h"
#include "platform/forms/menu.h"
#include "platform/forms/std_controls.h"
#include "windows/main_controls.h"

using namespace forms;

void AddTransferMenu(TMainControls& window, Terminal& t) {
  TMenuItem separator;
  separator.Caption = "-";
  AddMenuItem(*window.Edit1, separator);
  for (const FileSending sending : FileSendings()) {
    TMenuItem item;
    item.Caption = "Send files: " + std::string(FileSendingCaption(sending));
    // A group name of its own keeps this choice independent of the line end rows.
    item.RadioGroup = "send files";
    item.Checked = [&t, sending] { return t.UserOptions.SendFilesAs == sending; };
    item.OnClick = [&t, sending] {
      Application->Dispatch([&t, sending] { t.SetSendFilesAs(sending); });
    };
    AddMenuItem(*window.Edit1, item);
  }
  AddMenuItem(*window.Window, separator);
  TMenuItem receive;
  receive.Caption = "Receive files...";
  receive.ShortCut = "Ctrl+Shift+Y";
  receive.KeyScope = TMenuItem::Scope::Window;
  // Running alone is not enough: while the port is still awaited, or a send or transfer is under
  // way, the row stays disabled.
  receive.Enabled = [&t] {
    return t.ConnectionState.Running && !t.ConnectionState.WaitingForPort &&
           !t.ConnectionState.Sending && !t.TransferRunning();
  };
  receive.OnClick = [&t] { Application->Dispatch([&t] { t.ReceiveFiles(); }); };
  AddMenuItem(*window.Window, std::move(receive));
}
