#include "engine/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>

#include <cstring>
#include <string>

#include "platform/rtl/errors.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

std::set<std::string> FolderEntries(const std::string& path = ".") {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Writes beyond `bytes` fail while it lives, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

mode_t Permissions(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string Image() {
  return std::string(reinterpret_cast<const char*>(&Settings), sizeof Settings);
}

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override { std::memset(&Settings, 0, sizeof Settings); }
  void TearDown() override { std::memset(&Settings, 0, sizeof Settings); }
  TempFolder folder;
};

TEST_F(SettingsFile, DefaultImageHasBytesOnlyWhereTheDefaultsAre) {
  SetDefaultSettings();
  SaveSettings();
  const std::string file = ReadFileBytes(SettingsFileName);
  ASSERT_EQ(file.size(), 1036u);
  std::string expected(1036, '\0');
  const auto put = [&](std::size_t at, const std::string& text) {
    expected[at] = static_cast<char>(text.size());
    expected.replace(at + 1, text.size(), text);
  };
  put(0, "COM1");
  put(256, "baud=115200 parity=N data=8 stop=1");
  expected[516] = 0x2C;
  expected[517] = 0x01;
  put(521, "IO");
  put(777, "RECEIVED.DAT");
  EXPECT_EQ(file, expected);
  for (std::size_t i = 0; i < file.size(); ++i) {
    const bool inDefault = i <= 4 || (i >= 256 && i <= 290) || i == 516 || i == 517 ||
                           (i >= 521 && i <= 523) || (i >= 777 && i <= 789);
    if (!inDefault) {
      ASSERT_EQ(file[i], '\0') << "offset " << i;
    }
  }
}

TEST_F(SettingsFile, LongTextsAreCutTo255) {
  SetDefaultSettings();
  Settings.SettingsLine = std::string(300, 's');
  SaveSettings();
  const std::string file = ReadFileBytes(SettingsFileName);
  EXPECT_EQ(static_cast<unsigned char>(file[256]), 255);
  EXPECT_EQ(file.substr(257, 255), std::string(255, 's'));
}

TEST_F(SettingsFile, ShorterValueLeavesTheLongerValuesDigitBehind) {
  SetDefaultSettings();
  Settings.PortName = "COM12";
  Settings.PortName = "COM3";
  SaveSettings();
  const std::string file = ReadFileBytes(SettingsFileName);
  EXPECT_EQ(file[0], 4);
  EXPECT_EQ(file.substr(1, 4), "COM3");
  EXPECT_EQ(file[5], '2');
  std::memset(&Settings, 0, sizeof Settings);
  LoadSettings();
  EXPECT_EQ(Settings.PortName.str(), "COM3");
  EXPECT_EQ(Image(), file) << "a load takes the file byte for byte";
}

TEST_F(SettingsFile, LargestReadTimeoutRoundTrips) {
  SetDefaultSettings();
  Settings.ReadTimeoutMs = 4294967295u;
  SaveSettings();
  EXPECT_EQ(ReadFileBytes(SettingsFileName).substr(516, 4), "\xFF\xFF\xFF\xFF");
  Settings.ReadTimeoutMs = 0;
  LoadSettings();
  EXPECT_EQ(Settings.ReadTimeoutMs, 4294967295u);
}

TEST_F(SettingsFile, LongerFileLoadsItsFirst1036Bytes) {
  std::string file(2000, '\x7A');
  file[0] = 4;
  file.replace(1, 4, "COM9");
  file[512] = 1;
  WriteFileBytes(SettingsFileName, file);
  LoadSettings();
  EXPECT_EQ(Settings.PortName.str(), "COM9");
  EXPECT_EQ(Image(), file.substr(0, 1036));
}

TEST_F(SettingsFile, AnyNonZeroByteAt520IsTrue) {
  std::string file(1036, '\0');
  file[520] = 7;
  WriteFileBytes(SettingsFileName, file);
  LoadSettings();
  EXPECT_TRUE(Settings.WriteAllReceived);
  Settings.WriteAllReceived = false;
  EXPECT_EQ(Settings.WriteAllReceived.raw, 0);
}

TEST_F(SettingsFile, TerminalCharLengthAboveOneLoadsAsOne) {
  std::string file(1036, '\0');
  file[512] = 9;
  file[513] = 26;
  WriteFileBytes(SettingsFileName, file);
  LoadSettings();
  EXPECT_EQ(Settings.TerminalChar.length, 1);
  EXPECT_EQ(Settings.TerminalChar.str(), "\x1A");
}

TEST_F(SettingsFile, DefaultsAfterALoadKeepGapsAndTheTerminalByte) {
  std::string file(1036, '\x55');
  file[0] = 9;
  file[512] = 1;
  file[513] = 26;
  WriteFileBytes(SettingsFileName, file);
  LoadSettings();
  SetDefaultSettings();
  const std::string image = Image();
  EXPECT_EQ(image[512], 0) << "terminal char: only the length byte is cleared";
  EXPECT_EQ(image[513], 26);
  EXPECT_EQ(image.substr(514, 2), "\x55\x55");
  EXPECT_EQ(image.substr(1033, 3), "\x55\x55\x55");
  EXPECT_EQ(image[5], '\x55') << "bytes beyond COM1 keep the loaded ones";
  EXPECT_EQ(Settings.PortName.str(), "COM1");
  EXPECT_EQ(Settings.ReadTimeoutMs, 300u);
  EXPECT_FALSE(Settings.WriteAllReceived);
}

TEST_F(SettingsFile, ShortFileRaisesAndLeavesTheRecordAsItWas) {
  SetDefaultSettings();
  const std::string before = Image();
  WriteFileBytes(SettingsFileName, "0123456789");
  try {
    LoadSettings();
    FAIL() << "expected EInOutError";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 100);
    EXPECT_STREQ(e.what(), "Read beyond end of file");
  }
  EXPECT_EQ(Image(), before);
  WriteFileBytes(SettingsFileName, "");
  EXPECT_THROW(LoadSettings(), rtl::EInOutError);
  EXPECT_EQ(Image(), before);
}

TEST_F(SettingsFile, NoFileIsNoErrorForLoadOrDelete) {
  SetDefaultSettings();
  const std::string before = Image();
  EXPECT_NO_THROW(LoadSettings());
  EXPECT_EQ(Image(), before);
  EXPECT_NO_THROW(DeleteSettingsFile());
}

TEST_F(SettingsFile, FolderNamedLikeTheFileCountsAsNoFileAndRefusesTheSave) {
  ASSERT_EQ(mkdir(SettingsFileName, 0777), 0);
  SetDefaultSettings();
  EXPECT_NO_THROW(LoadSettings());
  EXPECT_NO_THROW(DeleteSettingsFile());
  try {
    SaveSettings();
    FAIL() << "expected EInOutError";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 5);
    EXPECT_STREQ(e.what(), "File access denied");
  }
  EXPECT_TRUE(testing_support::PathExists(SettingsFileName));
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFileIntact) {
  SetDefaultSettings();
  SaveSettings();
  const std::string old = ReadFileBytes(SettingsFileName);
  Settings.PortName = "COM9";
  chmod(SettingsFileName, 0444);  // a read-only settings file refuses the save
  try {
    SaveSettings();
    FAIL() << "expected EInOutError";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 5);
  }
  EXPECT_EQ(ReadFileBytes(SettingsFileName), old);
  EXPECT_EQ(Settings.PortName.str(), "COM9") << "a failed save never changes the record";
  chmod(SettingsFileName, 0644);
  // A new image that cannot be written (the process may write no file that large) leaves the
  // old file, and nothing beside it.
  {
    const FileSizeLimit limit(512);
    EXPECT_THROW(SaveSettings(), rtl::EInOutError);
  }
  EXPECT_EQ(ReadFileBytes(SettingsFileName), old);
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{SettingsFileName}));
}

TEST_F(SettingsFile, SaveReplacesAndDeleteRemoves) {
  SetDefaultSettings();
  SaveSettings();
  Settings.PortName = "COM2";
  SaveSettings();
  EXPECT_EQ(ReadFileBytes(SettingsFileName).substr(0, 5),
            "\x04"
            "COM2");
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{SettingsFileName})) << "nothing left beside";
  DeleteSettingsFile();
  EXPECT_FALSE(testing_support::PathExists(SettingsFileName));
}

TEST_F(SettingsFile, SaveThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  mkdir("store", 0777);
  mkdir("sub", 0777);
  const struct {
    const char* what;
    const char* linkTarget;  // what the settings file's link says
    const char* fileSaved;   // the file that must receive the image
  } cases[] = {
      {"link to a file beside it", "mine.dat", "mine.dat"},
      {"link into another folder", "store/settings.bin", "store/settings.bin"},
      {"link to a link", "sub/up", "store/settings.bin"},
      {"dangling link: its target is made", "store/new.bin", "store/new.bin"},
  };
  ASSERT_EQ(symlink("../store/settings.bin", "sub/up"), 0);
  for (const auto& c : cases) {
    WriteFileBytes("mine.dat", "old");
    WriteFileBytes("store/settings.bin", "old");
    unlink("store/new.bin");
    unlink(SettingsFileName);
    ASSERT_EQ(symlink(c.linkTarget, SettingsFileName), 0) << c.what;
    SetDefaultSettings();
    Settings.PortName = "COM7";
    SaveSettings();
    EXPECT_TRUE(IsLink(SettingsFileName)) << "the link stays a link: " << c.what;
    EXPECT_EQ(ReadFileBytes(c.fileSaved), Image()) << c.what;
    EXPECT_EQ(FolderEntries("store"),
              (std::set<std::string>{"settings.bin", std::string(c.fileSaved) == "store/new.bin"
                                                         ? "new.bin"
                                                         : "settings.bin"}))
        << "nothing left beside it: " << c.what;
    std::memset(&Settings, 0, sizeof Settings);
    LoadSettings();
    EXPECT_EQ(Settings.PortName.str(), "COM7") << c.what;
  }
}

TEST_F(SettingsFile, SaveKeepsTheOldFilesPermissionBits) {
  const mode_t mask = umask(022);
  for (const mode_t mode : {0600, 0640, 0660, 0664, 0606}) {
    WriteFileBytes(SettingsFileName, "old");
    chmod(SettingsFileName, mode);
    SetDefaultSettings();
    SaveSettings();
    EXPECT_EQ(Permissions(SettingsFileName), mode) << std::oct << mode;
    EXPECT_EQ(ReadFileBytes(SettingsFileName), Image());
  }
  unlink(SettingsFileName);
  SaveSettings();
  EXPECT_EQ(Permissions(SettingsFileName), 0644u) << "a new file: 0666 less the umask";
  umask(mask);
}

TEST_F(SettingsFile, UsersFilesBesideTheSettingsFileAreNeverTouched) {
  // Names a careless save might pick for its new image.
  const std::set<std::string> users = {
      std::string(SettingsFileName) + ".new", std::string(SettingsFileName) + ".tmp",
      std::string(SettingsFileName) + ".saving-", std::string(SettingsFileName) + "~"};
  for (const auto& name : users) WriteFileBytes(name, "the user's own " + name);
  SetDefaultSettings();
  SaveSettings();  // no old file
  Settings.PortName = "COM4";
  SaveSettings();  // over the old file
  for (const auto& name : users) EXPECT_EQ(ReadFileBytes(name), "the user's own " + name);
  std::set<std::string> expected = users;
  expected.insert(SettingsFileName);
  EXPECT_EQ(FolderEntries(), expected) << "no new image is left behind";
  EXPECT_EQ(ReadFileBytes(SettingsFileName), Image());
}

// Saving as an ordinary user, in a folder that takes no new file. Exit codes tell the parent what
// happened: 0 saved, 1 the file holds something else, otherwise the raised code.
void SaveAsNobody(const std::string& folderPath) {
  if (chdir(folderPath.c_str()) != 0) _exit(90);
  SetDefaultSettings();
  Settings.PortName = "COM7";
  try {
    SaveSettings();
  } catch (const rtl::EInOutError& e) {
    _exit(e.ErrorCode);
  }
  _exit(ReadFileBytes(SettingsFileName) == Image() ? 0 : 1);
}

TEST_F(SettingsFile, FolderThatTakesNoNewFile) {
  const struct {
    const char* what;
    mode_t folderMode;
    bool fileThere;
    mode_t fileMode;
    int exitCode;
    bool saved;
  } cases[] = {
      {"read-only folder, writable settings file: written in place", 0555, true, 0666, 0, true},
      {"read-only folder, read-only settings file: refused with 5", 0555, true, 0644, 5, false},
      {"read-only folder, no settings file: refused with 5", 0555, false, 0, 5, false},
      {"shared folder, another user's writable settings file: written in place", 01777, true, 0666,
       0, true},
  };
  for (const auto& c : cases) {
    const std::string dir = folder / "ro";
    const std::string file = dir + "/" + SettingsFileName;
    mkdir(dir.c_str(), 0777);
    chmod(dir.c_str(), 0777);
    unlink(file.c_str());
    if (c.fileThere) {
      WriteFileBytes(file, "old");
      chmod(file.c_str(), c.fileMode);
    }
    chmod(dir.c_str(), c.folderMode);
    const int status = testing_support::RunAsNobody(SaveAsNobody, dir);
    if (status == -1) GTEST_SKIP() << "needs root to act as another user";
    EXPECT_EQ(status, c.exitCode) << c.what;
    SetDefaultSettings();
    Settings.PortName = "COM7";
    if (c.fileThere) {
      EXPECT_EQ(ReadFileBytes(file), c.saved ? Image() : "old") << c.what;
      EXPECT_EQ(Permissions(file), c.fileMode) << c.what;
    }
    EXPECT_EQ(FolderEntries(dir).size(), c.fileThere ? 1u : 0u) << "nothing left: " << c.what;
  }
}

}  // namespace
