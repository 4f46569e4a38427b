#include "windows/transfer_menu.h"

#include <string>

#include "engine/terminal.h"
#include "platform/forms/application.h"
#include "platform/forms/menu.h"
#include "platform/forms/std_controls.h"
#include "windows/Unit1.h"

using namespace forms;

void AddTransferMenu(TForm1* form) {
  Terminal& t = form->Engine();
  TMenuItem separator;
  separator.Caption = "-";
  AddMenuItem(*form->Edit1, separator);
  for (const FileSending sending : FileSendings()) {
    TMenuItem item;
    item.Caption = "Send files: " + std::string(FileSendingCaption(sending));
    item.RadioGroup = "send files";
    item.Checked = [&t, sending] { return t.UserOptions.SendFilesAs == sending; };
    item.OnClick = [&t, sending] {
      Application->Dispatch([&t, sending] { t.SetSendFilesAs(sending); });
    };
    AddMenuItem(*form->Edit1, item);
  }
  AddMenuItem(*form, separator);
  TMenuItem receive;
  receive.Caption = "Receive files...";
  receive.ShortCut = "Ctrl+Shift+Y";
  receive.KeyScope = TMenuItem::Scope::Window;
  receive.Enabled = [&t] {
    return t.ConnectionState.Running && !t.ConnectionState.WaitingForPort &&
           !t.ConnectionState.Sending && !t.TransferRunning();
  };
  receive.OnClick = [&t] { Application->Dispatch([&t] { t.ReceiveFiles(); }); };
  AddMenuItem(*form, std::move(receive));
}
