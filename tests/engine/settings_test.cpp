#include "engine/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/rtl/errors.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

std::string Image() { return std::string(reinterpret_cast<const char*>(&Settings), sizeof Settings); }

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
  // A new image that cannot be written (its name taken by a folder) leaves the old file too.
  mkdir((std::string(SettingsFileName) + ".new").c_str(), 0777);
  EXPECT_THROW(SaveSettings(), rtl::EInOutError);
  EXPECT_EQ(ReadFileBytes(SettingsFileName), old);
}

TEST_F(SettingsFile, SaveReplacesAndDeleteRemoves) {
  SetDefaultSettings();
  SaveSettings();
  Settings.PortName = "COM2";
  SaveSettings();
  EXPECT_EQ(ReadFileBytes(SettingsFileName).substr(0, 5), "\x04" "COM2");
  EXPECT_FALSE(testing_support::PathExists(std::string(SettingsFileName) + ".new"));
  DeleteSettingsFile();
  EXPECT_FALSE(testing_support::PathExists(SettingsFileName));
}

}  // namespace
