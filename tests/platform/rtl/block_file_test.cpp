#include "platform/rtl/block_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  ASSERT_EQ(file.Write("hello\0world", 11), 0);
  std::int64_t size = -1;
  ASSERT_EQ(file.Size(size), 0);
  EXPECT_EQ(size, 11);
  ASSERT_EQ(file.Seek(6), 0);
  char buffer[5] = {};
  ASSERT_EQ(file.Read(buffer, 5), 0);
  EXPECT_EQ(std::string(buffer, 5), "world");
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFileBytes("data.bin"), std::string("hello\0world", 11));
}

TEST(BlockFile, ShortReadGives100) {
  TempFolder folder;
  WriteFileBytes("short.bin", "0123456789");
  rtl::BlockFile file;
  ASSERT_EQ(file.OpenExisting("short.bin", rtl::FileAccess::ReadOnly, rtl::kShareReadWrite), 0);
  char buffer[1036];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 100);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
}

TEST(BlockFile, StepsOnAClosedFileGive103) {
  rtl::BlockFile file;
  char byte = 0;
  std::int64_t size = 5;
  EXPECT_EQ(file.Read(&byte, 1), 103);
  EXPECT_EQ(file.Write(&byte, 1), 103);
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
      {"read-only file opened for writing", "readonly.bin", rtl::FileAccess::ReadWrite, 5},
      {"empty name", "", rtl::FileAccess::ReadOnly, 3},
  };
  for (const auto& c : cases) {
    rtl::BlockFile file;
    EXPECT_EQ(file.OpenExisting(c.path, c.access, rtl::kShareReadWrite), c.code) << c.what;
    EXPECT_FALSE(file.IsOpen()) << c.what;
  }
  rtl::BlockFile readable;
  EXPECT_EQ(readable.OpenExisting("readonly.bin", rtl::FileAccess::ReadOnly, rtl::kShareReadWrite), 0);
}

TEST(BlockFile, CreateOverReadOnlyFileOrFolderIsRefusedAndKeepsTheFile) {
  TempFolder folder;
  mkdir("folder", 0777);
  WriteFileBytes("readonly.bin", "keep");
  chmod("readonly.bin", 0444);
  rtl::BlockFile file;
  EXPECT_EQ(file.CreateOrTruncate("readonly.bin", rtl::kShareReadWrite), 5);
  EXPECT_EQ(file.CreateOrTruncate("folder", rtl::kShareReadWrite), 5);
  EXPECT_EQ(ReadFileBytes("readonly.bin"), "keep");
}

TEST(BlockFile, ShareModesAreHonouredAmongOpeners) {
  TempFolder folder;
  WriteFileBytes("shared.bin", "abc");
  rtl::BlockFile exclusive;
  ASSERT_EQ(exclusive.OpenExisting("shared.bin", rtl::FileAccess::ReadWrite, rtl::kShareNone), 0);
  rtl::BlockFile second;
  EXPECT_EQ(second.OpenExisting("shared.bin", rtl::FileAccess::ReadOnly, rtl::kShareReadWrite), 32);
  EXPECT_EQ(second.CreateOrTruncate("shared.bin", rtl::kShareReadWrite), 32);
  EXPECT_EQ(ReadFileBytes("shared.bin"), "abc") << "a refused truncation truncates nothing";
  exclusive.Close();
  EXPECT_EQ(second.OpenExisting("shared.bin", rtl::FileAccess::ReadOnly, rtl::kShareReadWrite), 0);

  rtl::BlockFile readersOnly;  // shares reading only: a writer is refused, a reader is not
  ASSERT_EQ(readersOnly.OpenExisting("shared.bin", rtl::FileAccess::ReadOnly, rtl::kShareRead), 0);
  rtl::BlockFile writer, reader;
  EXPECT_EQ(writer.OpenExisting("shared.bin", rtl::FileAccess::ReadWrite, rtl::kShareReadWrite), 32);
  second.Close();
  EXPECT_EQ(reader.OpenExisting("shared.bin", rtl::FileAccess::ReadOnly, rtl::kShareReadWrite), 0);
}

TEST(RaisingBlockFile, RaisesTheCodeAndClosesOnTheWayOut) {
  TempFolder folder;
  WriteFileBytes("ten.bin", "0123456789");
  try {
    rtl::RaisingBlockFile file;
    file.OpenExisting("ten.bin", rtl::FileAccess::ReadOnly, rtl::kShareNone);
    char buffer[20];
    file.Read(buffer, sizeof buffer);
    FAIL() << "expected a raise";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 100);
    EXPECT_STREQ(e.what(), "Read beyond end of file");
  }
  rtl::BlockFile again;  // the exclusive open was released by the raise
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
  EXPECT_EQ(rtl::CreateDir("file.txt"), 183);
  EXPECT_EQ(rtl::CreateDir("missing/child"), 3) << "only one level is created";
  EXPECT_EQ(rtl::CreateDir("file.txt/child"), 3);
  EXPECT_EQ(rtl::DeleteFile("file.txt"), 0);
  EXPECT_FALSE(rtl::FileExists("file.txt"));
  EXPECT_EQ(rtl::DeleteFile("file.txt"), 2);
  EXPECT_EQ(rtl::DeleteFile("dir"), 5);
}

TEST(FileSystem, ReplaceFilePutsTheNewFileInPlace) {
  TempFolder folder;
  WriteFileBytes("old", "old");
  WriteFileBytes("new", "new");
  EXPECT_EQ(rtl::ReplaceFile("new", "old"), 0);
  EXPECT_EQ(ReadFileBytes("old"), "new");
  EXPECT_FALSE(rtl::FileExists("new"));
  mkdir("dir", 0777);
  WriteFileBytes("new", "x");
  EXPECT_EQ(rtl::ReplaceFile("new", "dir"), 5);
}

}  // namespace
