/*
 * Wraps the platform's file calls, copying each path into a std::string because a string_view need
 * not end in the zero byte these calls rely on. The two queries turn file attributes into a bool.
 * The operations return 0 or the GetLastError code, which is read right after the failure, since a
 * later call may overwrite it.
 */
#include "platform/rtl/file_system.h"

#include <string>

#include "platform/rtl/file_names.h"

#include "platform/win32/win32.h"

namespace rtl {

bool FileExists(std::string_view path) {
  if (HoldsZeroByte(path)) return false;
  const DWORD attributes = GetFileAttributesA(std::string(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(std::string_view path) {
  if (HoldsZeroByte(path)) return false;
  const DWORD attributes = GetFileAttributesA(std::string(path).c_str());
  // The failure value has every bit set, the directory bit too, so without the first test a
  // missing path would pass as a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

IoResult CreateDir(std::string_view path) {
  if (HoldsZeroByte(path)) return kIoInvalidName;
  if (CreateDirectoryA(std::string(path).c_str(), nullptr)) return 0;
  return static_cast<IoResult>(GetLastError());
}

IoResult DeleteFile(std::string_view path) {
  if (HoldsZeroByte(path)) return kIoInvalidName;
  if (DeleteFileA(std::string(path).c_str())) return 0;
  return static_cast<IoResult>(GetLastError());
}

IoResult SetCurrentDir(std::string_view path) {
  if (SetCurrentDirectoryA(std::string(path).c_str())) return 0;
  return static_cast<IoResult>(GetLastError());
}

IoResult ReplaceFile(std::string_view from, std::string_view to) {
  if (HoldsZeroByte(from) || HoldsZeroByte(to)) return kIoInvalidName;
  if (MoveFileExA(std::string(from).c_str(), std::string(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return 0;
  }
  return static_cast<IoResult>(GetLastError());
}

IoResult FollowLinks(std::string_view path, std::string& target) {
  if (HoldsZeroByte(path)) return kIoInvalidName;
  // Resolved into a local first, so that `target` keeps its value when the call fails.
  std::string finalName;
  if (!ResolveSymbolicLinksA(std::string(path).c_str(), &finalName)) {
    return static_cast<IoResult>(GetLastError());
  }
  target = std::move(finalName);
  return 0;
}

}  // namespace rtl
