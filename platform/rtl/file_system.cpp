#include "platform/rtl/file_system.h"

#include <string>

#include "platform/win32/win32.h"

namespace rtl {

bool FileExists(std::string_view path) {
  const DWORD attributes = GetFileAttributesA(std::string(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(std::string_view path) {
  const DWORD attributes = GetFileAttributesA(std::string(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

IoResult CreateDir(std::string_view path) {
  if (CreateDirectoryA(std::string(path).c_str(), nullptr)) return 0;
  return static_cast<IoResult>(GetLastError());
}

IoResult DeleteFile(std::string_view path) {
  if (DeleteFileA(std::string(path).c_str())) return 0;
  return static_cast<IoResult>(GetLastError());
}

IoResult ReplaceFile(std::string_view from, std::string_view to) {
  if (MoveFileExA(std::string(from).c_str(), std::string(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return 0;
  }
  return static_cast<IoResult>(GetLastError());
}

}  // namespace rtl
