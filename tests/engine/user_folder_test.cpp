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

struct PathCase {
  const char* name;
  const char* xdgDataHome;  // nullptr: unset
  const char* home;
  std::string folder;
};
std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.name; }

class UserFolderPathTable : public testing::TestWithParam<PathCase> {};

TEST_P(UserFolderPathTable, FollowsTheDataHome) {
  EXPECT_EQ(UserFolderPath(GetParam().xdgDataHome, GetParam().home), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserFolderPathTable,
    testing::Values(
        PathCase{"data_home_set", "/srv/ann/data", "/home/ann", "/srv/ann/data/vovaredu"},
        PathCase{"data_home_trailing_slash", "/srv/ann/data/", "/home/ann",
                 "/srv/ann/data/vovaredu"},
        PathCase{"data_home_unset", nullptr, "/home/ann", "/home/ann/.local/share/vovaredu"},
        PathCase{"data_home_empty", "", "/home/ann", "/home/ann/.local/share/vovaredu"},
        PathCase{"data_home_relative_is_ignored", "data", "/home/ann/",
                 "/home/ann/.local/share/vovaredu"},
        PathCase{"no_home", nullptr, nullptr, ""}, PathCase{"relative_home", "", "ann", ""}),
    [](const testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

std::string WorkingFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(EnterFolder, MakesEveryMissingLevelAndEntersIt) {
  TempFolder folder;
  const std::string target = folder / ".local/share/vovaredu";
  EXPECT_EQ(EnterFolder(target), 0);
  EXPECT_EQ(WorkingFolder(), target);
  // A second start finds it in place.
  EXPECT_EQ(EnterFolder(target), 0);
  EXPECT_EQ(WorkingFolder(), target);
}

TEST(EnterFolder, AFileInTheWayFailsAndLeavesTheWorkingFolder) {
  TempFolder folder;
  WriteFileBytes("share", "not a folder");
  const std::string before = WorkingFolder();
  EXPECT_EQ(EnterFolder(folder / "share/vovaredu"), 183);
  EXPECT_EQ(EnterFolder(folder / "share"), 183);
  EXPECT_EQ(WorkingFolder(), before);
  EXPECT_FALSE(PathExists(folder / "share/vovaredu"));
}

}  // namespace
