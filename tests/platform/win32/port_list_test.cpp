// The ports present, listed from a fake sysfs and /dev/serial: never from a device.

#include "platform/win32/port_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/fake_device_tree.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::FakeDeviceTree;
using testing_support::TempFolder;
using testing_support::UsbStrings;
using win32posix::ListSerialPorts;
using win32posix::SerialPort;

// Gives no vendor and product numbers, so the defaults of UsbStrings apply. They show in the row
// without strings, whose description falls back to 0403:6001.
const UsbStrings kFtdi{"FTDI", "FT232R USB UART", "A50285BI"};
// The link is named after the same three strings, with blanks turned into underscores, followed by
// the interface and port.
const char kFtdiById[] = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
const UsbStrings kPico{"Raspberry Pi", "Pico", "E660583883265F2A", "2e8a", "000a"};
const char kPicoById[] = "usb-Raspberry_Pi_Pico_E660583883265F2A-if00";

struct Row {
  const char* name;
  // Run by the test on its own new tree, so a row needs no folder when the table is built and
  // shares no devices with other rows.
  std::function<void(FakeDeviceTree&)> build;
  // Compared by position, so the order of the entries is part of what is expected.
  std::vector<SerialPort> expected;
};
std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.name; }

class PortList : public testing::TestWithParam<Row> {};

TEST_P(PortList, ShowsTheDevicesPresentByTheirStableNames) {
  TempFolder folder;
  FakeDeviceTree tree(folder / "root");
  GetParam().build(tree);
  // Set before the listing, so that probing for entries that do not exist cannot change the error
  // a caller still wants to read.
  SetLastError(12345);
  // The listing is given the fake root, yet the expected names start at /dev: the root must not
  // appear in what is returned.
  const std::vector<SerialPort> ports = ListSerialPorts(tree.root());
  EXPECT_EQ(GetLastError(), 12345u) << "the last error is left alone";
  // An ASSERT, because the loop indexes both lists and would read past the end of the shorter one
  // if the sizes differed.
  ASSERT_EQ(ports.size(), GetParam().expected.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    EXPECT_EQ(ports[i].Name, GetParam().expected[i].Name) << i;
    EXPECT_EQ(ports[i].Description, GetParam().expected[i].Description) << i;
  }
}

// The number given to AddUart is the UART type: 4 is described as 16550A and 1 as 8250, while 0
// means no hardware and the port is left out. A USB device goes by its by-id link if it has one,
// otherwise by its node.
INSTANTIATE_TEST_SUITE_P(
    Trees, PortList,
    testing::Values(
        Row{"nothing_present", [](FakeDeviceTree&) {}, {}},
        Row{"usb_adapter_by_its_by_id_link",
            [](FakeDeviceTree& fake) { fake.AddUsbSerial("ttyUSB0", "1-2", kFtdi, kFtdiById); },
            {{std::string("/dev/serial/by-id/") + kFtdiById,
              "FTDI FT232R USB UART, serial A50285BI"}}},
        Row{"cdc_device_by_its_by_id_link",
            [](FakeDeviceTree& fake) { fake.AddAcm("ttyACM0", "1-3", kPico, kPicoById); },
            {{std::string("/dev/serial/by-id/") + kPicoById,
              "Raspberry Pi Pico, serial E660583883265F2A"}}},
        Row{"usb_adapter_without_link_or_strings_by_node_and_ids",
            [](FakeDeviceTree& fake) { fake.AddUsbSerial("ttyUSB3", "1-4", UsbStrings{}, ""); },
            {{"/dev/ttyUSB3", "USB device 0403:6001"}}},
        Row{"built_in_uart_with_hardware",
            [](FakeDeviceTree& fake) { fake.AddUart("ttyS0", 4); },
            {{"/dev/ttyS0", "16550A serial port"}}},
        Row{"built_in_uart_that_is_the_console_says_so",
            [](FakeDeviceTree& fake) { fake.AddUart("ttyS0", 4, true); },
            {{"/dev/ttyS0", "16550A serial port, system console"}}},
        Row{"built_in_uart_without_hardware_left_out",
            [](FakeDeviceTree& fake) {
              fake.AddUart("ttyS1", 0);
              fake.AddUart("ttyS2", 0);
            },
            {}},
        Row{"virtual_terminals_left_out",
            [](FakeDeviceTree& fake) {
              fake.AddVirtual("tty0");
              fake.AddVirtual("console");
              fake.AddVirtual("ptmx");
            },
            {}},
        Row{"a_whole_machine_in_name_order_numbers_by_value",
            [](FakeDeviceTree& fake) {
              // The devices are added out of order, so the listing has to sort them. Seven go in
              // and five come out, as tty1 is virtual and ttyS1 has type 0. Numbers compare by
              // value: as text, ttyS10 would come before ttyS2.
              fake.AddVirtual("tty1");
              fake.AddUart("ttyS10", 4);
              fake.AddUart("ttyS0", 4, true);
              fake.AddUart("ttyS1", 0);
              fake.AddUart("ttyS2", 1);
              fake.AddUsbSerial("ttyUSB0", "1-2", kFtdi, kFtdiById);
              fake.AddAcm("ttyACM0", "1-3", kPico, kPicoById);
            },
            {{std::string("/dev/serial/by-id/") + kFtdiById,
              "FTDI FT232R USB UART, serial A50285BI"},
             {std::string("/dev/serial/by-id/") + kPicoById,
              "Raspberry Pi Pico, serial E660583883265F2A"},
             {"/dev/ttyS0", "16550A serial port, system console"},
             {"/dev/ttyS2", "8250 serial port"},
             {"/dev/ttyS10", "16550A serial port"}}}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

TEST(PortListRoot, DefaultRootCanBeMovedToAFakeTree) {
  TempFolder folder;
  FakeDeviceTree tree(folder / "root");
  tree.AddUart("ttyS0", 4);
  // The default root stays in force beyond this test, so it is changed for the one call that takes
  // no argument.
  win32posix::SetDeviceTreeRoot(tree.root());
  const std::vector<SerialPort> ports = ListSerialPorts();
  // Put back before the ASSERT, since a failing ASSERT leaves the test at once and later tests
  // would then list the fake tree.
  win32posix::SetDeviceTreeRoot("/");
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].Name, "/dev/ttyS0");
}

}  // namespace
