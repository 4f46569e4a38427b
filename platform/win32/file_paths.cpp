/*
 * Puts Win32 paths into POSIX spelling and derives the read-only attribute from a file's mode
 * bits; the path form of the test runs stat() and hands the result to the other.
 */
#include "platform/win32/file_paths.h"

#include <sys/stat.h>

namespace win32posix {

std::string NativePath(const char* name) {
  std::string path = name ? name : "";
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return IsReadOnlyFile(info);
}

bool IsReadOnlyFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace win32posix
