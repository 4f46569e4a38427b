// The per-user options file in a temporary XDG configuration folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/forms/options_file.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace forms;

class OptionsFile : public ::testing::Test {
 protected:
  // The file member is built before SetUp runs, so its path has to come from the variable at the
  // time of use, not at construction.
  void SetUp() override { setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  testing_support::TempFolder folder;
  TOptionsFile file{"app", "options.conf"};
};

TEST_F(OptionsFile, LivesInTheCallersXdgFolderAndReadsBackAsWritten) {
  EXPECT_EQ(file.Path(), folder / "app/options.conf");
  // A missing key gives nullopt, which keeps it apart from a stored false.
  EXPECT_EQ(file.ReadFlag("Reconnect"), std::nullopt) << "missing file: nothing";
  EXPECT_EQ(file.ReadText("Log"), std::nullopt);
  EXPECT_TRUE(file.ReadList("History").empty());

  // The length 5 is passed because the string begins with a zero byte, which would otherwise end
  // it at once.
  const std::vector<std::string> lines = {"AT+GMR", std::string("\x00\xff\r\n\xe9", 5), "",
                                          "*fw.bin"};
  const std::string text("path\xff\n=;#", 9);
  ASSERT_TRUE(file.Write({.flags = {{"Reconnect", false}}, .texts = {{"Log", text}}}));
  // This write names only the list, so the flag and text read below must have been carried over
  // from the first write.
  ASSERT_TRUE(file.Write({.lists = {{"History", lines}}}));
  EXPECT_TRUE(testing_support::PathExists(folder / "app/options.conf"));
  EXPECT_EQ(file.ReadFlag("Reconnect"), false) << "a later write keeps the other keys";
  EXPECT_EQ(file.ReadText("Log"), text) << "every byte kept";
  EXPECT_EQ(file.ReadList("History"), lines) << "every byte kept, empty entries too";
}

TEST_F(OptionsFile, AFolderThatCannotBeWrittenIsToldAndTheOldFileStays) {
  // True is stored first and false is tried later, so the value read at the end tells which write
  // reached the file.
  ASSERT_TRUE(file.Write({.flags = {{"View/Hex", true}}}));
  // A file where the folder should be makes the options folder impossible to create.
  setenv("XDG_CONFIG_HOME", (folder / "plain-file").c_str(), 1);
  testing_support::WriteFileBytes(folder / "plain-file", "x");
  EXPECT_FALSE(file.Write({.flags = {{"View/Hex", false}}}));
  EXPECT_EQ(file.ReadFlag("View/Hex"), std::nullopt) << "nothing stored there";
  // The same object finds the first file again once the variable points back.
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  EXPECT_EQ(file.ReadFlag("View/Hex"), true) << "the file that was written is unchanged";
}

}  // namespace
