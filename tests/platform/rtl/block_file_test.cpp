/*
 * Checks the file class and the path functions on real files, mostly through the numeric codes
 * they return, with 0 for success. Tests that touch the disk make a TempFolder first and then use
 * bare relative names, so they count on it being the working directory while it lives. BlockFile
 * hands its code back, while RaisingBlockFile throws it as an EInOutError. Several tests fill a
 * result variable beforehand to show that a failed call leaves it alone.
 */
#include "platform/rtl/block_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/file_system.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

TEST(BlockFile, WritesReadsSizesAndSeeks) {
  TempFolder folder;
  rtl::BlockFile file;
  ASSERT_EQ(file.CreateOrTruncate("data.bin", rtl::kShareReadWrite), 0);
  // The count includes the zero byte written in the literal, which shows that data is taken by
  // length and not as a C string.
  ASSERT_EQ(file.Write("hello\0", 6), 0);
  std::size_t put = 0;
  ASSERT_EQ(file.WriteSome("world", 5, put), 0);
  EXPECT_EQ(put, 5u) << "a file takes every byte";
  std::int64_t size = -1;
  ASSERT_EQ(file.Size(size), 0);
  EXPECT_EQ(size, 11);
  // The writes left the position at the end. Byte 6 is the "w", just after "hello" and its zero.
  ASSERT_EQ(file.Seek(6), 0);
  char buffer[5] = {};
  ASSERT_EQ(file.Read(buffer, 5), 0);
  EXPECT_EQ(std::string(buffer, 5), "world");
  ASSERT_EQ(file.Close(), 0);
  // 6 + 5 = 11 bytes. Without the length the expected string would end at the zero byte.
  EXPECT_EQ(ReadFileBytes("data.bin"), std::string("hello\0world", 11));
}

TEST(BlockFile, ShortReadGives100) {
  TempFolder folder;
  WriteFileBytes("short.bin", "0123456789");
  rtl::BlockFile file;
  ASSERT_EQ(file.OpenExisting("short.bin", rtl::FileAccess::ReadOnly, rtl::kShareReadWrite), 0);
  char buffer[1036];
  // The buffer is larger than the file, so the read fails with 100, yet the ten bytes that were
  // there have been delivered. The rest of the buffer is not set and must not be compared.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 100);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
}

// Every step on a file that was not opened gives 103, Close included. The 5 and the 7 are marks
// that show the results were not written.
TEST(BlockFile, StepsOnAClosedFileGive103) {
  rtl::BlockFile file;
  char byte = 0;
  std::int64_t size = 5;
  EXPECT_EQ(file.Read(&byte, 1), 103);
  EXPECT_EQ(file.Write(&byte, 1), 103);
  std::size_t put = 7;
  EXPECT_EQ(file.WriteSome(&byte, 1, put), 103);
  EXPECT_EQ(put, 7u);
  EXPECT_EQ(file.Size(size), 103);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(file.Seek(0), 103);
  EXPECT_EQ(file.Close(), 103);
}

TEST(BlockFile, OpeningCodes) {
  TempFolder folder;
  mkdir("folder", 0777);
  WriteFileBytes("readonly.bin", "x");
  chmod("readonly.bin", 0444);
  // The code tells which part of the path failed: 2 when only the last name is missing, 3 when a
  // folder on the way is. An empty name counts as 3, and 5 stands for something that exists but
  // may not be opened this way.
  const struct {
    const char* what;
    const char* path;
    rtl::FileAccess access;
    rtl::IoResult code;
  } cases[] = {
      {"missing file", "missing.bin", rtl::FileAccess::ReadOnly, 2},
      {"missing folder on the way", "nofolder/missing.bin", rtl::FileAccess::ReadOnly, 3},
      {"backslash separates folders too", "nofolder\\missing.bin", rtl::FileAccess::ReadOnly, 3},
      {"folder in place of a file", "folder", rtl::FileAccess::ReadOnly, 5},
      {"folder opened for writing", "folder", rtl::FileAccess::ReadWrite, 5},
      {"read-only file opened for writing", "readonly.bin", rtl::FileAccess::ReadWrite, 5},
      {"empty name", "", rtl::FileAccess::ReadOnly, 3},
  };
  for (const auto& c : cases) {
    // A new object for each row, so that IsOpen speaks of this attempt alone.
    rtl::BlockFile file;
    EXPECT_EQ(file.OpenExisting(c.path, c.access, rtl::kShareReadWrite), c.code) << c.what;
    EXPECT_FALSE(file.IsOpen()) << c.what;
  }
  // The same file opens for reading, so the 5 above came from the access asked for.
  rtl::BlockFile readable;
  EXPECT_EQ(readable.OpenExisting("readonly.bin", rtl::FileAccess::ReadOnly, rtl::kShareReadWrite),
            0);
}

TEST(BlockFile, CreateOverReadOnlyFileOrFolderIsRefusedAndKeepsTheFile) {
  TempFolder folder;
  mkdir("folder", 0777);
  WriteFileBytes("readonly.bin", "keep");
  chmod("readonly.bin", 0444);
  rtl::BlockFile file;
  EXPECT_EQ(file.CreateOrTruncate("readonly.bin", rtl::kShareReadWrite), 5);
  EXPECT_EQ(file.CreateOrTruncate("folder", rtl::kShareReadWrite), 5);
  // The refusal has to come before any truncation, or the content would be gone although an error
  // was told.
  EXPECT_EQ(ReadFileBytes("readonly.bin"), "keep");
}

TEST(BlockFile, OpenForAppendingWritesAtTheEndAndMakesAMissingFile) {
  TempFolder folder;
  WriteFileBytes("log.txt", "one\n");
  rtl::BlockFile file;
  // The position starts behind the old content, so "two" follows "one" without a Seek. The same
  // object is used again after each Close.
  ASSERT_EQ(file.OpenForAppending("log.txt", rtl::kShareReadWrite), 0);
  ASSERT_EQ(file.Write("two\n", 4), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFileBytes("log.txt"), "one\ntwo\n");
  ASSERT_EQ(file.OpenForAppending("new.txt", rtl::kShareReadWrite), 0);
  ASSERT_EQ(file.Write("first", 5), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFileBytes("new.txt"), "first");

  // A file that is there but cannot be opened tells the open's own code, and stays closed.
  chmod("log.txt", 0444);
  EXPECT_EQ(file.OpenForAppending("log.txt", rtl::kShareReadWrite), 5);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadFileBytes("log.txt"), "one\ntwo\n");
}

TEST(BlockFile, ShareModesAreHonouredAmongOpeners) {
  TempFolder folder;
  WriteFileBytes("shared.bin", "abc");
  rtl::BlockFile exclusive;
  // The sharing rules hold between objects of one process too, which is what lets a single test
  // play both openers.
  ASSERT_EQ(exclusive.OpenExisting("shared.bin", rtl::FileAccess::ReadWrite, rtl::kShareNone), 0);
  rtl::BlockFile second;
  EXPECT_EQ(second.OpenExisting("shared.bin", rtl::FileAccess::ReadOnly, rtl::kShareReadWrite), 32);
  // Truncating is a change to the file, so the share check must come first. Done the other way
  // round, the refused call would already have emptied it.
  EXPECT_EQ(second.CreateOrTruncate("shared.bin", rtl::kShareReadWrite), 32);
  EXPECT_EQ(ReadFileBytes("shared.bin"), "abc") << "a refused truncation truncates nothing";
  exclusive.Close();
  // Stays open while `readersOnly` opens below. That works because this one only reads, and
  // reading is what kShareRead lets others do.
  EXPECT_EQ(second.OpenExisting("shared.bin", rtl::FileAccess::ReadOnly, rtl::kShareReadWrite), 0);

  rtl::BlockFile readersOnly;  // shares reading only: a writer is refused, a reader is not
  ASSERT_EQ(readersOnly.OpenExisting("shared.bin", rtl::FileAccess::ReadOnly, rtl::kShareRead), 0);
  rtl::BlockFile writer, reader;
  EXPECT_EQ(writer.OpenExisting("shared.bin", rtl::FileAccess::ReadWrite, rtl::kShareReadWrite),
            32);
  // Leaves `readersOnly` as the only holder, so the reader's success depends on its share mode
  // alone.
  second.Close();
  EXPECT_EQ(reader.OpenExisting("shared.bin", rtl::FileAccess::ReadOnly, rtl::kShareReadWrite), 0);
}

// A second opener is refused (32) when it wants what the first does not share, or the first
// holds what it does not share; the first stays open either way.
TEST(BlockFile, ShareModesOfTwoOpenersAsATable) {
  using rtl::FileAccess;
  constexpr FileAccess R = FileAccess::ReadOnly, RW = FileAccess::ReadWrite;
  // The rule works in both directions. With the first reading and sharing only reading, a second
  // that wants to write gets 32. With the first writing and sharing all, a second that shares only
  // reading gets 32 as well, because the first already holds the writing it will not share.
  const struct {
    const char* what;
    FileAccess firstAccess;
    rtl::FileShare firstShare;
    FileAccess secondAccess;
    rtl::FileShare secondShare;
    rtl::IoResult code;
  } cases[] = {
      {"two writers sharing all", RW, rtl::kShareReadWrite, RW, rtl::kShareReadWrite, 0},
      {"two readers sharing reading", R, rtl::kShareRead, R, rtl::kShareRead, 0},
      {"a reader beside a reader that shares all", R, rtl::kShareReadWrite, R, rtl::kShareRead, 0},
      {"a writer beside a reader that shares reading only", R, rtl::kShareRead, RW,
       rtl::kShareReadWrite, 32},
      {"a reader that shares no writing beside a writer", RW, rtl::kShareReadWrite, R,
       rtl::kShareRead, 32},
      {"a reader beside one that shares writing only", R, rtl::kShareWrite, R, rtl::kShareReadWrite,
       32},
      {"a reader beside one that shares nothing", RW, rtl::kShareNone, R, rtl::kShareReadWrite, 32},
      {"a reader that shares no reading beside a reader", R, rtl::kShareReadWrite, R,
       rtl::kShareWrite, 32},
      {"a reader that shares nothing beside a reader", R, rtl::kShareRead, R, rtl::kShareNone, 32},
      {"a writer that shares no writing beside a writer", RW, rtl::kShareReadWrite, RW,
       rtl::kShareRead, 32},
      {"a writer that shares no reading beside a reader", R, rtl::kShareReadWrite, RW,
       rtl::kShareWrite, 32},
  };
  for (const auto& c : cases) {
    // A new folder and new objects for each row, so no open file from one row can refuse the next.
    TempFolder folder;
    WriteFileBytes("shared.bin", "abc");
    rtl::BlockFile first, second;
    ASSERT_EQ(first.OpenExisting("shared.bin", c.firstAccess, c.firstShare), 0) << c.what;
    EXPECT_EQ(second.OpenExisting("shared.bin", c.secondAccess, c.secondShare), c.code) << c.what;
    // The second is open exactly when its code is 0, so a refusal leaves no half-open file behind.
    EXPECT_EQ(second.IsOpen(), c.code == 0) << c.what;
    EXPECT_TRUE(first.IsOpen()) << c.what;
  }
}

TEST(RaisingBlockFile, RaisesTheCodeAndClosesOnTheWayOut) {
  TempFolder folder;
  WriteFileBytes("ten.bin", "0123456789");
  try {
    // Declared inside the try, so it is destroyed, and its exclusive hold dropped, before the
    // catch block runs.
    rtl::RaisingBlockFile file;
    file.OpenExisting("ten.bin", rtl::FileAccess::ReadOnly, rtl::kShareNone);
    char buffer[20];
    // Asks for 20 bytes of a file of 10, which raises code 100.
    file.Read(buffer, sizeof buffer);
    FAIL() << "expected a raise";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 100);
    EXPECT_STREQ(e.what(), "Read beyond end of file");
  }
  rtl::BlockFile again;  // the exclusive open was released by the raise
  // Asks for the file alone, so it would get 32 if the first object still held it.
  EXPECT_EQ(again.OpenExisting("ten.bin", rtl::FileAccess::ReadOnly, rtl::kShareNone), 0);
  rtl::RaisingBlockFile missing;
  EXPECT_THROW(missing.OpenExisting("none", rtl::FileAccess::ReadOnly, rtl::kShareRead),
               rtl::EInOutError);
}

TEST(FileSystem, ExistenceCreationAndDeletion) {
  TempFolder folder;
  WriteFileBytes("file.txt", "x");
  mkdir("dir", 0777);
  EXPECT_TRUE(rtl::FileExists("file.txt"));
  EXPECT_FALSE(rtl::FileExists("dir")) << "a directory is not a file";
  EXPECT_FALSE(rtl::FileExists("none"));
  EXPECT_TRUE(rtl::DirectoryExists("dir"));
  EXPECT_FALSE(rtl::DirectoryExists("file.txt"));
  EXPECT_EQ(rtl::CreateDir("new"), 0);
  EXPECT_TRUE(rtl::DirectoryExists("new"));
  EXPECT_EQ(rtl::CreateDir("new"), 183);
  // A plain file of that name is in the way just as a folder is, so both give 183.
  EXPECT_EQ(rtl::CreateDir("file.txt"), 183);
  EXPECT_EQ(rtl::CreateDir("missing/child"), 3) << "only one level is created";
  // A file where a parent folder should be counts as a missing folder, code 3.
  EXPECT_EQ(rtl::CreateDir("file.txt/child"), 3);
  EXPECT_EQ(rtl::DeleteFile("file.txt"), 0);
  EXPECT_FALSE(rtl::FileExists("file.txt"));
  EXPECT_EQ(rtl::DeleteFile("file.txt"), 2);
  // DeleteFile does not remove folders, not even an empty one.
  EXPECT_EQ(rtl::DeleteFile("dir"), 5);
}

// The first name is the source and the second the place it takes: the old content is replaced and
// the source name is gone afterwards.
TEST(FileSystem, ReplaceFilePutsTheNewFileInPlace) {
  TempFolder folder;
  WriteFileBytes("old", "old");
  WriteFileBytes("new", "new");
  EXPECT_EQ(rtl::ReplaceFile("new", "old"), 0);
  EXPECT_EQ(ReadFileBytes("old"), "new");
  EXPECT_FALSE(rtl::FileExists("new"));
  mkdir("dir", 0777);
  // The first replacement used up "new", so it is made again. Without it the call below would fail
  // for want of a source and not because of the folder.
  WriteFileBytes("new", "x");
  EXPECT_EQ(rtl::ReplaceFile("new", "dir"), 5);
}

TEST(FileSystem, PathWithAZeroByteNamesNoFileAndTouchesNone) {
  // A C string ends at the zero byte: passed on, such a path would name the file "cut".
  TempFolder folder;
  WriteFileBytes("cut", "user's file");
  mkdir("cutdir", 0777);
  // The lengths keep the zero byte inside the strings: 3 + 1 + 4 = 8 and 6 + 1 + 4 = 11.
  const std::string path("cut\0tail", 8), folderPath("cutdir\0tail", 11);
  rtl::BlockFile file;
  std::string name = "unchanged";
  std::string target = "unchanged";
  // The calls run from top to bottom while the table is filled, before any check. The checks after
  // the loop therefore see what all of them together did to the disk.
  const struct {
    const char* what;
    rtl::IoResult code;
  } cases[] = {
      {"open", file.OpenExisting(path, rtl::FileAccess::ReadWrite, rtl::kShareReadWrite)},
      {"create or truncate", file.CreateOrTruncate(path, rtl::kShareReadWrite)},
      {"create unique", file.CreateUnique(path, "", rtl::kShareReadWrite, name)},
      {"create unique with another file's bits",
       file.CreateUnique("x", path, rtl::kShareReadWrite, name)},
      {"delete", rtl::DeleteFile(path)},
      {"create a folder", rtl::CreateDir(folderPath)},
      {"replace from", rtl::ReplaceFile(path, "other")},
      {"replace to", rtl::ReplaceFile("cut", path)},
      {"follow links", rtl::FollowLinks(path, target)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, 123) << c.what;
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(target, "unchanged");
  EXPECT_FALSE(rtl::FileExists(path));
  EXPECT_FALSE(rtl::DirectoryExists(folderPath));
  // Still there with its content, so no call was carried out on the name cut short at the zero
  // byte.
  EXPECT_EQ(ReadFileBytes("cut"), "user's file");
  EXPECT_TRUE(rtl::DirectoryExists("cutdir"));
}

TEST(FileSystem, FollowLinksLeadsToTheFileALinkNames) {
  TempFolder folder;
  WriteFileBytes("real", "x");
  ASSERT_EQ(symlink("real", "link"), 0);
  std::string target;
  EXPECT_EQ(rtl::FollowLinks("link", target), 0);
  // The target comes back as the link spells it, here a relative name. A path that is no link
  // comes back as itself.
  EXPECT_EQ(target, "real");
  EXPECT_EQ(rtl::FollowLinks("real", target), 0);
  EXPECT_EQ(target, "real");
  // A link to itself leads nowhere, and following it must end with a code and not go round for
  // ever.
  ASSERT_EQ(symlink("loop", "loop"), 0);
  EXPECT_EQ(rtl::FollowLinks("loop", target), 1921);
  EXPECT_EQ(target, "real") << "unchanged on failure";
}

TEST(BlockFile, CreateUniqueMakesANewFileWithTheModelsBits) {
  TempFolder folder;
  WriteFileBytes("model", "m");
  // 0640 is unlike the usual mode of a new file, so finding it on the new one shows that it was
  // copied.
  chmod("model", 0640);
  rtl::BlockFile file;
  std::string name;
  ASSERT_EQ(file.CreateUnique("image.", "model", rtl::kShareReadWrite, name), 0);
  // The first argument is only the beginning of the name. The whole name comes back in `name`,
  // which is needed to find the file again.
  EXPECT_EQ(name.substr(0, 6), "image.");
  EXPECT_EQ(file.Write("new", 3), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFileBytes(name), "new");
  struct stat info {};
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  std::string unchanged = "unchanged";
  EXPECT_EQ(file.CreateUnique("missing/image.", "", rtl::kShareReadWrite, unchanged), 3);
  EXPECT_EQ(unchanged, "unchanged");
}

}  // namespace
