// The per-user options file in a temporary XDG configuration folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/forms/user_options.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace forms;

// Points XDG_CONFIG_HOME at a temporary folder, so the tests leave the user's own options alone.
// The path is looked up at each call, which lets a test change the variable midway.
class UserOptions : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  testing_support::TempFolder folder;
};

TEST_F(UserOptions, LiveInTheXdgFolderAndReadBackAsWritten) {
  EXPECT_EQ(UserOptionsPath(), folder / "vovaredu/options.conf");
  // Asked with both fallbacks, since a single question could be answered by a fixed value.
  EXPECT_TRUE(ReadBoolOption("Reconnect", true)) << "missing file: the fallback";
  EXPECT_FALSE(ReadBoolOption("Reconnect", false));
  EXPECT_TRUE(ReadListOption("History").empty());

  // The length is given because the entry begins with a zero byte, where a plain C string would
  // already end.
  const std::vector<std::string> lines = {"AT+GMR", std::string("\x00\xff\r\n\xe9", 5), "",
                                          "*fw.bin"};
  ASSERT_TRUE(WriteBoolOption("Reconnect", false));
  ASSERT_TRUE(WriteListOption("History", lines));
  EXPECT_TRUE(testing_support::PathExists(folder / "vovaredu/options.conf"));
  // The fallback is the opposite of what was stored, so a lost value would show.
  EXPECT_FALSE(ReadBoolOption("Reconnect", true));
  EXPECT_EQ(ReadListOption("History"), lines) << "every byte kept, empty entries too";
}

TEST_F(UserOptions, AFolderThatCannotBeWrittenIsToldAndTheOldFileStays) {
  ASSERT_TRUE(WriteBoolOption("View/Hex", true));
  // A file where the folder should be makes the options folder impossible to create.
  setenv("XDG_CONFIG_HOME", (folder / "plain-file").c_str(), 1);
  testing_support::WriteFileBytes(folder / "plain-file", "x");
  // The path now leads through a plain file, so the write must fail and say so.
  EXPECT_FALSE(WriteBoolOption("View/Hex", false));
  EXPECT_TRUE(ReadBoolOption("View/Hex", true)) << "nothing stored there: the fallback";
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  EXPECT_TRUE(ReadBoolOption("View/Hex", false)) << "the file that was written is unchanged";
}

}  // namespace
