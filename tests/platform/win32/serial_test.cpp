// The serial calls on pseudo-terminals that each test opens itself.

#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"
#include "tests/support/open_device.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::MakeSymlink;
using testing_support::OpenDevice;
using testing_support::PlainOpenByOtherProgram;
using testing_support::PseudoTerminal;
using testing_support::SlaveMode;
using testing_support::TempFolder;

// Fixture for the serial calls: a pseudo-terminal plays the device, and the code under test
// reaches its slave side through the name COM1. A test opens COM1, sets state or time-outs on the
// handle, and then acts as the remote end through pty, sending bytes, receiving them or hanging
// up. Results are checked on both sides, by the Win32 return value with GetLastError and by what
// the peer got. The folder that COM names map to is a setting outside the fixture, so SetUp
// redirects it and TearDown puts it back.
class SerialTest : public testing::Test {
 protected:
  void SetUp() override {
    // COMn points into this test's folder: ttyS0 -> the pseudo-terminal, so COM1 is our device.
    win32posix::SetComPortFolder(folder.path() + "/", "ttyS");
    // Ports count from 1 and the device files from 0, so COM1 is ttyS0 here. No other ttyS link is
    // made, which is why COM2, looked up as ttyS1, is missing.
    MakeSymlink(pty.slavePath(), folder / "ttyS0");
  }
  void TearDown() override { win32posix::SetComPortFolder("/dev/", "ttyS"); }

  // COM1 opened and put in raw mode by applying its own state.
  HANDLE OpenRawPort() {
    // Checks here are EXPECT, because ASSERT can't be used in a function that returns a value. A
    // failed open therefore comes back as the handle, and the callers assert on it.
    HANDLE port = OpenDevice("COM1");
    DCB dcb{};
    EXPECT_TRUE(GetCommState(port, &dcb));
    EXPECT_TRUE(SetCommState(port, &dcb));
    return port;
  }

  // Sets the read limits and clears both write limits, so a test that needs a write time-out must
  // set it afterwards or fill in COMMTIMEOUTS itself. A read's total limit is multiplier times
  // bytes asked for plus constant: with 1, 1, 0 a one-byte read gives up after 1 ms.
  void SetTimeouts(HANDLE port, DWORD interval, DWORD multiplier, DWORD constant) {
    COMMTIMEOUTS t{interval, multiplier, constant, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port, &t));
  }

  TempFolder folder;
  PseudoTerminal pty;
};

TEST_F(SerialTest, PortNamesFindTheDevice) {
  MakeSymlink(pty.slavePath(), "COM7");  // a link in the working directory names a device too
  // The doubled backslashes spell the Windows device prefix, \\.\COM1. Case and prefix must not
  // matter, and each handle is closed before the next round because the port admits one opener at
  // a time.
  for (const char* name : {"COM1", "com1", "\\\\.\\COM1", "\\\\.\\com1", "COM7"}) {
    HANDLE port = OpenDevice(name);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << name;
    DCB dcb{};
    EXPECT_TRUE(GetCommState(port, &dcb)) << name;
    CloseHandle(port);
  }
  // Two kinds of failure are told apart: a port name without a device is a missing file, while an
  // empty name or a folder that doesn't exist is a missing path.
  const struct {
    const char* name;
    DWORD code;
  } missing[] = {{"COM2", ERROR_FILE_NOT_FOUND},
                 {"COM0", ERROR_FILE_NOT_FOUND},
                 {"", ERROR_PATH_NOT_FOUND},
                 {"nowhere/COM1", ERROR_PATH_NOT_FOUND}};
  for (const auto& m : missing) {
    EXPECT_EQ(OpenDevice(m.name), INVALID_HANDLE_VALUE) << m.name;
    EXPECT_EQ(GetLastError(), m.code) << m.name;
  }
}

TEST_F(SerialTest, DeviceIsExclusiveUntilClosed) {
  // Even a handle opened just for reading holds the port against others.
  HANDLE first = OpenDevice("COM1", GENERIC_READ);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenDevice("COM1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The hold belongs to the device and not to the name, so going round COM1 by the slave's own
  // path meets the same refusal.
  EXPECT_EQ(OpenDevice(pty.slavePath()), INVALID_HANDLE_VALUE) << "the same device by its path";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(CloseHandle(first));
  HANDLE second = OpenDevice("COM1");
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(second);
}

TEST_F(SerialTest, CommCallsOnAnOrdinaryFileFailWith1AndChangeNothing) {
  testing_support::WriteFileBytes("plain.txt", "abc");
  HANDLE file = OpenDevice("plain.txt");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DCB dcb;
  // A fill pattern instead of zeros, so that a call which clears or partly fills the structure
  // before failing is caught by the memcmp below.
  std::memset(&dcb, 0x5A, sizeof dcb);
  const DCB before = dcb;
  COMMTIMEOUTS t{1, 2, 3, 4, 5};
  EXPECT_FALSE(GetCommState(file, &dcb));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(std::memcmp(&dcb, &before, sizeof dcb), 0);
  EXPECT_FALSE(SetCommState(file, &dcb));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(GetCommTimeouts(file, &t));
  // t held 1 to 5 before the call, so a 1 here shows that the failed query left the caller's value
  // in place. The 77 in cbInQue below serves the same purpose.
  EXPECT_EQ(t.ReadIntervalTimeout, 1u);
  EXPECT_FALSE(SetCommTimeouts(file, &t));
  COMSTAT status{};
  status.cbInQue = 77;
  EXPECT_FALSE(ClearCommError(file, nullptr, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(status.cbInQue, 77u);
  EXPECT_FALSE(PurgeComm(file, PURGE_RXCLEAR));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  CloseHandle(file);
}

TEST_F(SerialTest, BaudRatesReadBackWithAndWithoutStandardCode) {
  HANDLE port = OpenDevice("COM1");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  // 12345 and 250000 have no B constant in termios, so they must travel another way than 9600 or
  // 115200. Mixing the two kinds in one run also checks that a standard rate can follow a custom
  // one and the reverse.
  for (DWORD baud : {115200u, 12345u, 9600u, 3000000u, 250000u}) {
    DCB dcb{};
    dcb.DCBlength = 28;
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = baud;
    ASSERT_TRUE(SetCommState(port, &dcb)) << baud << " error " << GetLastError();
    // A fresh structure, so the rate compared below can only come from the device and not from
    // what was just set.
    DCB back{};
    back.DCBlength = 28;
    ASSERT_TRUE(GetCommState(port, &back));
    EXPECT_EQ(back.BaudRate, baud);
    EXPECT_EQ(back.DCBlength, 28u);
  }
  CloseHandle(port);
}

TEST_F(SerialTest, LineFlagsReadBackAsFarAsAPseudoTerminalKeepsThem) {
  HANDLE port = OpenDevice("COM1");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  // Parity and data bits stay at N and 8 because a pseudo-terminal refuses other values, as the
  // parity row in the FreshTtyTest table shows. Stop bits and flow control it does keep.
  ASSERT_TRUE(BuildCommDCBA("COM1: baud=57600 parity=N data=8 stop=2 xon=on octs=on rts=hs", &dcb));
  ASSERT_TRUE(SetCommState(port, &dcb));
  DCB back{};
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, 57600u);
  EXPECT_EQ(back.StopBits, TWOSTOPBITS);
  EXPECT_EQ(back.fOutX, 1u);
  EXPECT_EQ(back.fInX, 1u);
  EXPECT_EQ(back.fOutxCtsFlow, 1u);
  EXPECT_EQ(back.fRtsControl, RTS_CONTROL_HANDSHAKE);

  // The same dcb is reused with its flow bits still set, so the parser itself has to clear them; a
  // fresh structure would hide a parser that leaves them alone.
  ASSERT_TRUE(BuildCommDCBA("96,n,8,1", &dcb));  // the old form switches the flow off again
  ASSERT_TRUE(SetCommState(port, &dcb));
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, 9600u);
  EXPECT_EQ(back.StopBits, ONESTOPBIT);
  EXPECT_EQ(back.fOutX, 0u);
  EXPECT_EQ(back.fOutxCtsFlow, 0u);
  CloseHandle(port);
}

TEST_F(SerialTest, ImpossibleSettingsFailWith87AndChangeNothing) {
  HANDLE port = OpenDevice("COM1");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB good{};
  ASSERT_TRUE(GetCommState(port, &good));
  // A rate other than the 38400 a fresh tty has, so the check in the loop can tell the state set
  // here from a reset one.
  good.BaudRate = 19200;
  ASSERT_TRUE(SetCommState(port, &good));
  const struct {
    const char* what;
    // The lambdas capture nothing and so convert to plain function pointers. Each starts from a
    // copy of the accepted state and spoils one thing, which ties a refusal to that change.
    void (*change)(DCB&);
  } cases[] = {
      {"5 data bits with 2 stop bits",
       [](DCB& d) {
         d.ByteSize = 5;
         d.StopBits = TWOSTOPBITS;
       }},
      {"1.5 stop bits with 8 data bits",
       [](DCB& d) {
         d.ByteSize = 8;
         d.StopBits = ONE5STOPBITS;
       }},
      {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
      {"parity 5", [](DCB& d) { d.Parity = 5; }},
      {"baud 0", [](DCB& d) { d.BaudRate = 0; }},
      {"same XON and XOFF",
       [](DCB& d) {
         // The clash of characters is tried with XON/XOFF output flow on, where the two characters
         // have to be told apart: with both at 17 the peer could not say whether it means stop or
         // go.
         d.fOutX = 1;
         d.XonChar = d.XoffChar = 17;
       }},
  };
  for (const auto& c : cases) {
    DCB bad = good;
    c.change(bad);
    // Cleared first, because every round expects the same code and one left over from the previous
    // round would pass for a new failure.
    SetLastError(0);
    EXPECT_FALSE(SetCommState(port, &bad)) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    DCB now{};
    ASSERT_TRUE(GetCommState(port, &now));
    EXPECT_EQ(now.BaudRate, 19200u) << c.what;
  }
  CloseHandle(port);
}

TEST_F(SerialTest, TimeoutsSetOnOneHandleGovernTheNext) {
  HANDLE config = OpenDevice("COM1", GENERIC_READ);
  ASSERT_NE(config, INVALID_HANDLE_VALUE);
  // Set on a handle that is closed before the reading one is opened: the time-outs stay with the
  // port, as on Windows, and not with the handle. Configure in FreshTtyTest relies on this too.
  SetTimeouts(config, 1, 1, 0);
  CloseHandle(config);
  HANDLE stream = OpenDevice("COM1");
  ASSERT_NE(stream, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS t{};
  ASSERT_TRUE(GetCommTimeouts(stream, &t));
  EXPECT_EQ(t.ReadIntervalTimeout, 1u);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 1u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);

  char byte = 'z';
  // Preset to a value the call can't give for one byte, so the 0 checked below must have been
  // written by ReadFile. The limit is 1 * 1 + 0 = 1 ms; when it runs out the read succeeds with no
  // bytes.
  DWORD got = 99;
  ASSERT_TRUE(ReadFile(stream, &byte, 1, &got, nullptr)) << "nothing waiting is no error";
  EXPECT_EQ(got, 0u);
  CloseHandle(stream);
}

TEST_F(SerialTest, OneByteReadsServeWaitingBytesInOrder) {
  HANDLE port = OpenRawPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  SetTimeouts(port, 1, 1, 0);
  // The length is passed because the text contains a zero byte: built from the literal alone, the
  // string would end after 4 of its 6 bytes.
  pty.Send(std::string("OK\r\n\0\xFF", 6));
  std::string received;
  // A read may time out empty and still succeed, so the loop goes by bytes received. The cap on
  // reads turns a lost byte into a failed comparison, where waiting for the sixth byte alone would
  // never end.
  for (int reads = 0; reads < 1000 && received.size() < 6; ++reads) {
    char byte = 0;
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(port, &byte, 1, &got, nullptr));
    if (got == 1) received += byte;
  }
  EXPECT_EQ(received, std::string("OK\r\n\0\xFF", 6));
  CloseHandle(port);
}

TEST_F(SerialTest, ReturnAtOnceAndBlockingRowsOfTheTimeoutTable) {
  HANDLE port = OpenRawPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  // An interval of MAXDWORD with both totals 0 is the setting for a read that takes what is
  // already there and returns at once. Nothing was sent yet, so that is 0 bytes.
  SetTimeouts(port, MAXDWORD, 0, 0);
  char buffer[8];
  DWORD got = 5;
  ASSERT_TRUE(ReadFile(port, buffer, 8, &got, nullptr));
  EXPECT_EQ(got, 0u);

  SetTimeouts(port, 0, 0, 0);  // no time-outs: the read waits until all 4 bytes came
  // The pause splits the four bytes into two arrivals. A read that returned at the first gap would
  // report 2 bytes, while one with no limits has to sit through the gap.
  std::thread device([this] {
    pty.Send("ab");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.Send("cd");
  });
  ASSERT_TRUE(ReadFile(port, buffer, 4, &got, nullptr));
  device.join();
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  CloseHandle(port);
}

TEST_F(SerialTest, HangUpIsAnErrorOnEveryCallFromThenOn) {
  HANDLE port = OpenDevice("COM1");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  SetTimeouts(port, 1, 1, 0);
  pty.HangUp();
  // Repeated, so that the failure is shown to last: a hang-up that was reported once and then read
  // as an ordinary empty line would fail in the second round.
  for (int i = 0; i < 3; ++i) {
    char byte;
    DWORD got = 0;
    SetLastError(0);
    EXPECT_FALSE(ReadFile(port, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(got, 0u);
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(port, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    COMSTAT status{};
    // A marker that must survive: on a lost device the caller's structure is left as it was, just
    // as on a file that is no port.
    status.cbInQue = 77;
    EXPECT_FALSE(ClearCommError(port, nullptr, &status));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(status.cbInQue, 77u);
    EXPECT_FALSE(PurgeComm(port, PURGE_TXCLEAR));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  }
  // The handle stays valid although the device is gone, so it must still be closed, and closing
  // succeeds.
  EXPECT_TRUE(CloseHandle(port));
}

TEST_F(SerialTest, LargeWriteArrivesWholeWhileTheDeviceDrains) {
  HANDLE port = OpenRawPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  std::string data(1 << 20, '\0');
  // The pattern makes a lost or swapped block visible. i * 131 alone repeats every 256 bytes, so
  // the second term changes it every 512: byte 0 is 0, and byte 512 is 0 ^ 1 = 1.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
  std::string drained;
  // The peer must read while the write runs: a pseudo-terminal buffers far less than 1 MiB, and
  // with no write time-out set the call would wait for room that never comes.
  std::thread device([&] { drained = pty.Receive(data.size(), 30000); });
  DWORD written = 0;
  // EXPECT and not ASSERT, so that a failure still goes on to join(): leaving the scope with a
  // joinable thread ends the whole process.
  EXPECT_TRUE(WriteFile(port, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
  device.join();
  EXPECT_EQ(written, data.size());
  EXPECT_TRUE(drained == data) << "got " << drained.size() << " bytes";
  CloseHandle(port);
}

TEST_F(SerialTest, WriteTimeOutEndsAWriteWithWhatTheDeviceTook) {
  HANDLE port = OpenRawPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  // Only the write constant is set, so any write gives up after 0 * size + 20 ms, however much it
  // was given.
  COMMTIMEOUTS t{0, 0, 0, 0, 20};
  ASSERT_TRUE(SetCommTimeouts(port, &t));
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));

  // Nobody reads the device: the write ends with what fitted, and that is success.
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, data.size());
  // The second write meets a full device. It may place a few bytes or none, and both are success,
  // so the test takes whatever count comes back.
  DWORD more = 99;
  ASSERT_TRUE(WriteFile(port, data.data() + written, 16, &more, nullptr));
  const std::size_t first = written + more;
  // The two checks together pin the count from both sides: fewer bytes than counted would cut the
  // first comparison short, and bytes written but not counted would be waiting in the second.
  EXPECT_TRUE(pty.Receive(first) == data.substr(0, first)) << "the device got what was counted";
  EXPECT_EQ(pty.ReceiveWaiting(), "");

  // Once the device reads again, further writes carry the rest, in order.
  std::string drained;
  std::thread device([&] { drained = pty.Receive(data.size() - first, 30000); });
  std::size_t sent = first;
  // Each pass may end on the 20 ms limit with only part written, or with nothing, so the next one
  // starts from what was counted. A count that was wrong by even one byte would shift everything
  // after it and show in the comparison.
  while (sent < data.size()) {
    DWORD put = 0;
    ASSERT_TRUE(
        WriteFile(port, data.data() + sent, static_cast<DWORD>(data.size() - sent), &put, nullptr));
    sent += put;
  }
  device.join();
  EXPECT_EQ(drained.size(), data.size() - first);
  EXPECT_TRUE(drained == data.substr(first));
  CloseHandle(port);
}

TEST_F(SerialTest, XoffHoldsWritesUntilXon) {
  HANDLE port = OpenRawPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  ASSERT_TRUE(BuildCommDCBA("baud=9600 parity=N data=8 stop=1 xon=on", &dcb));
  ASSERT_TRUE(SetCommState(port, &dcb));
  // Without a limit the write below would wait as long as the XOFF holds, and the XON that ends it
  // is sent by this same thread afterwards.
  COMMTIMEOUTS t{0, 0, 0, 0, 20};
  ASSERT_TRUE(SetCommTimeouts(port, &t));
  // 0x13 is XOFF and 0x11 XON, the usual characters, which the settings line leaves unchanged.
  pty.Send("\x13");
  pty.SendAndSettle("m");  // behind the XOFF: once it is there, the XOFF was seen
  DWORD written = 99;
  ASSERT_TRUE(WriteFile(port, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 0u) << "held by XOFF, the write times out having written nothing";
  COMSTAT status{};
  ASSERT_TRUE(ClearCommError(port, nullptr, &status));
  // Two bytes were sent and one is counted: the XOFF was consumed by the flow control and only the
  // "m" is left as input.
  EXPECT_EQ(status.cbInQue, 1u) << "the XOFF is flow control, not data";
  pty.Send("\x11");
  std::size_t sent = 0;
  // The XON need not have taken effect when the first retry runs, so empty writes are allowed for.
  // "abc" + sent points at the first byte not yet taken, which keeps a partial write from
  // repeating any.
  for (int tries = 0; tries < 1000 && sent < 3; ++tries) {
    ASSERT_TRUE(WriteFile(port, "abc" + sent, static_cast<DWORD>(3 - sent), &written, nullptr));
    sent += written;
  }
  EXPECT_EQ(pty.Receive(3), "abc");
  CloseHandle(port);
}

TEST_F(SerialTest, QueuesCountWaitingBytesAndPurgeDropsThem) {
  HANDLE port = OpenRawPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  SetTimeouts(port, 1, 1, 0);
  COMSTAT status{};
  DWORD errors = 99;
  ASSERT_TRUE(ClearCommError(port, &errors, &status));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(status.cbInQue, 0u);
  EXPECT_EQ(status.cbOutQue, 0u);

  // Settling matters for the exact count that follows: after a plain Send some of the five bytes
  // could still be on their way to the slave side.
  pty.SendAndSettle("hello");
  ASSERT_TRUE(ClearCommError(port, nullptr, &status));
  EXPECT_EQ(status.cbInQue, 5u);
  char byte = 0;
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(port, &byte, 1, &got, nullptr));
  ASSERT_EQ(got, 1u);
  ASSERT_TRUE(ClearCommError(port, nullptr, &status));
  // One read may fetch more from the tty than the caller asked for. The queue count must then be
  // the sum of what the handle holds and what the tty holds, here 5 - 1 = 4.
  EXPECT_EQ(status.cbInQue, 4u) << "bytes the handle read ahead still count";

  // The purge must reach the bytes read ahead as well as those in the tty, or the count and the
  // next read would still show some of "hello".
  ASSERT_TRUE(PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR));
  ASSERT_TRUE(ClearCommError(port, nullptr, &status));
  EXPECT_EQ(status.cbInQue, 0u);
  ASSERT_TRUE(ReadFile(port, &byte, 1, &got, nullptr));
  EXPECT_EQ(got, 0u) << "the purged bytes are gone";
  EXPECT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_TXCLEAR));

  // The valid flags are the four bits 1, 2, 4 and 8. No flag at all is refused, so is an unknown
  // bit, and a valid flag doesn't excuse an unknown one beside it.
  for (DWORD flags : {0u, 0x10u, PURGE_TXCLEAR | 0x100u}) {
    SetLastError(0);
    EXPECT_FALSE(PurgeComm(port, flags)) << flags;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << flags;
  }
  CloseHandle(port);
}

// The bytes a pseudo-terminal's peer has not read yet are not counted as unsent, so an output
// purge leaves them for the peer: what it reads afterwards is everything that was written.
TEST_F(SerialTest, AnOutputPurgeOnAPseudoTerminalDropsNothingItsPeerWillRead) {
  HANDLE port = OpenRawPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  SetTimeouts(port, 1, 1, 0);
  COMMTIMEOUTS timeouts{};
  // Reads the time-outs back and changes one field, so that the read limits set above stay in
  // force.
  ASSERT_TRUE(GetCommTimeouts(port, &timeouts));
  timeouts.WriteTotalTimeoutConstant = 20;
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  const std::string block(4096, 'w');
  std::size_t written = 0;
  // put starts at 1 just to enter the loop. Every write has 20 ms, and the first that places
  // nothing shows that the peer's side is full. A partial write keeps the loop going.
  for (DWORD put = 1; put > 0;) {  // until the peer, reading nothing, holds all it can
    ASSERT_TRUE(WriteFile(port, block.data(), static_cast<DWORD>(block.size()), &put, nullptr));
    written += put;
  }
  ASSERT_GT(written, block.size());
  COMSTAT status{};
  ASSERT_TRUE(ClearCommError(port, nullptr, &status));
  EXPECT_EQ(status.cbOutQue, 0u) << "nothing of it waits on this side";
  ASSERT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_TXCLEAR));
  // written is the sum of what the writes reported, so this also shows that the purge didn't take
  // back bytes already counted as sent.
  EXPECT_EQ(pty.Receive(written).size(), written) << "the peer still reads every byte";
  CloseHandle(port);
}

TEST_F(SerialTest, AnotherProgramCannotOpenAHeldPortUntilItIsClosed) {
  HANDLE port = OpenDevice("COM1", GENERIC_READ);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  // An flock would not stop a program that merely calls open(). EBUSY shows that the kernel itself
  // turns it away, as it does for a tty marked exclusive.
  EXPECT_EQ(PlainOpenByOtherProgram(pty.slavePath()), EBUSY) << "a plain open(), no flock";
  ASSERT_TRUE(CloseHandle(port));
  EXPECT_EQ(PlainOpenByOtherProgram(pty.slavePath()), 0) << "closing clears the mark";
}

// Everything a device could send, the tty layer's special characters last, ending without a
// line end: canonical input would hold the tail back, ISIG would eat ^C and ^Z, IXON ^S and ^Q.
std::string EveryByte() {
  std::string bytes;
  // Every value from 0 to 255 once. The tail adds 19 bytes, so the whole is 275, which fits one
  // 512-byte buffer in ReadBytes.
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes + "\r\n\x03\x04\x13\x11\x1a\x7f\rCR\nLF\x13tail";
}

// Checks that no flag is left that would alter or hold bytes: ICANON waits for a line end, ICRNL
// turns CR into LF, ISTRIP cuts the eighth bit, and OPOST lets LF go out as CR LF. IXON and IXOFF
// count as well, so this suits only ports set up without software flow.
void ExpectRaw(const termios& t, const std::string& what) {
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u) << what;
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF), 0u) << what;
  EXPECT_EQ(t.c_oflag & OPOST, 0u) << what;
}

// COM1 on a pseudo-terminal left in the kernel's default mode, as a plugged-in adapter is.
class FreshTtyTest : public SerialTest {
 protected:
  void SetUp() override {
    // Done before anything opens the port, so the open under test is what meets the cooked tty.
    pty.SetSlaveMode(SlaveMode::KernelDefault);
    SerialTest::SetUp();
  }

  struct Outcome {
    BOOL built;    // BuildCommDCBA took the line
    BOOL applied;  // SetCommState's result ...
    DWORD code;    // ... and its code when it failed
  };
  // Configures COM1 as Start does: its own exclusive handle, the state found, the settings line
  // applied over it, the receive loop's time-outs; the handle is closed again.
  Outcome Configure(const std::string& settingsLine) {
    HANDLE config = OpenDevice("COM1", GENERIC_READ);
    EXPECT_NE(config, INVALID_HANDLE_VALUE);
    DCB dcb{};
    dcb.DCBlength = 28;
    // The state found is read first because the settings line changes only what it names. When the
    // parser refuses the line, dcb is still a valid state and is applied all the same.
    EXPECT_TRUE(GetCommState(config, &dcb));
    Outcome outcome{};
    outcome.built = BuildCommDCBA(("COM1: " + settingsLine).c_str(), &dcb);
    SetLastError(0);
    outcome.applied = SetCommState(config, &dcb);
    // Fetched before the next call can overwrite it, and given as 0 on success so that a row can
    // compare it directly.
    outcome.code = outcome.applied ? 0 : GetLastError();
    // A write that XOFF stopped gives up after 2 s instead of hanging the test.
    COMMTIMEOUTS timeouts{1, 1, 0, 0, 2000};
    EXPECT_TRUE(SetCommTimeouts(config, &timeouts));
    CloseHandle(config);
    return outcome;
  }

  // What the device sent, read through `port` until `count` bytes came or the device stayed
  // silent for many reads in a row.
  static std::string ReadBytes(HANDLE port, std::size_t count) {
    std::string got;
    char buffer[512];
    // Only empty reads in a row count toward giving up: any byte sets idle back to 0. A slow
    // device can thus finish, while one that lost bytes ends the loop with a short result.
    for (int idle = 0; got.size() < count && idle < 2000;) {
      DWORD n = 0;
      // A failed read, such as after a hang-up, ends the loop, and the caller sees it as missing
      // bytes.
      if (!ReadFile(port, buffer, sizeof buffer, &n, nullptr)) break;
      got.append(buffer, n);
      idle = n == 0 ? idle + 1 : 0;
    }
    return got;
  }
};

TEST_F(FreshTtyTest, OpenSwitchesTheTtyLayerOffAndKeepsTheLineSettings) {
  const termios before = pty.SlaveModes();
  // Guards the test itself: if the tty were raw already, the checks after the open would pass
  // without the open doing anything.
  ASSERT_NE(before.c_lflag & ICANON, 0u) << "the fixture leaves the kernel's default";
  ASSERT_NE(before.c_iflag & IXON, 0u);
  HANDLE port = OpenDevice("COM1");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  const termios after = pty.SlaveModes();
  ExpectRaw(after, "right after the open");
  // Character size, parity, stop bits, hardware flow and rate must come through the open
  // untouched; only the processing of bytes is switched off.
  EXPECT_EQ(after.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD),
            before.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD));
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  // IXON was set on the tty before the open, as checked above, yet the state reports no XON/XOFF:
  // what the terminal layer had on by default is not passed off as a setting of the line.
  EXPECT_EQ(dcb.fOutX, 0u) << "XON/XOFF of the tty layer is no serial setting";
  EXPECT_EQ(dcb.fInX, 0u);
  EXPECT_EQ(dcb.BaudRate, 38400u) << "the rate stays as found until SetCommState";
  CloseHandle(port);
}

// Whatever becomes of the settings line, the port must carry bytes unchanged. The table keeps the
// parser's result apart from SetCommState's: "baud=fast" fails to parse but the state found
// applies, while "baud=0" parses and is refused on applying. The parity row is refused too, yet
// its rate of 9600 stays.
TEST_F(FreshTtyTest, EveryByteArrivesAndNothingComesBackWhateverTheSettingsLine) {
  const struct {
    const char* name;
    const char* line;
    BOOL built, applied;
    DWORD code, baud;
  } rows[] = {
      {"the default settings line", "baud=115200 parity=N data=8 stop=1", TRUE, TRUE, 0, 115200},
      {"a line the parser refuses", "baud=fast parity=Q", FALSE, TRUE, 0, 38400},
      {"baud 0", "baud=0", TRUE, FALSE, ERROR_INVALID_PARAMETER, 38400},
      {"parity the device cannot do: the rest is taken", "baud=9600 parity=E data=7", TRUE, FALSE,
       ERROR_INVALID_PARAMETER, 9600},
      {"old form hardware handshake", "9600,n,8,1,p", TRUE, TRUE, 0, 9600},
      {"DTR handshake", "baud=9600 dtr=hs", TRUE, TRUE, 0, 9600},
      {"DSR output flow", "baud=9600 odsr=on", TRUE, TRUE, 0, 9600},
      {"DSR sensitivity", "baud=9600 idsr=on", TRUE, TRUE, 0, 9600},
      {"RTS toggle", "baud=9600 rts=tg", TRUE, TRUE, 0, 9600},
  };
  const std::string sent = EveryByte();
  for (const auto& row : rows) {
    // Undoes the previous row. The rows that expect 38400 depend on it, since the row before the
    // first of them leaves the port at 115200.
    pty.SetSlaveMode(SlaveMode::KernelDefault);
    const Outcome outcome = Configure(row.line);
    EXPECT_EQ(outcome.built, row.built) << row.name;
    EXPECT_EQ(outcome.applied, row.applied) << row.name;
    EXPECT_EQ(outcome.code, row.code) << row.name;

    // A second open after Configure closed its own. The time-outs set there still apply, so the
    // reads below end when nothing comes and a stopped write gives up.
    HANDLE port = OpenDevice("COM1");
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << row.name;
    ExpectRaw(pty.SlaveModes(), row.name);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port, &dcb));
    EXPECT_EQ(dcb.BaudRate, row.baud) << row.name;

    // Sent only after the open, so these bytes meet the raw mode and none of them can be lost to
    // the earlier cooked one.
    pty.Send(sent);
    EXPECT_TRUE(ReadBytes(port, sent.size()) == sent) << row.name << ": bytes lost or changed";
    DWORD written = 0;
    // Five bytes with an LF: output processing would send six, "line\r\n", so the peer would have
    // CR where LF belongs and one byte left over.
    ASSERT_TRUE(WriteFile(port, "line\n", 5, &written, nullptr));
    EXPECT_EQ(written, 5u) << row.name;
    // An echo of the received bytes would come before the line.
    EXPECT_EQ(pty.Receive(5, 2000), "line\n") << row.name << ": LF leaves alone, nothing echoed";
    EXPECT_EQ(pty.ReceiveWaiting(), "") << row.name;
    CloseHandle(port);
  }
}

// Bytes that reached the tty before the port was opened: a cooked tty erased, killed and
// swallowed some of them, so none of them is handed out; a raw tty's are intact and stay.
TEST_F(SerialTest, WhatATtyTookInBeforeTheOpenIsDroppedOnlyWhenItsProcessingTouchedIt) {
  // Each piece ends in a character that a cooked tty acts on: erase, kill line, interrupt, line
  // end. The literal is split because a hex escape takes in all hex digits after it, so \x7f
  // followed by "cd" would be read as one number.
  const std::string early(
      "ab~\x7f"
      "cd\x15"
      "ef\x03"
      "gh\r\n",
      14);
  const struct {
    const char* what;
    SlaveMode mode;
    std::string handedOut;
  } rows[] = {
      {"a tty in the kernel's default mode", SlaveMode::KernelDefault, ""},
      {"a raw tty", SlaveMode::Raw, early},
  };
  for (const auto& row : rows) {
    pty.SetSlaveMode(row.mode);
    if (row.mode == SlaveMode::Raw) {
      pty.SendAndSettle(early);  // all of it waiting before the open
    } else {
      pty.Send(early);  // a cooked tty holds less than it took in: nothing to settle on
      pty.ReceiveWaiting();
    }
    HANDLE port = OpenDevice("COM1");
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << row.what;
    SetTimeouts(port, MAXDWORD, 0, 0);  // return at once with what is there
    // Sent after the open, so it must arrive in both rows. It shows that the cooked tty's input is
    // dropped up to the open and no further.
    pty.SendAndSettle("live");
    char buffer[64];
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(port, buffer, sizeof buffer, &n, nullptr)) << row.what;
    // One read at once has to return everything: the kept bytes, if any, come first and in order,
    // followed by "live".
    EXPECT_EQ(std::string(buffer, n), row.handedOut + "live") << row.what;
    CloseHandle(port);
  }
}

TEST_F(FreshTtyTest, SoftwareFlowComesOnlyFromTheSettingsLineAndOutlivesTheHandle) {
  ASSERT_TRUE(Configure("baud=9600 xon=on").applied);
  HANDLE stream = OpenDevice("COM1");
  ASSERT_NE(stream, INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(stream, &dcb));
  EXPECT_EQ(dcb.fOutX, 1u) << "set through the configuration handle, kept for the stream";
  EXPECT_EQ(dcb.fInX, 1u);
  // Here both bits are really set on the tty, so the flow control works in the kernel and is not
  // just remembered and reported.
  EXPECT_EQ(pty.SlaveModes().c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
  CloseHandle(stream);

  // Configure starts from the state found, which still has XON/XOFF on, so the old form has to
  // clear it.
  ASSERT_TRUE(Configure("9600,n,8,1").applied);  // the old form without ",x" turns it off
  stream = OpenDevice("COM1");
  ASSERT_TRUE(GetCommState(stream, &dcb));
  EXPECT_EQ(dcb.fOutX, 0u);
  CloseHandle(stream);

  ASSERT_TRUE(Configure("baud=9600 xon=on").applied);
  pty.SetSlaveMode(SlaveMode::KernelDefault);  // another program reset the tty meanwhile
  stream = OpenDevice("COM1");
  ASSERT_TRUE(GetCommState(stream, &dcb));
  // The kernel's default has IXON on as well, so that bit alone can't show whose it is. After a
  // reset it must not pass for the setting made earlier, although the port was configured with
  // xon=on.
  EXPECT_EQ(dcb.fOutX, 0u) << "XON/XOFF found on a reset tty is the tty layer's again";
  CloseHandle(stream);
}

}  // namespace
