// Break and modem lines: against a device played behind the ioctl seam (a pseudo-terminal has no
// modem lines), and on the pseudo-terminal itself for what it does have (break) and does not.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"
#include "tests/support/fake_uart_lines.h"
#include "tests/support/open_device.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::MakeSymlink;
using testing_support::OpenDevice;
using testing_support::PseudoTerminal;
using testing_support::TempFolder;

// Opens COM1 on a pseudo-terminal through a private device folder, so no real serial port is
// needed. The handle under test is a genuine one; PlayUart only replaces what answers the ioctls
// beneath it.
class CommLinesTest : public testing::Test {
 protected:
  void SetUp() override {
    // COM1 maps to ttyS0, one less than its number, so the link must bear that name. The setting
    // outlives the fixture, hence the reset in TearDown.
    win32posix::SetComPortFolder(folder.path() + "/", "ttyS");
    MakeSymlink(pty.slavePath(), folder / "ttyS0");
    port = OpenDevice("COM1");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    // Closed here because the members, among them the pseudo-terminal and the folder, are
    // destroyed only after TearDown.
    CloseHandle(port);
    win32posix::SetComPortFolder("/dev/", "ttyS");
  }
  // Left out of SetUp because the pseudo-terminal and hang-up tests need the real ioctls.
  void PlayUart() { uart.Install(); }

  TempFolder folder;
  PseudoTerminal pty;
  HANDLE port = INVALID_HANDLE_VALUE;
  // Holds the line bits and break state that tests set and read back, the list of requests it
  // received, and an errno to fail with.
  testing_support::FakeUartLines uart;
};

// Rows start from known line bits, so a call that rewrote the whole set instead of one line would
// show: CLRDTR on DTR | RTS must leave RTS.
TEST_F(CommLinesTest, EscapeFunctionsSetAndClearTheirLine) {
  PlayUart();
  const struct {
    const char* what;
    DWORD function;
    int bitsBefore;
    int bitsAfter;
    bool breakAfter;
  } rows[] = {
      {"DTR raised", SETDTR, 0, TIOCM_DTR, false},
      {"DTR dropped, RTS kept", CLRDTR, TIOCM_DTR | TIOCM_RTS, TIOCM_RTS, false},
      {"RTS raised, DTR kept", SETRTS, TIOCM_DTR, TIOCM_DTR | TIOCM_RTS, false},
      {"RTS dropped", CLRRTS, TIOCM_RTS, 0, false},
      {"raising a raised line keeps it", SETDTR, TIOCM_DTR, TIOCM_DTR, false},
      {"break on, lines kept", SETBREAK, TIOCM_DTR, TIOCM_DTR, true},
  };
  for (const auto& row : rows) {
    uart.bits = row.bitsBefore;
    uart.breakOn = false;
    EXPECT_TRUE(EscapeCommFunction(port, row.function)) << row.what;
    EXPECT_EQ(uart.bits, row.bitsAfter) << row.what;
    EXPECT_EQ(uart.breakOn, row.breakAfter) << row.what;
  }
  // SetCommBreak and ClearCommBreak must have the same effect as the SETBREAK and CLRBREAK
  // functions.
  EXPECT_TRUE(SetCommBreak(port));
  EXPECT_TRUE(uart.breakOn);
  EXPECT_TRUE(ClearCommBreak(port));
  EXPECT_FALSE(uart.breakOn);
  EXPECT_TRUE(EscapeCommFunction(port, SETBREAK));
  EXPECT_TRUE(EscapeCommFunction(port, CLRBREAK));
  EXPECT_FALSE(uart.breakOn);
}

// The carrier line, TIOCM_CAR, comes out as MS_RLSD_ON, Win32's name for it. The last row checks
// the masking: DTR and RTS sit in the same word of bits but must give status 0.
TEST_F(CommLinesTest, ModemStatusGivesTheFourInputLines) {
  PlayUart();
  const struct {
    const char* what;
    int bits;
    DWORD status;
  } rows[] = {
      {"all off", 0, 0},
      {"CTS", TIOCM_CTS, MS_CTS_ON},
      {"DSR", TIOCM_DSR, MS_DSR_ON},
      {"RI", TIOCM_RNG, MS_RING_ON},
      {"DCD", TIOCM_CAR, MS_RLSD_ON},
      {"all four", TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR,
       MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON},
      {"the output lines are not input lines", TIOCM_DTR | TIOCM_RTS, 0},
  };
  for (const auto& row : rows) {
    uart.bits = row.bits;
    // A marker that no row expects, so a call that succeeded without writing the status would fail
    // the comparison.
    DWORD status = 0xDEAD;
    EXPECT_TRUE(GetCommModemStatus(port, &status)) << row.what;
    EXPECT_EQ(status, row.status) << row.what;
  }
}

// The driver's errno picks the Win32 code. ENOTTY and EINVAL both lead to ERROR_NOT_SUPPORTED,
// since either way the device does not offer the request, while EIO is kept apart as a lost
// device.
TEST_F(CommLinesTest, FailuresTellTheirCodeAndChangeNothing) {
  PlayUart();
  const struct {
    const char* what;
    int errnoValue;
    DWORD code;
  } rows[] = {
      {"no modem lines (a pseudo-terminal)", ENOTTY, ERROR_NOT_SUPPORTED},
      {"a driver that refuses the request", EINVAL, ERROR_NOT_SUPPORTED},
      {"the device went away", EIO, ERROR_DEVICE_NOT_CONNECTED},
      {"refused", EPERM, ERROR_ACCESS_DENIED},
  };
  for (const auto& row : rows) {
    uart.failWith = row.errnoValue;
    DWORD status = 0xDEAD;
    // Cleared before each call: the calls of one row expect the same code, so one left by an
    // earlier call could pass for a new one.
    SetLastError(0);
    EXPECT_FALSE(GetCommModemStatus(port, &status)) << row.what;
    EXPECT_EQ(GetLastError(), row.code) << row.what;
    EXPECT_EQ(status, 0xDEADu) << "left as it was: " << row.what;
    SetLastError(0);
    EXPECT_FALSE(EscapeCommFunction(port, SETDTR)) << row.what;
    EXPECT_EQ(GetLastError(), row.code) << row.what;
    SetLastError(0);
    EXPECT_FALSE(SetCommBreak(port)) << row.what;
    EXPECT_EQ(GetLastError(), row.code) << row.what;
  }
}

TEST_F(CommLinesTest, WrongFunctionsAndHandlesAreRefusedBeforeTheDevice) {
  PlayUart();
  for (const DWORD function : {0u, 1u, 2u, 7u, 10u, 0xFFFFFFFFu}) {
    SetLastError(0);
    EXPECT_FALSE(EscapeCommFunction(port, function)) << function;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << function;
  }
  EXPECT_TRUE(uart.requests.empty()) << "no ioctl for a function it does not know";

  // Both arguments are null and the error is about the handle, so the handle is judged before the
  // status pointer.
  EXPECT_FALSE(GetCommModemStatus(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetCommBreak(reinterpret_cast<HANDLE>(0x7777)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  testing_support::TempFolder files;
  const std::string path = files / "plain.txt";
  // A live handle of the wrong kind: it is found, so the calls below give ERROR_INVALID_FUNCTION
  // rather than ERROR_INVALID_HANDLE.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD status = 0;
  EXPECT_FALSE(GetCommModemStatus(file, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(EscapeCommFunction(file, SETDTR));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  CloseHandle(file);
}

// With the RTS handshake on, the driver moves RTS by itself. Setting it by hand would interfere
// with flow control, so functions that are valid otherwise are refused as a wrong parameter.
TEST_F(CommLinesTest, RtsIsTheDriversUnderRtsCtsFlow) {
  PlayUart();
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.fOutxCtsFlow = 1;
  dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  ASSERT_TRUE(SetCommState(port, &dcb));
  // Drops whatever reading and setting the port state asked for, so the list compared below holds
  // the escape calls alone.
  uart.requests.clear();
  for (const DWORD function : {SETRTS, CLRRTS}) {
    EXPECT_FALSE(EscapeCommFunction(port, function));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_TRUE(EscapeCommFunction(port, CLRDTR)) << "DTR stays the user's";
  // One request in all: the two refused RTS calls never reached the device, and CLRDTR is a single
  // TIOCMBIC, which clears the named bits and needs no read of the others first.
  EXPECT_EQ(uart.requests, (std::vector<unsigned long>{TIOCMBIC}));
}

TEST_F(CommLinesTest, APseudoTerminalHasNeitherABreakNorModemLines) {
  // The real ioctls: the pseudo-terminal's driver would take a break and send none; the layer
  // refuses it as it refuses the lines.
  for (const auto call : {SetCommBreak, ClearCommBreak}) {
    SetLastError(0);
    EXPECT_FALSE(call(port));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  }
  // The break must be refused by this way in as well, with the same code as the two named calls.
  EXPECT_FALSE(EscapeCommFunction(port, SETBREAK));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  DWORD status = 0xDEAD;
  EXPECT_FALSE(GetCommModemStatus(port, &status));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(status, 0xDEADu) << "no invented state";
  for (const DWORD function : {SETDTR, CLRDTR, SETRTS, CLRRTS}) {
    EXPECT_FALSE(EscapeCommFunction(port, function)) << function;
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED) << function;
  }
  // Bytes still pass after a break.
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port, "ok", 2, &written, nullptr));
  EXPECT_EQ(pty.Receive(2), "ok");
}

// A live pseudo-terminal answers these calls with ERROR_NOT_SUPPORTED. Once a failed read has
// marked the handle as gone, that state takes precedence and both report
// ERROR_DEVICE_NOT_CONNECTED.
TEST_F(CommLinesTest, ADeviceThatHungUpIsGone) {
  pty.HangUp();
  char byte = 0;
  DWORD read = 0;
  EXPECT_FALSE(ReadFile(port, &byte, 1, &read, nullptr));  // the handle learns it is gone
  DWORD status = 0;
  EXPECT_FALSE(GetCommModemStatus(port, &status));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(SetCommBreak(port));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
}

}  // namespace
