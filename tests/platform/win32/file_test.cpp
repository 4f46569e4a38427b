// The Win32 file calls beyond what the run-time library's tests cover.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/win32/posix_seams.h"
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
  // With no write bit left, the file must be reported as read-only.
  chmod("locked", 0444);
  EXPECT_EQ(GetFileAttributesA("dir"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("plain"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA("locked"), FILE_ATTRIBUTE_READONLY);
  // Cleared first, so the code checked below cannot be one left over from an earlier call.
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesA("none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The folder itself is missing here, which has its own code; above, only the last part of the
  // name was missing.
  EXPECT_EQ(GetFileAttributesA("nodir\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Win32Files, DeleteFileDeletesFilesAndLinksOnly) {
  TempFolder folder;
  WriteFileBytes("plain", "x");
  WriteFileBytes("target", "x");
  // The link's target exists, so a DeleteFileA that followed links would remove "target" and be
  // caught after the loop.
  symlink("target", "link");
  mkdir("dir", 0777);
  WriteFileBytes("locked", "x");
  chmod("locked", 0444);
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  // Binding is what creates the socket's entry in the folder; nothing needs to listen on it.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A device node like /dev/null; only a privileged test can make one.
  const bool haveNode = mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0;

  const struct {
    const char* name;
    bool deleted;
    DWORD code;
  } rows[] = {
      {"plain", true, 0},
      {"link", true, 0},
      {"none", false, ERROR_FILE_NOT_FOUND},
      {"dir", false, ERROR_ACCESS_DENIED},
      {"locked", false, ERROR_ACCESS_DENIED},
      {"fifo", false, ERROR_ACCESS_DENIED},
      {"socket", false, ERROR_ACCESS_DENIED},
      {"null", false, haveNode ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND},
  };
  for (const auto& row : rows) {
    // Taken before the call, because a row's file may not exist at all: "none" is absent before
    // and after, and so is "null" when mknod was not permitted. Only a file that existed and was
    // not deleted may be there afterwards.
    const bool existed = testing_support::PathExists(row.name);
    SetLastError(0);
    EXPECT_EQ(DeleteFileA(row.name) != FALSE, row.deleted) << row.name;
    // For the deleted rows the expected code is the 0 set above, so success must not touch the
    // last error.
    EXPECT_EQ(GetLastError(), row.code) << row.name;
    EXPECT_EQ(testing_support::PathExists(row.name), existed && !row.deleted) << row.name;
  }
  EXPECT_TRUE(testing_support::PathExists("target")) << "a link goes, never its target";
  close(listener);
}

TEST(Win32Files, BadHandlesGive6AndLeaveOutputsAlone) {
  char byte = 0;
  DWORD count = 77;
  SetLastError(0);
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x12345), &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // 42 is a marker: a call that wrote a size before it checked the handle would change it.
  LARGE_INTEGER size{42};
  EXPECT_FALSE(GetFileSizeEx(nullptr, &size));
  EXPECT_EQ(size.QuadPart, 42);
}

TEST(Win32Files, SuccessLeavesTheLastErrorAlone) {
  TempFolder folder;
  // An arbitrary marker that must outlast the create, the write and the close, since a success is
  // not to reset the last error.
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

TEST(Win32Files, CreateAlwaysEmptiesAFileMadeBetweenItsLookAndItsOpen) {
  TempFolder folder;
  // The hook runs after the call has looked for the name and before it opens it. The look finds
  // nothing, the open meets a file of 14 bytes, and a call that relied on the look would leave
  // those bytes in place.
  win32posix::SetBetweenLookAndOpen([] { WriteFileBytes("late", "made meanwhile"); });
  HANDLE file = CreateFileA("late", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Removed before the first ASSERT, which would return from the test and leave the hook set for
  // later tests.
  win32posix::SetBetweenLookAndOpen({});
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 0) << "CREATE_ALWAYS empties whatever it opened";
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(testing_support::ReadFileBytes("late"), "");
}

TEST(Win32Files, HandleCannotBeUsedAfterClose) {
  TempFolder folder;
  HANDLE file = CreateFileA("x", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_TRUE(CloseHandle(file));
  DWORD written = 0;
  // The variable still holds the old value after the close, so the refusal has to come from the
  // call itself.
  EXPECT_FALSE(WriteFile(file, "a", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Win32Files, ReadOnlyHandleRefusesWritesAndWriteOnlyRefusesReads) {
  TempFolder folder;
  WriteFileBytes("f", "abc");
  HANDLE reader = CreateFileA("f", GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD count = 0;
  EXPECT_FALSE(WriteFile(reader, "z", 1, &count, nullptr));
  // POSIX gives EBADF both for a closed descriptor and for one opened in the wrong mode. The two
  // must be told apart here: a closed handle gives ERROR_INVALID_HANDLE, a wrong mode
  // ERROR_ACCESS_DENIED.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(reader);
  HANDLE writer = CreateFileA("f", GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  char byte;
  EXPECT_FALSE(ReadFile(writer, &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(writer);
}

TEST(Win32Files, SymbolicLinksLeadToTheNameTheyFinallyStandFor) {
  TempFolder folder;
  mkdir("sub", 0777);
  mkdir("store", 0777);
  WriteFileBytes("plain", "x");
  WriteFileBytes("store/real", "x");
  symlink("real", "store/beside");             // relative: taken from the link's own folder
  symlink("../store/real", "sub/up");          // relative, through a parent folder
  symlink("sub/up", "chain");                  // a link to a link
  symlink((folder / "plain").c_str(), "abs");  // absolute
  // symlink does not need its target to exist, so a dangling link can be made directly.
  symlink("gone", "store/dangling");
  const struct {
    const char* what;
    const char* name;
    // A null pointer stands for the path of "plain" inside the temporary folder, which is known
    // only at run time.
    const char* finalName;
  } cases[] = {
      {"no link stands for itself, as given", "sub\\..\\plain", "sub\\..\\plain"},
      {"nothing there stands for itself", "none", "none"},
      {"a missing folder too", "nodir\\none", "nodir\\none"},
      {"link to a file beside it", "store\\beside", "store/real"},
      {"link through a parent folder", "sub/up", "sub/../store/real"},
      {"chain of two links", "chain", "sub/../store/real"},
      {"absolute target", "abs", nullptr},
      {"dangling link: its missing target", "store/dangling", "store/gone"},
  };
  for (const auto& c : cases) {
    std::string finalName;
    SetLastError(77);
    // Targets are joined to the link's folder as text and not tidied up: "chain" leads to
    // "sub/up", whose target "../store/real" is put after "sub/", giving "sub/../store/real". A
    // name that is no link, or is missing, comes back as given, backslashes included, and still
    // counts as success.
    EXPECT_TRUE(ResolveSymbolicLinksA(c.name, &finalName)) << c.what;
    EXPECT_EQ(finalName, c.finalName ? c.finalName : folder / "plain") << c.what;
    EXPECT_EQ(GetLastError(), 77u) << "success leaves the last error: " << c.what;
  }
}

TEST(Win32Files, NamesThatCannotBeResolved) {
  TempFolder folder;
  WriteFileBytes("plain", "x");
  // Each link names the other, so following them has no end and the call must give up with a code
  // of its own.
  symlink("loop-b", "loop-a");
  symlink("loop-a", "loop-b");
  const struct {
    const char* what;
    std::string name;
    DWORD code;
  } cases[] = {
      {"a loop of links", "loop-a", ERROR_CANT_RESOLVE_FILENAME},
      {"a file where a folder should be", "plain/x", ERROR_PATH_NOT_FOUND},
      {"a name longer than a folder entry can be", std::string(300, 'n'),
       ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    // A marker again: the output may be written only on success.
    std::string finalName = "unchanged";
    EXPECT_FALSE(ResolveSymbolicLinksA(c.name.c_str(), &finalName)) << c.what;
    EXPECT_EQ(GetLastError(), c.code) << c.what;
    EXPECT_EQ(finalName, "unchanged") << c.what;
  }
}

TEST(Win32Files, NameTooLongGives206) {
  TempFolder folder;
  // Linux file systems commonly allow 255 bytes for one folder entry, so 300 is too long whatever
  // the folder.
  const std::string name(300, 'n');
  EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_FALSE(DeleteFileA(name.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST(Win32Files, UniqueFilesAreNewAndUnforeseeable) {
  TempFolder folder;
  // A file named exactly like the prefix must be neither opened nor emptied; its content is
  // compared at the end.
  WriteFileBytes("img.", "a user's file with the bare prefix");
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    std::string name;
    HANDLE file = CreateUniqueFileA("img.", FILE_SHARE_READ, nullptr, &name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The prefix has 4 characters, and 16 drawn ones follow it.
    ASSERT_EQ(name.size(), 4u + 16u);
    EXPECT_EQ(name.substr(0, 4), "img.");
    // The search starts at index 4, past the prefix, because its dot is not among the 64
    // characters allowed in the drawn part.
    EXPECT_EQ(name.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 4),
              std::string::npos)
        << name;
    // Starts at -1, so the 0 expected below must have been written by the call.
    LARGE_INTEGER size{-1};
    EXPECT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 0) << "a new file, never an existing one";
    EXPECT_TRUE(CloseHandle(file));
    names.insert(name);
  }
  // A set drops duplicates, so 50 entries mean that no name came twice.
  EXPECT_EQ(names.size(), 50u) << "every name drawn anew";
  EXPECT_EQ(testing_support::ReadFileBytes("img."), "a user's file with the bare prefix");
}

TEST(Win32Files, UniqueFileTakesTheModelsPermissionBits) {
  TempFolder folder;
  // The umask belongs to the whole process, so it is fixed here for known results and put back at
  // the end. Without a model the bits are 0666 less 022, which is 0644. With model 0664 the same
  // mask would also give 0644, so the expected 0664 shows that the model's bits are set past the
  // umask.
  const mode_t mask = umask(022);
  const struct {
    const char* what;
    mode_t model;  // 0: no model
    mode_t expected;
  } cases[] = {
      {"owner only", 0600, 0600},
      {"group may read", 0640, 0640},
      {"group may write, beyond the umask", 0664, 0664},
      {"others may write", 0646, 0646},
      {"no model: a new file's bits less the umask", 0, 0644},
  };
  for (const auto& c : cases) {
    WriteFileBytes("model", "m");
    // The row without a model takes every permission from the file, and an ordinary user could not
    // write it again in a further round. That row therefore has to stay the last.
    chmod("model", c.model);
    std::string name;
    HANDLE file = CreateUniqueFileA("tmp.", 0, c.model ? "model" : nullptr, &name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.what;
    CloseHandle(file);
    struct stat info {};
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.expected) << c.what;
  }
  umask(mask);
}

TEST(Win32Files, UniqueFileFailuresLeaveNothingBehind) {
  TempFolder folder;
  WriteFileBytes("afile", "x");
  const struct {
    const char* what;
    // The long prefix is 250 characters and would fit on its own; with the 16 drawn ones the name
    // has 266 and exceeds the usual 255.
    std::string prefix;
    const char* model;
    DWORD code;
  } cases[] = {
      {"folder missing", "nodir/tmp.", nullptr, ERROR_PATH_NOT_FOUND},
      {"a file where the folder should be", "afile/tmp.", nullptr, ERROR_PATH_NOT_FOUND},
      {"model missing", "tmp.", "none", ERROR_FILE_NOT_FOUND},
      {"name too long", std::string(250, 'p'), nullptr, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    std::string name = "unchanged";
    EXPECT_EQ(CreateUniqueFileA(c.prefix.c_str(), 0, c.model, &name), INVALID_HANDLE_VALUE)
        << c.what;
    EXPECT_EQ(GetLastError(), c.code) << c.what;
    EXPECT_EQ(name, "unchanged") << c.what;
  }
  // Lists what the failed calls left in the folder. The missing model matters most here, since its
  // folder is valid and a file could have been made before the model was looked at.
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"afile"}));
}

TEST(Win32Files, SetCurrentDirectoryEntersFoldersOnlyAndKeepsThePlaceOnFailure) {
  TempFolder folder;
  mkdir("dir", 0777);
  WriteFileBytes("plain", "x");
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  const struct {
    const char* path;
    // A missing last part and a missing folder before it give different codes, and a plain file
    // counts as a path that is not found.
    DWORD error;
  } refused[] = {{"none", ERROR_FILE_NOT_FOUND},
                 {"none/deeper", ERROR_PATH_NOT_FOUND},
                 {"plain", ERROR_PATH_NOT_FOUND}};
  for (const auto& row : refused) {
    SCOPED_TRACE(row.path);
    SetLastError(0);
    EXPECT_FALSE(SetCurrentDirectoryA(row.path));
    EXPECT_EQ(GetLastError(), row.error);
    // Read again after each refusal, so a call that moved and then failed would be noticed.
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, before);
  }
  EXPECT_TRUE(SetCurrentDirectoryA("dir"));
  char now[PATH_MAX];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  // Compares full paths, so the relative name must have been taken from the temporary folder.
  EXPECT_EQ(std::string(now), folder / "dir");
}

}  // namespace
