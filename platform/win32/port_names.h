#pragma once
// How a port name becomes a device path on POSIX.

#include <string>

namespace win32posix {

// The device path a port name stands for, after the port-name rules of CreateFileA: "\\.\COMn"
// (any case) is the COM folder's device n - 1 (see SetComPortFolder); "COMn" is the file of that
// name in the working directory when there is one, else that same device; any other name is
// itself, "\" read as "/". Never fails; nothing is opened.
std::string ResolveDevicePath(const std::string& name);

}  // namespace win32posix
