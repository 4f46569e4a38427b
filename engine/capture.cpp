#include "engine/capture.h"

#include <cstdint>
#include <string>

#include "engine/connection_state.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/file_system.h"

void PrepareCaptureFile() {
  TConnectionState& c = ConnectionState;
  c.LastError = 0;
  const std::string folder = Settings.OutputDirectory.str();
  if (folder.empty()) {
    c.LogPath = Settings.OutputFileName.str();
  } else {
    if (Settings.WriteAllReceived && !rtl::DirectoryExists(folder)) {
      c.LastError = rtl::CreateDir(folder);
    }
    c.LogPath = folder + "\\" + Settings.OutputFileName.str();
  }
  if (Settings.WriteAllReceived) rtl::DeleteFile(c.LogPath.view());
}

void AppendToLog(const rtl::AnsiString& data) {
  TConnectionState& c = ConnectionState;
  const std::string path = c.LogPath.str();
  rtl::BlockFile file;
  rtl::IoResult code = 0;
  if (rtl::FileExists(path)) {
    // The code of the sequence is that of its last failing step (103 after a failed open).
    const rtl::IoResult opened =
        file.OpenExisting(path, rtl::FileAccess::ReadWrite, rtl::kShareReadWrite);
    std::int64_t size = 0;
    const rtl::IoResult sized = file.Size(size);
    const rtl::IoResult positioned = file.Seek(size);
    code = positioned != 0 ? positioned : (sized != 0 ? sized : opened);
  } else {
    code = file.CreateOrTruncate(path, rtl::kShareReadWrite);
  }
  if (code != 0) {
    c.LastError = code;
    if (file.IsOpen()) file.Close();
  } else {
    const rtl::IoResult written = file.Write(data.data(), data.size());
    const rtl::IoResult closed = file.Close();
    c.LastError = closed != 0 ? closed : written;
  }
  if (c.LastError != 0) ReportStatus(skDiskError);
}
