#pragma once
// The serial ports present, found the way a device manager finds them: from sysfs
// (<root>/sys/class/tty) and the stable names udev makes (<root>/dev/serial/by-id). Nothing is
// ever opened or probed: reading a port to test it would disturb what is on the line, and a
// built-in port may be the system console.

#include <string>
#include <vector>

namespace win32posix {

struct SerialPort {
  // The name to open: the stable /dev/serial/by-id/ link when the device has one, else
  // /dev/<node>. Always a path under "/dev/", also for a fake tree.
  std::string Name;
  // What the device says it is: maker, product and serial number of a USB device; the UART
  // kind of a built-in port. May be empty.
  std::string Description;
};

// Every tty under <root>/sys/class/tty that belongs to a device (virtual terminals and
// pseudo-terminals have none), except built-in UART entries without hardware (their "type"
// reads 0). Sorted by name, numbers inside names in numeric order. A tree that is missing or
// unreadable gives fewer entries or none; the call never fails and leaves the last error
// unchanged. `root` is "/" on a running system; tests pass a folder of their own.
std::vector<SerialPort> ListSerialPorts(const std::string& root);

// The same under the root set by SetDeviceTreeRoot ("/" unless changed).
std::vector<SerialPort> ListSerialPorts();

// Where ListSerialPorts() looks; tests point it at a fake tree.
void SetDeviceTreeRoot(std::string root);

}  // namespace win32posix
