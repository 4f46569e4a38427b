#pragma once
// Internal to platform/win32: how the file calls read a Win32 path on POSIX.

#include <sys/stat.h>

#include <string>

namespace win32posix {

// The path with every "\" made "/"; nothing else changes. A null name is the empty path.
std::string NativePath(const char* name);

// True when `path` names a regular file without any write permission bit: the POSIX form of
// the read-only attribute. False when it cannot be examined.
bool IsReadOnlyFile(const std::string& path);
// The same test on what stat() told already.
bool IsReadOnlyFile(const struct stat& info);

}  // namespace win32posix
