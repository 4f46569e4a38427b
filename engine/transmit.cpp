#include "engine/transmit.h"

#include <cstdint>
#include <string>

#include "engine/connection_state.h"
#include "engine/panes.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "platform/forms/open_dialog.h"
#include "platform/forms/std_controls.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/short_string.h"
#include "windows/Unit1.h"

namespace {

rtl::AnsiString ReadWholeFile(const std::string& path) {
  rtl::RaisingBlockFile file;
  file.OpenExisting(path, rtl::FileAccess::ReadWrite, rtl::kShareReadWrite);
  rtl::AnsiString data(static_cast<std::size_t>(file.Size()), '\0');
  file.Read(data.data(), data.size());
  file.Close();
  return data;
}

}  // namespace

void SendLine() {
  rtl::ShortString<255> line{};
  line = Form1->Edit1->Text();
  const std::string text = line.str();
  rtl::AnsiString data;
  if (!text.empty() && text[0] == '*') {
    const std::string name = text.substr(1);
    std::string path = name;
    if (!rtl::FileExists(name)) {
      if (!Form1->OpenDialog1->Execute()) return;
      rtl::ShortString<255> chosen{};
      chosen = Form1->OpenDialog1->FileName;
      path = chosen.str();
    }
    data = ReadWholeFile(path);
  } else {
    data = text + Settings.TerminalChar.str();
  }
  ConnectionState.LastError = ConnectionState.PortStream.Write(data);
  if (ConnectionState.LastError != 0) {
    ReportStatus(skSendError);
    return;
  }
  ReportStatus(skLineSent);
  AppendToPane(Form1->Edit1->Text(), Form1->Memo2);
  Form1->Edit1->SetText("");
  Form1->Edit1->SetFocus();
}
