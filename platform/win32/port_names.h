#pragma once
// How a port name becomes a device path on POSIX.

#include <string>

namespace win32posix {

// The device path a port name stands for, after the port-name rules of CreateFileA: "\\.\COMn"
// (any case) is the COM folder's device n - 1 (see SetComPortFolder); "COMn" is the file of that
// name in the working directory when there is one, else that same device; any other name is
// itself, "\" read as "/". Never fails; nothing is opened.
std::string ResolveDevicePath(const std::string& name);

// True for the name of a port on another machine: "rfc2217://" or "tcp://" (any case) before the
// rest, well formed or not (CreateFileA refuses a malformed one with 123). ResolveDevicePath
// gives such a name back as it is.
bool IsNetworkPortName(const std::string& name);
// True for "tcp://" (any case) before the rest: a port that carries the bytes alone, with no
// line settings.
bool IsRawTcpPortName(const std::string& name);

}  // namespace win32posix
