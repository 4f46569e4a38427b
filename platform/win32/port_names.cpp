/*
 * Turns a port name into a device path by parsing out a COM number and, for the bare form,
 * checking whether a file of that name exists. The COM folder and prefix are shared by all calls
 * and read afresh each time.
 */
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <utility>

#include "platform/win32/file_paths.h"
#include "platform/win32/port_names.h"
#include "platform/win32/posix_seams.h"

namespace win32posix {
namespace {

std::string& ComFolder() {
  static std::string folder = "/dev/";
  return folder;
}
std::string& ComPrefix() {
  static std::string prefix = "ttyS";
  return prefix;
}

// `word` must be in upper case, since only the text is converted.
bool EqualsIgnoringCase(const std::string& text, std::size_t at, const char* word) {
  for (std::size_t i = 0; word[i] != '\0'; ++i) {
    if (at + i >= text.size()) return false;
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

// n of "COMn" or "\\.\COMn" (any case, n >= 1), or 0 when the name is neither.
unsigned long ComNumber(const std::string& name) {
  std::size_t at = 0;
  if (name.rfind("\\\\.\\", 0) == 0) at = 4;
  if (!EqualsIgnoringCase(name, at, "COM")) return 0;
  const std::string digits = name.substr(at + 3);
  // Six digits at most keep stoul within range. "COM0" and "COM01" are no port names and are
  // treated as ordinary paths.
  if (digits.empty() || digits.size() > 6 || digits[0] == '0') return 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  }
  return std::stoul(digits);
}

}  // namespace

void SetComPortFolder(std::string folder, std::string prefix) {
  ComFolder() = std::move(folder);
  ComPrefix() = std::move(prefix);
}

std::string ResolveDevicePath(const std::string& name) {
  const unsigned long com = ComNumber(name);
  const bool deviceSyntax = name.rfind("\\\\.\\", 0) == 0;
  // COM numbers start at 1 and devices at 0: by default "\\.\COM3" gives "/dev/ttyS2".
  if (com != 0 && deviceSyntax) return ComFolder() + ComPrefix() + std::to_string(com - 1);
  const std::string path = NativePath(name.c_str());
  if (com == 0) return path;
  struct stat info {};
  // lstat does not follow links, so a dangling link also wins.
  if (lstat(path.c_str(), &info) == 0) return path;  // a file or link of that name wins
  return ComFolder() + ComPrefix() + std::to_string(com - 1);
}

}  // namespace win32posix
