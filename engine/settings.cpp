#include "engine/settings.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/rtl/block_file.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/file_system.h"

TSettings Settings{};

void SetDefaultSettings() {
  Settings.PortName = "COM1";
  Settings.SettingsLine = "baud=115200 parity=N data=8 stop=1";
  Settings.TerminalChar.length = 0;
  Settings.OutputDirectory = "IO";
  Settings.OutputFileName = "RECEIVED.DAT";
  Settings.ReadTimeoutMs = 300;
  Settings.WriteAllReceived = false;
}

void LoadSettings() {
  if (!rtl::FileExists(SettingsFileName)) return;
  std::array<unsigned char, sizeof(TSettings)> image;
  rtl::RaisingBlockFile file;
  file.OpenExisting(SettingsFileName, rtl::FileAccess::ReadOnly, rtl::kShareReadWrite);
  file.Read(image.data(), image.size());
  file.Close();
  std::memcpy(&Settings, image.data(), image.size());
  if (Settings.TerminalChar.length > 1) Settings.TerminalChar.length = 1;
}

namespace {

// Removes the half-written new image unless the save got through.
class NewImageFile {
 public:
  explicit NewImageFile(std::string path) : path_(std::move(path)) {}
  ~NewImageFile() {
    if (!placed_) rtl::DeleteFile(path_);
  }
  const std::string& path() const { return path_; }
  void Placed() { placed_ = true; }

 private:
  std::string path_;
  bool placed_ = false;
};

}  // namespace

void SaveSettings() {
  // The old file must be one this process may replace, exactly as when writing it in place.
  if (rtl::DirectoryExists(SettingsFileName)) rtl::RaiseOnIoError(5);
  if (rtl::FileExists(SettingsFileName)) {
    rtl::BlockFile old;
    rtl::RaiseOnIoError(old.OpenExisting(SettingsFileName, rtl::FileAccess::ReadWrite,
                                         rtl::kShareReadWrite));
  }
  NewImageFile image(std::string(SettingsFileName) + ".new");
  {
    rtl::RaisingBlockFile file;
    file.CreateOrTruncate(image.path(), rtl::kShareReadWrite);
    file.Write(&Settings, sizeof Settings);
    file.Flush();
    file.Close();
  }
  rtl::RaiseOnIoError(rtl::ReplaceFile(image.path(), SettingsFileName));
  image.Placed();
}

void DeleteSettingsFile() {
  if (rtl::FileExists(SettingsFileName)) rtl::DeleteFile(SettingsFileName);
}
