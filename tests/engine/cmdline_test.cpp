/*
 * Runs ApplyCommandLine over a table of argument lists and checks the port name and settings line
 * it leaves in the record. Each case starts from the default settings plus a settings line as a
 * file would give it, installs its arguments through rtl::SetCommandLineArguments, applies them
 * and compares. The argument list lives outside the record, so it is emptied again after each
 * case. The rows pin down which arguments count as a port, which as a baud rate, and that a later
 * one overrides an earlier one of its kind.
 */
#include "engine/cmdline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "platform/rtl/params.h"

namespace {

// Every value differs from those in Override, so a result shows at once whether the loaded line
// was kept or replaced.
const char kFileLine[] = "baud=4800 parity=E data=7 stop=2";

// An accepted number replaces the whole line, not just its rate: 9600 over kFileLine gives
// parity=N data=8 stop=1, and the loaded parity=E data=7 stop=2 is gone. The number goes in as
// text, so x2580 becomes baud=X2580 and is not converted to decimal.
std::string Override(const std::string& a) { return "baud=" + a + " parity=N data=8 stop=1"; }

struct Case {
  // Also used as the suffix of the test's name, so it must be unique and made of letters, digits
  // and underscores.
  const char* name;
  std::vector<std::string> arguments;
  std::string port;          // expected PortName
  std::string settingsLine;  // expected SettingsLine
};
// GoogleTest prints a parameter with this operator; without it a failure would show the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class ApplyCommandLineTable : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Must come before SetDefaultSettings, whose values it would otherwise wipe out.
    std::memset(&record, 0, sizeof record);
    SetDefaultSettings(record);
    record.SettingsLine = kFileLine;  // as if loaded from a settings file
  }
  void TearDown() override { rtl::SetCommandLineArguments({}); }
  TSettings record;
};

TEST_P(ApplyCommandLineTable, OverridesPortAndBaud) {
  // ApplyCommandLine changes the record in place, so the fields it has to leave alone are compared
  // with this copy.
  const TSettings before = record;
  rtl::SetCommandLineArguments(GetParam().arguments);
  ApplyCommandLine(record);
  EXPECT_EQ(record.PortName.str(), GetParam().port);
  EXPECT_EQ(record.SettingsLine.str(), GetParam().settingsLine);
  EXPECT_EQ(record.ReadTimeoutMs, before.ReadTimeoutMs);
  EXPECT_EQ(record.OutputDirectory.str(), before.OutputDirectory.str());
}

// Longer than the 255 characters a field keeps: "/dev/" plus 300 letters is 305, of which the path
// and 250 letters remain.
const std::string kLong(300, 'X');

// Numbers are taken within 32 bits: 2147483647 passes and 2147483648 is ignored, while $FFFFFFFF
// passes and $100000000 does not. A zero cancels a rate given before it but not one given after
// it. In long_number_cut, "baud=" and 250 of the 300 blanks fill the 255 characters, so the digit
// itself and the parity, data and stop fields fall off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyCommandLineTable,
    testing::Values(
        Case{"no_arguments", {}, "COM1", kFileLine},
        Case{"lower_case_port", {"com4"}, "COM4", kFileLine},
        Case{"last_port_wins", {"COM3", "COM5"}, "COM5", kFileLine},
        Case{"bare_COM", {"COM"}, "COM", kFileLine},
        Case{"baud", {"9600"}, "COM1", Override("9600")},
        Case{"port_and_baud", {"COM2", "9600"}, "COM2", Override("9600")},
        Case{"final_zero_cancels", {"9600", "0"}, "COM1", kFileLine},
        Case{"zero_alone", {"0"}, "COM1", kFileLine},
        Case{"zero_then_baud", {"0", "9600"}, "COM1", Override("9600")},
        Case{"x_hex_copied_upper_cased", {"x2580"}, "COM1", Override("X2580")},
        Case{"zero_x_hex", {"0x2580"}, "COM1", Override("0X2580")},
        Case{"plus_sign_kept", {"+9600"}, "COM1", Override("+9600")},
        Case{"minus_one", {"-1"}, "COM1", Override("-1")},
        Case{"largest", {"2147483647"}, "COM1", Override("2147483647")},
        Case{"one_past_largest_ignored", {"2147483648"}, "COM1", kFileLine},
        Case{"smallest", {"-2147483648"}, "COM1", Override("-2147483648")},
        Case{"dollar_all_ones", {"$FFFFFFFF"}, "COM1", Override("$FFFFFFFF")},
        Case{"dollar_too_wide", {"$100000000"}, "COM1", kFileLine},
        Case{"junk_ignored", {"9600baud", "-", "$", "-$10", "96 00"}, "COM1", kFileLine},
        Case{"leading_blank_kept", {" 9600"}, "COM1", Override(" 9600")},
        Case{"trailing_blank_ignored", {"9600 "}, "COM1", kFileLine},
        Case{"port_neither_COM_nor_a_path", {"\\\\.\\COM3", "ttyUSB0"}, "COM1", kFileLine},
        Case{"relative_path_taken_as_typed", {"./DEV", "115200"}, "./DEV", Override("115200")},
        Case{"path_in_a_folder_taken_as_typed", {"lab/DEV"}, "lab/DEV", kFileLine},
        Case{"network_port_taken_as_typed",
             {"rfc2217://Lab-Pi:2001"},
             "rfc2217://Lab-Pi:2001",
             kFileLine},
        Case{"network_port_after_COM_wins",
             {"COM3", "tcp://[::1]:3333"},
             "tcp://[::1]:3333",
             kFileLine},
        Case{"device_path_taken_as_typed", {"/dev/ttyUSB0"}, "/dev/ttyUSB0", kFileLine},
        Case{
            "device_path_and_baud", {"/dev/ttyACM0", "115200"}, "/dev/ttyACM0", Override("115200")},
        Case{"device_path_after_COM_wins", {"COM3", "/dev/ttyUSB1"}, "/dev/ttyUSB1", kFileLine},
        Case{"COM_after_device_path_wins", {"/dev/ttyUSB1", "com3"}, "COM3", kFileLine},
        Case{"last_of_two_device_paths_wins",
             {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
             "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
             kFileLine},
        Case{"upper_case_path_taken_as_typed", {"/DEV/TTYUSB0"}, "/DEV/TTYUSB0", kFileLine},
        Case{"bare_dev_folder", {"/dev/"}, "/dev/", kFileLine},
        Case{
            "long_device_path_cut", {"/dev/" + kLong}, ("/dev/" + kLong).substr(0, 255), kFileLine},
        Case{"long_port_cut", {"COM" + kLong}, ("COM" + kLong).substr(0, 255), kFileLine},
        Case{"long_number_cut",
             {" " + std::string(299, ' ') + "1"},
             "COM1",
             Override(" " + std::string(299, ' ') + "1").substr(0, 255)},
        Case{"accented_letters_kept", {"com\xe9"}, "COM\xe9", kFileLine},
        Case{"program_flags_ignored",
             {"--user-folder", "COM3", "--help", "-V", "notes.txt", "9600"},
             "COM3",
             Override("9600")},
        Case{"a_flag_value_holding_a_path_names_no_port",
             {"COM2", "--script=lab/boot.lua", "--text-log=./log.txt"},
             "COM2",
             kFileLine}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
