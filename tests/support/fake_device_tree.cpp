/*
 * Builds directories, attribute files and relative links under root_. Each kind of port ends in
 * AddTty and differs in its device folder and in what lies between that folder and the tty. The
 * USB kinds also write the device's attributes and, if asked, a by-id link. Adding the same node
 * twice throws, since its link already exists.
 */
#include "tests/support/fake_device_tree.h"

#include <filesystem>
#include <fstream>

namespace testing_support {
namespace fs = std::filesystem;
namespace {

constexpr const char* kUsbBus = "sys/devices/pci0000:00/0000:00:14.0/usb1";

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

void Link(const fs::path& link, const fs::path& target) {
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(target, link);
}

}  // namespace

void FakeDeviceTree::AddTty(const std::string& node, const std::string& deviceFolder,
                            const std::string& below) {
  // <device>/<below>/<node> holds the tty; /sys/class/tty/<node> and its "device" link lead
  // there and back with relative links, as in sysfs.
  const fs::path root(root_);
  const fs::path tty = fs::path(deviceFolder) / below / node;
  Write(root / tty / "uevent", "MAJOR=188\nMINOR=0\nDEVNAME=" + node);
  // The link lies in sys/class/tty, so two steps up lead to sys: sys/devices/virtual/tty/tty1 is
  // reached as ../../devices/virtual/tty/tty1.
  Link(root / "sys/class/tty" / node, fs::path("../..") / fs::path(tty).lexically_relative("sys"));
  // From <device>/tty/ttyUSB0 this gives "../..", which leads from the tty's own folder to the
  // device. A virtual terminal has no device folder and so gets no link.
  const fs::path back = fs::path(deviceFolder).lexically_relative(tty);
  if (!deviceFolder.empty()) Link(root / tty / "device", back);
}

void FakeDeviceTree::AddUsbDevice(const std::string& usbDevice, const UsbStrings& usb) {
  const fs::path device = fs::path(root_) / kUsbBus / usbDevice;
  Write(device / "idVendor", usb.vendorId);
  Write(device / "idProduct", usb.productId);
  if (!usb.maker.empty()) Write(device / "manufacturer", usb.maker);
  if (!usb.product.empty()) Write(device / "product", usb.product);
  if (!usb.serial.empty()) Write(device / "serial", usb.serial);
}

void FakeDeviceTree::AddStableName(const std::string& node, const std::string& byId) {
  // The target, two steps up, is dev/<node>, which need not exist: the link may dangle.
  if (!byId.empty()) Link(fs::path(root_) / "dev/serial/by-id" / byId, fs::path("../..") / node);
}

void FakeDeviceTree::AddUsbSerial(const std::string& node, const std::string& usbDevice,
                                  const UsbStrings& usb, const std::string& byId) {
  AddUsbDevice(usbDevice, usb);
  const std::string port =
      std::string(kUsbBus) + "/" + usbDevice + "/" + usbDevice + ":1.0/" + node;
  fs::create_directories(fs::path(root_) / port);
  AddTty(node, port, "tty");
  AddStableName(node, byId);
}

void FakeDeviceTree::AddAcm(const std::string& node, const std::string& usbDevice,
                            const UsbStrings& usb, const std::string& byId) {
  AddUsbDevice(usbDevice, usb);
  const std::string interface = std::string(kUsbBus) + "/" + usbDevice + "/" + usbDevice + ":1.0";
  fs::create_directories(fs::path(root_) / interface);
  AddTty(node, interface, "tty");
  AddStableName(node, byId);
}

void FakeDeviceTree::AddUart(const std::string& node, int type, bool console) {
  // Only the last character of the name picks the slot: ttyS1 goes to 00:01, and ttyS10 would
  // share 00:00 with ttyS0. An empty name throws.
  const std::string port = "sys/devices/pnp0/00:0" + node.substr(node.size() - 1) + "/port";
  fs::create_directories(fs::path(root_) / port);
  AddTty(node, port, "tty");
  const fs::path tty = fs::path(root_) / port / "tty" / node;
  Write(tty / "type", std::to_string(type));
  Write(tty / "console", console ? "Y" : "N");
}

void FakeDeviceTree::AddVirtual(const std::string& node) {
  AddTty(node, "", "sys/devices/virtual/tty");
}

}  // namespace testing_support
