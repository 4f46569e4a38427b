/*
 * Walks the tty folder of a sysfs tree and turns each entry backed by a device into a name to open
 * and a description. The by-id links are first gathered into a map keyed by node name, which every
 * tty is then looked up in. The description comes from the USB device above the tty, else from its
 * UART type. File system errors land in error codes or failed streams, so a missing folder or
 * attribute means an absent or emptier entry. The tree root is the one setting kept between calls.
 */
#include "platform/win32/port_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace win32posix {
namespace fs = std::filesystem;
namespace {

// Built on first use, so it is ready even for a call made during static initialisation. The
// reference lets the setter assign through it.
std::string& TreeRoot() {
  static std::string root = "/";
  return root;
}

// A sysfs attribute: its first line, without trailing blanks; empty when missing.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  // On a file that did not open, getline fails and leaves the line empty, which callers read as
  // "no such attribute".
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// The node name under /dev: DEVNAME of the uevent ("ttyUSB0", or a path below /dev).
std::string NodeName(const fs::path& ttyFolder) {
  std::ifstream in(ttyFolder / "uevent");
  for (std::string line; std::getline(in, line);) {
    // Eight is the length of "DEVNAME=", so "DEVNAME=ttyUSB0" gives "ttyUSB0". A key with no value
    // is passed over, and the folder's name serves in the end.
    if (line.rfind("DEVNAME=", 0) == 0 && line.size() > 8) return line.substr(8);
  }
  return ttyFolder.filename().string();
}

// node name -> its /dev/serial/by-id link. udev points each link at "../../<node>".
std::map<std::string, std::string> StableNames(const fs::path& root) {
  std::map<std::string, std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(root / "dev/serial/by-id", error), end; !error && it != end;
       it.increment(error)) {
    const fs::path target = fs::read_symlink(it->path(), error);
    // An entry that is not a readable symlink is skipped without ending the walk.
    if (error) {
      error.clear();
      continue;
    }
    const std::string link = "/dev/serial/by-id/" + it->path().filename().string();
    // Only the last part of the target is the key: "../../ttyUSB0" is stored under "ttyUSB0".
    // Directory order is unspecified, so when several links lead to one node the smallest name is
    // kept.
    auto [slot, added] = names.emplace(target.filename().string(), link);
    if (!added && link < slot->second) slot->second = link;  // the same choice on every run
  }
  return names;
}

// "maker product, serial N" from the USB device above `device`, or empty when there is none.
std::string UsbDescription(const fs::path& device, const fs::path& sysRoot) {
  std::error_code error;
  // Resolving the link moves from the class folder to the device's real place in the tree, where
  // parent folders are the hardware it hangs on.
  fs::path folder = fs::canonical(device, error);
  if (error) return {};
  // Resolved as well, so that the comparison that stops the climb sets two real paths side by
  // side.
  const fs::path top = fs::weakly_canonical(sysRoot, error);
  for (; folder.has_relative_path() && folder != top; folder = folder.parent_path()) {
    // Folders without idVendor, such as a USB interface, are climbed past. The first match
    // returns, so the nearest device is described and not a hub above it.
    if (!fs::exists(folder / "idVendor", error)) continue;
    std::string text = Attribute(folder / "manufacturer");
    const std::string product = Attribute(folder / "product");
    if (!product.empty()) text += (text.empty() ? "" : " ") + product;
    if (text.empty()) {
      text = "USB device " + Attribute(folder / "idVendor") + ":" + Attribute(folder / "idProduct");
    }
    const std::string serial = Attribute(folder / "serial");
    if (!serial.empty()) text += ", serial " + serial;
    return text;
  }
  return {};
}

// The UART kinds of the serial core's "type" attribute that a user may recognise.
std::string UartDescription(const std::string& type, bool console) {
  static const std::map<std::string, std::string> kinds = {
      {"1", "8250"},    {"2", "16450"}, {"3", "16550"},   {"4", "16550A"}, {"6", "16650"},
      {"7", "16650V2"}, {"8", "16750"}, {"10", "16C950"}, {"11", "16654"}, {"12", "16850"},
  };
  // The type is matched as text. "4" on the console gives "16550A serial port, system console"; an
  // unlisted type is just "serial port".
  const auto kind = kinds.find(type);
  std::string text = kind == kinds.end() ? "serial port" : kind->second + " serial port";
  if (console) text += ", system console";
  return text;
}

// Orders "ttyS2" before "ttyS10": runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = std::isdigit(static_cast<unsigned char>(a[i]));
    const bool digitB = std::isdigit(static_cast<unsigned char>(b[j]));
    if (digitA && digitB) {
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
      while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
      std::string numberA = a.substr(i, endA - i);
      std::string numberB = b.substr(j, endB - j);
      // A run of zeros alone has no other digit, and the min then erases all of it, so "000" and
      // "0" both become empty and compare equal.
      numberA.erase(0, std::min(numberA.find_first_not_of('0'), numberA.size()));
      numberB.erase(0, std::min(numberB.find_first_not_of('0'), numberB.size()));
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare as text. Nothing is converted, so a long serial number cannot overflow.
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
      // Equal values may differ in length, as "07" and "7" do, so each string moves on by its own
      // run.
      i = endA;
      j = endB;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

}  // namespace

std::vector<SerialPort> ListSerialPorts(const std::string& root) {
  const fs::path base = root.empty() ? fs::path("/") : fs::path(root);
  const std::map<std::string, std::string> stable = StableNames(base);
  std::vector<SerialPort> ports;
  std::error_code error;
  for (fs::directory_iterator it(base / "sys/class/tty", error), end; !error && it != end;
       it.increment(error)) {
    const fs::path tty = it->path();
    // Kept apart from `error`, which the loop condition tests: a failed check here must not end
    // the listing.
    std::error_code ignored;
    const fs::path device = tty / "device";
    // The link itself is enough, even if its target is gone; a plain folder counts too.
    if (!fs::is_symlink(device, ignored) && !fs::is_directory(device, ignored)) continue;
    const std::string type = Attribute(tty / "type");
    if (type == "0") continue;  // a built-in UART slot with no chip behind it
    const std::string node = NodeName(tty);
    SerialPort port;
    // DEVNAME may be a path below /dev, while the map knows last parts only. Without a link, the
    // full path goes into the name.
    const auto link = stable.find(fs::path(node).filename().string());
    port.Name = link != stable.end() ? link->second : "/dev/" + node;
    port.Description = UsbDescription(device, base / "sys");
    if (port.Description.empty() && !type.empty()) {
      port.Description = UartDescription(type, Attribute(tty / "console") == "Y");
    }
    ports.push_back(std::move(port));
  }
  // Sorting uses the finished names, so by-id links ("/dev/serial/...") come before plain nodes
  // ("/dev/tty...").
  std::sort(ports.begin(), ports.end(),
            [](const SerialPort& a, const SerialPort& b) { return NaturalLess(a.Name, b.Name); });
  return ports;
}

std::vector<SerialPort> ListSerialPorts() { return ListSerialPorts(TreeRoot()); }

// Takes effect from the next call without arguments; an empty root is read as "/" there.
void SetDeviceTreeRoot(std::string root) { TreeRoot() = std::move(root); }

}  // namespace win32posix
