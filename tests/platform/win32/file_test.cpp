// The Win32 file calls beyond what the run-time library's tests cover.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/win32/win32.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::TempFolder;
using testing_support::WriteFileBytes;

TEST(Win32Files, AttributesOfFolderFileAndReadOnlyFile) {
  TempFolder folder;
  mkdir("dir", 0777);
  WriteFileBytes("plain", "x");
  WriteFileBytes("locked", "x");
  chmod("locked", 0444);
  EXPECT_EQ(GetFileAttributesA("dir"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("plain"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA("locked"), FILE_ATTRIBUTE_READONLY);
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesA("none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA("nodir\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Win32Files, BadHandlesGive6AndLeaveOutputsAlone) {
  char byte = 0;
  DWORD count = 77;
  SetLastError(0);
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x12345), &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  LARGE_INTEGER size{42};
  EXPECT_FALSE(GetFileSizeEx(nullptr, &size));
  EXPECT_EQ(size.QuadPart, 42);
}

TEST(Win32Files, SuccessLeavesTheLastErrorAlone) {
  TempFolder folder;
  SetLastError(1234);
  HANDLE file = CreateFileA("new.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST(Win32Files, HandleCannotBeUsedAfterClose) {
  TempFolder folder;
  HANDLE file = CreateFileA("x", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_TRUE(CloseHandle(file));
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(file, "a", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Win32Files, ReadOnlyHandleRefusesWritesAndWriteOnlyRefusesReads) {
  TempFolder folder;
  WriteFileBytes("f", "abc");
  HANDLE reader = CreateFileA("f", GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD count = 0;
  EXPECT_FALSE(WriteFile(reader, "z", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(reader);
  HANDLE writer = CreateFileA("f", GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  char byte;
  EXPECT_FALSE(ReadFile(writer, &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(writer);
}

}  // namespace
