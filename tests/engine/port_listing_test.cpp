// The text of --list-ports: the ports of the settings dialog's list, one a line.

#include "engine/port_listing.h"
#include "engine/program_flags.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/win32/port_list.h"
#include "tests/support/fake_device_tree.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::FakeDeviceTree;
using testing_support::TempFolder;
using testing_support::UsbStrings;

// The members build in the order they are declared, before SetUp runs, and the tree lies inside
// the folder: `folder` has to stay above `tree`, so that it exists first and is destroyed last.
class PortListing : public testing::Test {
 protected:
  void SetUp() override { win32posix::SetDeviceTreeRoot(tree.root()); }
  // The root is set through a free function and outlasts a test, so "/" is put back; otherwise
  // later tests in the process would look into a tree that is gone.
  void TearDown() override { win32posix::SetDeviceTreeRoot("/"); }
  TempFolder folder;
  FakeDeviceTree tree{folder / "root"};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(PortListing, NamesInAColumnAndDescriptionsBesideThem) {
  tree.AddUsbSerial("ttyUSB0", "1-2", UsbStrings{"FTDI", "FT232R USB UART", "A50285BI"},
                    "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  tree.AddUart("ttyS0", 4, true);
  // The port added with 0 has no line in the expected text: such a UART is left out.
  tree.AddUart("ttyS1", 0);
  tree.AddUsbSerial("ttyUSB1", "1-4", UsbStrings{"", "", "", "1a86", "7523"}, "");
  PrintPortList(out, err);
  // The longest name sets the column. Here it has 62 characters, and two blanks follow it, so each
  // description begins after 64 characters.
  EXPECT_EQ(
      out.str(),
      "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0  FTDI FT232R USB "
      "UART, serial A50285BI\n"
      "/dev/ttyS0                                                      16550A serial port, "
      "system console\n"
      "/dev/ttyUSB1                                                    USB device 1a86:7523\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(PortListing, NoPortsIsSaidOnTheErrorStreamOnly) {
  PrintPortList(out, err);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "vovaredu: no serial ports found\n");
}

TEST_F(PortListing, IsTheListPortsFlagWhichEndsTheRun) {
  tree.AddUart("ttyS0", 4);
  const ProgramRun run = ReadProgramFlags({"COM3", "--list-ports", "9600"}, "1.0.0", out, err);
  EXPECT_TRUE(run.exit) << "no window";
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(out.str(), "/dev/ttyS0  16550A serial port\n");
  std::ostringstream full, told;
  full.setstate(std::ios::badbit);  // as a closed or full standard output
  EXPECT_EQ(ReadProgramFlags({"--list-ports"}, "1.0.0", full, told).exitStatus, 1);
  EXPECT_NE(told.str().find("cannot write"), std::string::npos);
}

TEST(PortListText, ANameWithoutDescriptionEndsItsLine) {
  // The name without a description gets no padding, so its line has no trailing blanks.
  EXPECT_EQ(PortListText({{"/dev/ttyS0", ""}, {"/dev/ttyS1", "x"}}), "/dev/ttyS0\n/dev/ttyS1  x\n");
  EXPECT_EQ(PortListText({}), "");
}

}  // namespace
