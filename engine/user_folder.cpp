/*
 * Works out the per-user folder from two environment values the caller passes in, then builds that
 * path level by level and makes it current.
 */
#include "engine/user_folder.h"

#include <string_view>

#include "platform/rtl/file_system.h"

namespace {

constexpr rtl::IoResult kAlreadyExists = 183;

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Stops at one character, so "/data//" becomes "/data" while "/" stays.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string UserFolderPath(const char* xdgDataHome, const char* home) {
  if (IsAbsolute(xdgDataHome)) return WithoutTrailingSlashes(xdgDataHome) + "/vovaredu";
  if (IsAbsolute(home)) return WithoutTrailingSlashes(home) + "/.local/share/vovaredu";
  return {};
}

rtl::IoResult EnterFolder(const std::string& path) {
  // Every level from the top down, the folder itself last.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    // For "/a/b" the levels are "/a", then the whole path once `end` is npos; starting the search
    // at 1 skips the root.
    const std::string_view level = std::string_view(path).substr(0, end);
    const rtl::IoResult result = rtl::CreateDir(level);
    if (result != 0 && !(result == kAlreadyExists && rtl::DirectoryExists(level))) return result;
    if (end == std::string::npos) break;
  }
  return rtl::SetCurrentDir(path);
}
