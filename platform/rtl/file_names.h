#pragma once
// Internal to platform/rtl: paths as the platform's calls take them.

#include <string_view>

#include "platform/rtl/errors.h"

namespace rtl {

// The platform takes a path as a C string, which ends at the first zero byte: a path holding one
// would name another file, so it is refused with this code (the platform's "invalid name").
constexpr IoResult kIoInvalidName = 123;

inline bool HoldsZeroByte(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

}  // namespace rtl
