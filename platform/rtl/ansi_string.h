#pragma once
// Byte strings for received and sent data: any length, any byte value, the zero byte included.

#include <string>

namespace rtl {

using AnsiString = std::string;

}  // namespace rtl
