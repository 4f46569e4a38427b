/*
 * Lays out the serial ports as lines of text and prints them, with the notice of an empty list
 * sent to the error stream so that the output holds ports only.
 */
#include "engine/port_listing.h"

#include <algorithm>
#include <ostream>

std::string PortListText(const std::vector<win32posix::SerialPort>& ports) {
  std::size_t width = 0;
  for (const win32posix::SerialPort& port : ports) width = std::max(width, port.Name.size());
  std::string text;
  for (const win32posix::SerialPort& port : ports) {
    text += port.Name;
    if (!port.Description.empty()) {
      // For "COM3" beside "COM10" the width is 5, so "COM3" gets 5 - 4 + 2 = 3 blanks.
      text += std::string(width - port.Name.size() + 2, ' ') + port.Description;
    }
    text += "\n";
  }
  return text;
}

void PrintPortList(std::ostream& out, std::ostream& err) {
  const std::vector<win32posix::SerialPort> ports = win32posix::ListSerialPorts();
  if (ports.empty()) err << "vovaredu: no serial ports found\n";
  out << PortListText(ports);
}
