#include <cstdint>
#include <string>

#include "engine/terminal.h"
#include "platform/rtl/block_file.h"
#include "platform/rtl/file_system.h"

namespace {

// Deletion codes that say the path itself is unusable, not merely that no old file is there
// (2) or that it is kept (5): such a path would capture nowhere, so Start tells it.
bool PathUnusable(rtl::IoResult deleted) {
  constexpr rtl::IoResult kPathNotFound = 3, kInvalidName = 123, kNameTooLong = 206;
  return deleted == kPathNotFound || deleted == kInvalidName || deleted == kNameTooLong;
}

}  // namespace

void Terminal::PrepareCaptureFile() {
  TConnectionState& c = ConnectionState;
  c.LastError = 0;
  const std::string folder = Settings.OutputDirectory.str();
  if (folder.empty()) {
    c.LogPath = Settings.OutputFileName.str();
  } else {
    if (Settings.WriteAllReceived && !rtl::DirectoryExists(folder)) {
      c.LastError = rtl::CreateDir(folder);
    }
    // The whole path, however long: a cut one would name, and delete, some other file.
    c.LogPath = folder + "\\" + Settings.OutputFileName.str();
  }
  if (!Settings.WriteAllReceived || c.LastError != 0) return;
  const rtl::IoResult deleted = rtl::DeleteFile(c.LogPath);
  if (PathUnusable(deleted)) c.LastError = deleted;
}

void Terminal::AppendToLog(const rtl::AnsiString& data) {
  TConnectionState& c = ConnectionState;
  rtl::BlockFile file;
  // A file that cannot be opened is told by the open's own code, not as "not open" (103).
  const rtl::IoResult code = file.OpenForAppending(c.LogPath, rtl::kShareReadWrite);
  if (code != 0) {
    c.LastError = code;
  } else {
    const rtl::IoResult written = file.Write(data.data(), data.size());
    const rtl::IoResult closed = file.Close();
    c.LastError = closed != 0 ? closed : written;
  }
  if (c.LastError != 0) ReportStatus(skDiskError);
}
