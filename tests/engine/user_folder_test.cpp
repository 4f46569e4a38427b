/*
 * Checks how the program's data folder is chosen and how it is entered. The table gives
 * UserFolderPath the two environment values as arguments, so the real environment is neither read
 * nor changed. The EnterFolder tests work on real folders inside a TempFolder and read the result
 * back through getcwd, since the working folder is state shared by the whole process.
 */
#include "engine/user_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <ostream>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

using testing_support::PathExists;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// Paths in the rows that begin with "@" stand under an absolute root folder of the test run,
// so that no row names a folder of a real machine.
struct PathCase {
  const char* name;
  const char* xdgDataHome;  // nullptr: unset
  const char* home;         // nullptr: unset
  const char* folder;
};
// Lets a failing row print as its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.name; }

// "@data/" becomes the root plus "/data/", keeping its trailing slash. Null becomes an empty
// string; other paths come back unchanged, so relative ones stay relative.
std::string Rooted(const char* path) {
  if (path == nullptr || path[0] != '@') return path ? path : "";
  static const std::string root = testing::TempDir() + "user-folder-rows";
  return root + "/" + (path + 1);
}

class UserFolderPathTable : public testing::TestWithParam<PathCase> {};

TEST_P(UserFolderPathTable, FollowsTheDataHome) {
  const PathCase& row = GetParam();
  const std::string xdg = Rooted(row.xdgDataHome), home = Rooted(row.home);
  // Rooted turns null into "", so null is passed on separately here to keep unset and empty
  // distinct.
  EXPECT_EQ(
      UserFolderPath(row.xdgDataHome ? xdg.c_str() : nullptr, row.home ? home.c_str() : nullptr),
      Rooted(row.folder));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserFolderPathTable,
    testing::Values(PathCase{"data_home_set", "@data", "@home", "@data/vovaredu"},
                    PathCase{"data_home_trailing_slash", "@data/", "@home", "@data/vovaredu"},
                    PathCase{"data_home_unset", nullptr, "@home", "@home/.local/share/vovaredu"},
                    PathCase{"data_home_empty", "", "@home", "@home/.local/share/vovaredu"},
                    PathCase{"data_home_relative_is_ignored", "data", "@home/",
                             "@home/.local/share/vovaredu"},
                    PathCase{"no_home", nullptr, nullptr, ""},
                    PathCase{"relative_home", "", "ann", ""}),
    [](const testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

std::string WorkingFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(EnterFolder, MakesEveryMissingLevelAndEntersIt) {
  TempFolder folder;
  const std::string target = folder / ".local/share/vovaredu";
  EXPECT_EQ(EnterFolder(target), 0);
  // getcwd gives a path without symbolic links, so the temporary folder's path must hold none
  // either.
  EXPECT_EQ(WorkingFolder(), target);
  // A second start finds it in place.
  EXPECT_EQ(EnterFolder(target), 0);
  EXPECT_EQ(WorkingFolder(), target);
}

TEST(EnterFolder, AFileInTheWayFailsAndLeavesTheWorkingFolder) {
  TempFolder folder;
  WriteFileBytes("share", "not a folder");
  const std::string before = WorkingFolder();
  // The file stands once in the middle of the path and once at its end; both give the same code.
  EXPECT_EQ(EnterFolder(folder / "share/vovaredu"), 183);
  EXPECT_EQ(EnterFolder(folder / "share"), 183);
  EXPECT_EQ(WorkingFolder(), before);
  EXPECT_FALSE(PathExists(folder / "share/vovaredu"));
}

}  // namespace
