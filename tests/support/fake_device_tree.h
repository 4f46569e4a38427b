#pragma once
// A fake sysfs and /dev/serial under a folder of the test, laid out as the kernel and udev lay
// out the real ones (relative links and all), for listing ports without any hardware. No device
// node is made: a lister that tried to open one would find nothing there.

#include <string>

namespace testing_support {

struct UsbStrings {
  std::string maker;    // "manufacturer"; empty: the file is missing
  std::string product;  // "product"; empty: missing
  std::string serial;   // "serial"; empty: missing
  std::string vendorId = "0403";
  std::string productId = "6001";
};

class FakeDeviceTree {
 public:
  explicit FakeDeviceTree(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }

  // A USB serial converter (usb-serial driver: the tty hangs below a port device of its own)
  // on the USB device `usbDevice` ("1-2"); `byId`, when not empty, is its /dev/serial/by-id name.
  void AddUsbSerial(const std::string& node, const std::string& usbDevice, const UsbStrings& usb,
                    const std::string& byId);
  // A CDC ACM device (the tty hangs straight below the USB interface).
  void AddAcm(const std::string& node, const std::string& usbDevice, const UsbStrings& usb,
              const std::string& byId);
  // A built-in UART slot of the serial core; `type` 0 means no chip behind it.
  void AddUart(const std::string& node, int type, bool console = false);
  // A virtual terminal: in the tty class, with no device.
  void AddVirtual(const std::string& node);

 private:
  void AddTty(const std::string& node, const std::string& deviceFolder, const std::string& below);
  void AddUsbDevice(const std::string& usbDevice, const UsbStrings& usb);
  void AddStableName(const std::string& node, const std::string& byId);
  std::string root_;
};

}  // namespace testing_support
