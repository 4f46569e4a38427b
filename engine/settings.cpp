#include "engine/settings.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/rtl/block_file.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/file_system.h"

void SetDefaultSettings(TSettings& settings) {
  settings.PortName = "COM1";
  settings.SettingsLine = "baud=115200 parity=N data=8 stop=1";
  settings.TerminalChar.length = 0;
  settings.OutputDirectory = "IO";
  settings.OutputFileName = "RECEIVED.DAT";
  settings.ReadTimeoutMs = 300;
  settings.WriteAllReceived = false;
}

void LoadSettings(TSettings& settings) {
  if (!rtl::FileExists(SettingsFileName)) return;
  std::array<unsigned char, sizeof(TSettings)> image;
  rtl::RaisingBlockFile file;
  file.OpenExisting(SettingsFileName, rtl::FileAccess::ReadOnly, rtl::kShareReadWrite);
  file.Read(image.data(), image.size());
  file.Close();
  std::memcpy(&settings, image.data(), image.size());
  if (settings.TerminalChar.length > 1) settings.TerminalChar.length = 1;
}

namespace {

constexpr rtl::IoResult kAccessDenied = 5;

// The new image, written under a name of its own beside the file it will replace, and removed
// again unless it was put in place.
class TemporaryImage {
 public:
  TemporaryImage() = default;
  TemporaryImage(const TemporaryImage&) = delete;
  TemporaryImage& operator=(const TemporaryImage&) = delete;
  ~TemporaryImage() {
    if (file_.IsOpen()) file_.Close();
    if (!path_.empty() && !placed_) rtl::DeleteFile(path_);
  }

  // A fresh file nobody can have made or foreseen, so no file of the user's is ever overwritten;
  // it takes the permission bits of `old` when there is an old file.
  rtl::IoResult Create(const std::string& target, bool old) {
    return file_.CreateUnique(target + ".saving-", old ? target : std::string(),
                              rtl::kShareReadWrite, path_);
  }
  void Write(const TSettings& settings) {
    rtl::RaiseOnIoError(file_.Write(&settings, sizeof settings));
    rtl::RaiseOnIoError(file_.Flush());
    rtl::RaiseOnIoError(file_.Close());
  }
  const std::string& path() const { return path_; }
  void Placed() { placed_ = true; }

 private:
  rtl::BlockFile file_;
  std::string path_;
  bool placed_ = false;
};

// Writes the image under a fresh name beside `target` and puts it in place. Returns false, with
// nothing left behind, when the folder refuses the new name or the rename while there is an old
// file to write in place instead; raises every other failure.
bool SaveBeside(const TSettings& settings, const std::string& target, bool old) {
  TemporaryImage image;
  const rtl::IoResult created = image.Create(target, old);
  if (created == kAccessDenied && old) return false;
  rtl::RaiseOnIoError(created);
  image.Write(settings);
  const rtl::IoResult replaced = rtl::ReplaceFile(image.path(), target);
  if (replaced == kAccessDenied && old) return false;
  rtl::RaiseOnIoError(replaced);
  image.Placed();
  return true;
}

// Rewrites the file itself, as the only way left in a folder that takes no new file.
void SaveInPlace(const TSettings& settings, const std::string& target) {
  rtl::RaisingBlockFile file;
  file.CreateOrTruncate(target, rtl::kShareReadWrite);
  file.Write(&settings, sizeof settings);
  file.Flush();
  file.Close();
}

}  // namespace

void SaveSettings(const TSettings& settings) {
  // A link stays a link: the image goes to the file it points to.
  std::string target;
  rtl::RaiseOnIoError(rtl::FollowLinks(SettingsFileName, target));
  // The old file must be one this process may rewrite, exactly as when writing it in place.
  if (rtl::DirectoryExists(target)) rtl::RaiseOnIoError(kAccessDenied);
  const bool old = rtl::FileExists(target);
  if (old) {
    rtl::BlockFile file;
    rtl::RaiseOnIoError(
        file.OpenExisting(target, rtl::FileAccess::ReadWrite, rtl::kShareReadWrite));
  }
  if (!SaveBeside(settings, target, old)) SaveInPlace(settings, target);
}

void DeleteSettingsFile() {
  if (rtl::FileExists(SettingsFileName)) rtl::DeleteFile(SettingsFileName);
}
