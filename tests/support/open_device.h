#pragma once
// A file or device opened through the Win32 layer as the program opens its port: existing only,
// no sharing.

#include <string>

#include "platform/win32/win32.h"

namespace testing_support {

inline HANDLE OpenDevice(const std::string& name, DWORD access = GENERIC_READ | GENERIC_WRITE) {
  return CreateFileA(name.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace testing_support
