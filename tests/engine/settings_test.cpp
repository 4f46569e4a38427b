/*
 * Checks the settings record's way to disk and back, down to single bytes: a record is filled,
 * SaveSettings writes its 1036-byte image under SettingsFileName, and LoadSettings takes such an
 * image in again. The tests use relative names and compare whole folder listings, so the current
 * folder must start out empty. Later ones make the save fail or go through links, and hold that
 * the old file, its mode and its neighbours survive. The umask and the file size limit belong to
 * the whole process, so tests that change them put them back.
 */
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

// Hidden entries are listed too, so a temporary file left beside the settings shows up as an extra
// name.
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
    // Past the limit the system sends SIGXFSZ, whose default action ends the process; ignored, it
    // lets the write fail with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
    // limit again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

// Follows links. A path that cannot be read gives 0, the same as a file with no bits set.
mode_t Permissions(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string Image(const TSettings& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

class SettingsFile : public testing::Test {
 protected:
  // Clears the gaps between the fields as well, since Image copies them and the comparisons see
  // them.
  void SetUp() override { std::memset(&record, 0, sizeof record); }
  TempFolder folder;
  TSettings record;  // every byte zero, as at process start
};

// Fixes the file layout. A text takes 256 bytes: its length, then room for 255 characters. So the
// port is at 0, the settings line at 256, and further texts at 521 and 777. The terminal character
// has its length at 512 and its byte at 513, and WriteAllReceived is at 520.
TEST_F(SettingsFile, DefaultImageHasBytesOnlyWhereTheDefaultsAre) {
  SetDefaultSettings(record);
  SaveSettings(record);
  const std::string file = ReadFileBytes(SettingsFileName);
  ASSERT_EQ(file.size(), 1036u);
  std::string expected(1036, '\0');
  const auto put = [&](std::size_t at, const std::string& text) {
    expected[at] = static_cast<char>(text.size());
    expected.replace(at + 1, text.size(), text);
  };
  put(0, "COM1");
  put(256, "baud=115200 parity=N data=8 stop=1");
  // The read timeout, low byte first: 0x2C + 0x01 * 256 = 300.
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
  SetDefaultSettings(record);
  record.SettingsLine = std::string(300, 's');
  SaveSettings(record);
  const std::string file = ReadFileBytes(SettingsFileName);
  // The length has one byte, so 255 is the most it can tell; the cast keeps a signed char from
  // reading as -1.
  EXPECT_EQ(static_cast<unsigned char>(file[256]), 255);
  EXPECT_EQ(file.substr(257, 255), std::string(255, 's'));
}

TEST_F(SettingsFile, ShorterValueLeavesTheLongerValuesDigitBehind) {
  SetDefaultSettings(record);
  record.PortName = "COM12";
  record.PortName = "COM3";
  SaveSettings(record);
  const std::string file = ReadFileBytes(SettingsFileName);
  EXPECT_EQ(file[0], 4);
  EXPECT_EQ(file.substr(1, 4), "COM3");
  // An assignment writes the new length and characters and leaves the rest of the old text, so the
  // 2 of COM12 stays at offset 5. It reaches the file and comes back on load, but the length 4
  // keeps it out of the value.
  EXPECT_EQ(file[5], '2');
  std::memset(&record, 0, sizeof record);
  LoadSettings(record);
  EXPECT_EQ(record.PortName.str(), "COM3");
  EXPECT_EQ(Image(record), file) << "a load takes the file byte for byte";
}

TEST_F(SettingsFile, LargestReadTimeoutRoundTrips) {
  SetDefaultSettings(record);
  record.ReadTimeoutMs = 4294967295u;
  SaveSettings(record);
  EXPECT_EQ(ReadFileBytes(SettingsFileName).substr(516, 4), "\xFF\xFF\xFF\xFF");
  record.ReadTimeoutMs = 0;
  LoadSettings(record);
  EXPECT_EQ(record.ReadTimeoutMs, 4294967295u);
}

TEST_F(SettingsFile, LongerFileLoadsItsFirst1036Bytes) {
  std::string file(2000, '\x7A');
  file[0] = 4;
  file.replace(1, 4, "COM9");
  // A terminal length above one is lowered on load. The filler 0x7A would be such a length, and
  // the image would then differ from the file here.
  file[512] = 1;
  WriteFileBytes(SettingsFileName, file);
  LoadSettings(record);
  EXPECT_EQ(record.PortName.str(), "COM9");
  EXPECT_EQ(Image(record), file.substr(0, 1036));
}

TEST_F(SettingsFile, AnyNonZeroByteAt520IsTrue) {
  std::string file(1036, '\0');
  file[520] = 7;
  WriteFileBytes(SettingsFileName, file);
  LoadSettings(record);
  EXPECT_TRUE(record.WriteAllReceived);
  record.WriteAllReceived = false;
  EXPECT_EQ(record.WriteAllReceived.raw, 0);
}

TEST_F(SettingsFile, TerminalCharLengthAboveOneLoadsAsOne) {
  std::string file(1036, '\0');
  file[512] = 9;
  file[513] = 26;
  WriteFileBytes(SettingsFileName, file);
  LoadSettings(record);
  // With a length of 9 the text would run past its one character into the gap and the timeout.
  EXPECT_EQ(record.TerminalChar.length, 1);
  EXPECT_EQ(record.TerminalChar.str(), "\x1A");
}

TEST_F(SettingsFile, DefaultsAfterALoadKeepGapsAndTheTerminalByte) {
  std::string file(1036, '\x55');
  file[0] = 9;
  file[512] = 1;
  file[513] = 26;
  WriteFileBytes(SettingsFileName, file);
  LoadSettings(record);
  // The loaded filler shows what SetDefaultSettings leaves alone: 514 and 515 lie before the
  // timeout and 1033 to 1035 behind the last text, and belong to no field.
  SetDefaultSettings(record);
  const std::string image = Image(record);
  EXPECT_EQ(image[512], 0) << "terminal char: only the length byte is cleared";
  EXPECT_EQ(image[513], 26);
  EXPECT_EQ(image.substr(514, 2), "\x55\x55");
  EXPECT_EQ(image.substr(1033, 3), "\x55\x55\x55");
  EXPECT_EQ(image[5], '\x55') << "bytes beyond COM1 keep the loaded ones";
  EXPECT_EQ(record.PortName.str(), "COM1");
  EXPECT_EQ(record.ReadTimeoutMs, 300u);
  EXPECT_FALSE(record.WriteAllReceived);
}

TEST_F(SettingsFile, ShortFileRaisesAndLeavesTheRecordAsItWas) {
  SetDefaultSettings(record);
  const std::string before = Image(record);
  // Ten bytes are too few for a record. Had the load read straight into the record, they would be
  // in it when the error is raised. An empty file counts as short too, unlike a missing one.
  WriteFileBytes(SettingsFileName, "0123456789");
  try {
    LoadSettings(record);
    FAIL() << "expected EInOutError";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 100);
    EXPECT_STREQ(e.what(), "Read beyond end of file");
  }
  EXPECT_EQ(Image(record), before);
  WriteFileBytes(SettingsFileName, "");
  EXPECT_THROW(LoadSettings(record), rtl::EInOutError);
  EXPECT_EQ(Image(record), before);
}

TEST_F(SettingsFile, NoFileIsNoErrorForLoadOrDelete) {
  SetDefaultSettings(record);
  const std::string before = Image(record);
  EXPECT_NO_THROW(LoadSettings(record));
  EXPECT_EQ(Image(record), before);
  EXPECT_NO_THROW(DeleteSettingsFile());
}

// A folder in the file's place is passed over by load and delete, but a save has nowhere to write
// and says so. The last check shows that the delete left the folder standing.
TEST_F(SettingsFile, FolderNamedLikeTheFileCountsAsNoFileAndRefusesTheSave) {
  ASSERT_EQ(mkdir(SettingsFileName, 0777), 0);
  SetDefaultSettings(record);
  EXPECT_NO_THROW(LoadSettings(record));
  EXPECT_NO_THROW(DeleteSettingsFile());
  try {
    SaveSettings(record);
    FAIL() << "expected EInOutError";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 5);
    EXPECT_STREQ(e.what(), "File access denied");
  }
  EXPECT_TRUE(testing_support::PathExists(SettingsFileName));
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFileIntact) {
  SetDefaultSettings(record);
  SaveSettings(record);
  const std::string old = ReadFileBytes(SettingsFileName);
  record.PortName = "COM9";
  // Renaming a new file over this one would need rights on the folder alone, so the save has to
  // mind the file's own mode to refuse here.
  chmod(SettingsFileName, 0444);  // a read-only settings file refuses the save
  try {
    SaveSettings(record);
    FAIL() << "expected EInOutError";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 5);
  }
  EXPECT_EQ(ReadFileBytes(SettingsFileName), old);
  EXPECT_EQ(record.PortName.str(), "COM9") << "a failed save never changes the record";
  chmod(SettingsFileName, 0644);
  // A new image that cannot be written (the process may write no file that large) leaves the
  // old file, and nothing beside it.
  {
    // 512 is less than the 1036 bytes of the image, so the write breaks off part way. The limit
    // ends with the block, before the checks below.
    const FileSizeLimit limit(512);
    EXPECT_THROW(SaveSettings(record), rtl::EInOutError);
  }
  EXPECT_EQ(ReadFileBytes(SettingsFileName), old);
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{SettingsFileName}));
}

TEST_F(SettingsFile, SaveReplacesAndDeleteRemoves) {
  SetDefaultSettings(record);
  SaveSettings(record);
  record.PortName = "COM2";
  SaveSettings(record);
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
  // A relative link is resolved from the folder it lies in, so sub/up needs the .. to reach store,
  // and the save must follow both links in turn.
  ASSERT_EQ(symlink("../store/settings.bin", "sub/up"), 0);
  for (const auto& c : cases) {
    WriteFileBytes("mine.dat", "old");
    WriteFileBytes("store/settings.bin", "old");
    // Removed again for each case, so that the link to it dangles; the settings link goes next
    // because symlink fails on a name that exists.
    unlink("store/new.bin");
    unlink(SettingsFileName);
    ASSERT_EQ(symlink(c.linkTarget, SettingsFileName), 0) << c.what;
    SetDefaultSettings(record);
    record.PortName = "COM7";
    SaveSettings(record);
    EXPECT_TRUE(IsLink(SettingsFileName)) << "the link stays a link: " << c.what;
    EXPECT_EQ(ReadFileBytes(c.fileSaved), Image(record)) << c.what;
    EXPECT_EQ(FolderEntries("store"),
              (std::set<std::string>{"settings.bin", std::string(c.fileSaved) == "store/new.bin"
                                                         ? "new.bin"
                                                         : "settings.bin"}))
        << "nothing left beside it: " << c.what;
    std::memset(&record, 0, sizeof record);
    LoadSettings(record);
    EXPECT_EQ(record.PortName.str(), "COM7") << c.what;
  }
}

TEST_F(SettingsFile, SaveKeepsTheOldFilesPermissionBits) {
  // A known mask makes the numbers certain. A file made with 0660 under 022 would end up as 0640,
  // so keeping the old bits takes more than passing them when the new file is made.
  const mode_t mask = umask(022);
  for (const mode_t mode : {0600, 0640, 0660, 0664, 0606}) {
    WriteFileBytes(SettingsFileName, "old");
    chmod(SettingsFileName, mode);
    SetDefaultSettings(record);
    SaveSettings(record);
    EXPECT_EQ(Permissions(SettingsFileName), mode) << std::oct << mode;
    EXPECT_EQ(ReadFileBytes(SettingsFileName), Image(record));
  }
  unlink(SettingsFileName);
  SaveSettings(record);
  EXPECT_EQ(Permissions(SettingsFileName), 0644u) << "a new file: 0666 less the umask";
  umask(mask);
}

TEST_F(SettingsFile, UsersFilesBesideTheSettingsFileAreNeverTouched) {
  // Names a careless save might pick for its new image.
  const std::set<std::string> users = {
      std::string(SettingsFileName) + ".new", std::string(SettingsFileName) + ".tmp",
      std::string(SettingsFileName) + ".saving-", std::string(SettingsFileName) + "~"};
  for (const auto& name : users) WriteFileBytes(name, "the user's own " + name);
  SetDefaultSettings(record);
  SaveSettings(record);  // no old file
  record.PortName = "COM4";
  SaveSettings(record);  // over the old file
  for (const auto& name : users) EXPECT_EQ(ReadFileBytes(name), "the user's own " + name);
  std::set<std::string> expected = users;
  expected.insert(SettingsFileName);
  EXPECT_EQ(FolderEntries(), expected) << "no new image is left behind";
  EXPECT_EQ(ReadFileBytes(SettingsFileName), Image(record));
}

// Saving as an ordinary user, in a folder that takes no new file. Exit codes tell the parent what
// happened: 0 saved, 1 the file holds something else, otherwise the raised code.
void SaveAsNobody(const std::string& folderPath) {
  // Leaves by _exit, which skips the exit handlers and buffered output a child takes over from its
  // parent. 90 marks a folder it could not enter.
  if (chdir(folderPath.c_str()) != 0) _exit(90);
  TSettings record{};
  SetDefaultSettings(record);
  record.PortName = "COM7";
  try {
    SaveSettings(record);
  } catch (const rtl::EInOutError& e) {
    _exit(e.ErrorCode);
  }
  _exit(ReadFileBytes(SettingsFileName) == Image(record) ? 0 : 1);
}

// Where the folder takes no new file, the old one is written in place if its own mode allows it.
// In the 01777 folder a new file can be made, but the sticky bit keeps a user who owns neither the
// folder nor the old file from renaming over it, so that case is written in place too.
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
    // From the second case on the folder still has the last case's mode, so it is opened up before
    // the file in it is changed.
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
    SetDefaultSettings(record);
    record.PortName = "COM7";
    if (c.fileThere) {
      EXPECT_EQ(ReadFileBytes(file), c.saved ? Image(record) : "old") << c.what;
      EXPECT_EQ(Permissions(file), c.fileMode) << c.what;
    }
    EXPECT_EQ(FolderEntries(dir).size(), c.fileThere ? 1u : 0u) << "nothing left: " << c.what;
  }
}

}  // namespace
