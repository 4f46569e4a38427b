// Ports on other machines through the Win32 calls: against Debian's ser2net on the loopback
// address (its device a socat pseudo-terminal pair), and against a fake Telnet server for what
// ser2net cannot be made to do.

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "platform/win32/network_port.h"
#include "platform/win32/posix_seams.h"
#include "platform/win32/telnet_codec.h"
#include "platform/win32/win32.h"
#include "tests/support/open_device.h"
#include "tests/support/serial_servers.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::FakeTelnetServer;
using testing_support::OpenDevice;
using testing_support::Ser2netServer;
using testing_support::TempFolder;
namespace telnet = win32posix::telnet;

// Holds 0xFF, which Telnet uses to start a command, and the control characters that a terminal in
// its default mode would translate or act on.
std::string AllByteValues() {
  std::string all;
  for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
  return all;
}

// Reads until `count` bytes came; gives up after 2000 empty reads of 1 ms or more.
std::string ReadBytes(HANDLE port, std::size_t count) {
  std::string got;
  for (int empty = 0; got.size() < count && empty < 2000;) {
    char buffer[512];
    DWORD n = 0;
    // Asks for no more than is still missing, so bytes beyond the count stay queued in the port
    // for a later call to find.
    const auto wanted =
        static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, count - got.size()));
    // A failed read ends the loop like running out of patience does: the caller gets a short
    // string and notices by comparing it.
    if (!ReadFile(port, buffer, wanted, &n, nullptr)) break;
    got.append(buffer, n);
    // The count is not reset when data arrives, so 2000 is the total of empty reads for the whole
    // call.
    if (n == 0) ++empty;
  }
  return got;
}

// The time-outs the program sets on its port.
void SetProgramTimeouts(HANDLE port) {
  // In field order: read interval 1, read multiplier 1, read constant 0, write multiplier 0, write
  // constant 50. A read of n bytes therefore waits at most about n ms, and a write 50 ms whatever
  // its size. A failing ASSERT here leaves this helper but not the test that called it.
  COMMTIMEOUTS timeouts{1, 1, 0, 0, 50};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
}

// The server is built from the folder's path, so the folder has to be declared first; members are
// destroyed in reverse order, which ends the server before its folder goes.
class Ser2netTest : public testing::Test {
 protected:
  void TearDown() override { win32posix::SetNetworkTimeouts(5000, 2000); }
  TempFolder folder;
  Ser2netServer server{folder.path()};
};

// ser2net serves the device on one connection at a time: each scheme gets a server of its own.
class Ser2netSchemeTest : public Ser2netTest, public testing::WithParamInterface<bool> {
 protected:
  // True stands for the rfc2217 scheme and false for plain tcp; the lambda that names the suite's
  // tests has to agree with this.
  std::string PortName() const { return GetParam() ? server.Rfc2217Name() : server.TcpName(); }
};

// Under rfc2217 a data byte 0xFF travels doubled and has to be made single again at the other end,
// while plain tcp must pass it as it is. Comparing at the device's end as well as at the port
// shows that both schemes come out the same.
TEST_P(Ser2netSchemeTest, EveryByteValueTravelsBothWaysUnchanged) {
  const std::string all = AllByteValues();
  HANDLE port = OpenDevice(PortName());
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  SetProgramTimeouts(port);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port, all.data(), 256, &written, nullptr));
  EXPECT_EQ(written, 256u);
  EXPECT_EQ(server.Receive(256), all) << "0xFF included, nothing added";
  server.Send(all);
  EXPECT_EQ(ReadBytes(port, 256), all);
  EXPECT_TRUE(CloseHandle(port));
}

INSTANTIATE_TEST_SUITE_P(Schemes, Ser2netSchemeTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& row) {
                           return std::string(row.param ? "rfc2217" : "tcp");
                         });

TEST_F(Ser2netTest, LineSettingsReachTheDeviceAndReadBackAsTheServerTookThem) {
  HANDLE port = OpenDevice(server.Rfc2217Name());
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  DCB dcb{};
  dcb.DCBlength = 28;
  ASSERT_TRUE(GetCommState(port, &dcb));
  EXPECT_EQ(dcb.BaudRate, 9600u) << "the rate ser2net's configuration gives";
  // The port's own name goes in front as the device prefix, which the parser has to skip despite
  // the colons in it. Keys absent from the string keep what GetCommState has just read.
  ASSERT_TRUE(
      BuildCommDCBA((server.Rfc2217Name() + ": baud=57600 parity=o data=7 stop=2").c_str(), &dcb));
  ASSERT_TRUE(SetCommState(port, &dcb)) << GetLastError();
  // Looks at the device itself, so a setting merely remembered on this side of the connection
  // would not pass.
  const termios modes = server.DeviceModes();
  EXPECT_EQ(server.DeviceSpeed(), static_cast<speed_t>(B57600));
  EXPECT_TRUE(modes.c_cflag & PARODD) << "odd parity (a pseudo-terminal clears PARENB itself)";
  EXPECT_TRUE(modes.c_cflag & CSTOPB) << "two stop bits";
  DCB back{};
  back.DCBlength = 28;
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, 57600u);
  EXPECT_EQ(back.ByteSize, 7) << "the server's answer (a pseudo-terminal forces 8 bits itself)";
  EXPECT_EQ(back.Parity, ODDPARITY);
  EXPECT_EQ(back.StopBits, TWOSTOPBITS);

  // Win32 has separate settings for the two directions, CTS for output and RTS for input, while
  // termios has the single flag CRTSCTS; both are set here to ask for it.
  dcb.fOutxCtsFlow = 1;
  dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  ASSERT_TRUE(SetCommState(port, &dcb));
  EXPECT_TRUE(server.DeviceModes().c_cflag & CRTSCTS) << "RTS/CTS flow reaches the device";
  CloseHandle(port);
}

TEST_F(Ser2netTest, RawTcpHasNoLineSettingsButTimeOutsQueuesAndPurge) {
  HANDLE port = OpenDevice(server.TcpName());
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  EXPECT_FALSE(GetCommState(port, &dcb));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION) << "as a handle that is no serial device";
  EXPECT_FALSE(SetCommState(port, &dcb));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  SetProgramTimeouts(port);
  COMMTIMEOUTS back{};
  ASSERT_TRUE(GetCommTimeouts(port, &back));
  EXPECT_EQ(back.WriteTotalTimeoutConstant, 50u);
  server.Send("abc");
  // Takes one byte of three. The two left over, "bc", are what cbInQue has to count and what
  // PURGE_RXCLEAR has to drop.
  EXPECT_EQ(ReadBytes(port, 1), "a");
  COMSTAT stat{};
  ASSERT_TRUE(ClearCommError(port, nullptr, &stat));
  EXPECT_EQ(stat.cbInQue, 2u) << "what was received and not read";
  ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
  ASSERT_TRUE(ClearCommError(port, nullptr, &stat));
  EXPECT_EQ(stat.cbInQue, 0u);
  CloseHandle(port);
}

TEST_F(Ser2netTest, AServerThatStopsLosesTheConnectionAndANewOneIsRefusedUntilItIsBack) {
  HANDLE port = OpenDevice(server.Rfc2217Name());
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  SetProgramTimeouts(port);
  server.Stop();
  std::string got;
  DWORD error = 0;
  // The stop need not be noticed by the first read: until then a read succeeds with 0 bytes. The
  // limit keeps the test from hanging, and if no read fails, error stays 0 and the check below
  // reports it.
  for (int reads = 0; reads < 5000; ++reads) {
    char byte = 0;
    DWORD n = 0;
    if (!ReadFile(port, &byte, 1, &n, nullptr)) {
      error = GetLastError();
      break;
    }
  }
  EXPECT_EQ(error, ERROR_NETNAME_DELETED) << "the loss is an error, never an endless 0 bytes";
  char byte = 0;
  DWORD n = 0;
  // Once the connection is lost a write fails with the same error instead of running into its
  // time-out, and the handle still has to be closed by its owner.
  EXPECT_FALSE(WriteFile(port, &byte, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NETNAME_DELETED);
  EXPECT_TRUE(CloseHandle(port));

  // A handle opened right after a close may take over the old connection, as the last test of this
  // file shows. A lost connection must not be passed on that way: the open has to try the server
  // anew and meet the refusal.
  EXPECT_EQ(OpenDevice(server.Rfc2217Name()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_CONNECTION_REFUSED);
  server.Start();
  port = OpenDevice(server.Rfc2217Name());
  EXPECT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(port);
}

// ---- Names ---------------------------------------------------------------------------------

struct NameRow {
  const char* name;
  bool valid;
  // Host and port are looked at in valid rows only; the others hold "" and 0 as fillers.
  const char* host;
  int port;
};

class NetworkNameTest : public testing::TestWithParam<NameRow> {};

TEST_P(NetworkNameTest, SplitsIntoHostAndPortOrIsRefused) {
  const NameRow& row = GetParam();
  win32posix::NetworkPortName parsed;
  // An ASSERT, because after a mismatch the checks below would follow the wrong branch or compare
  // a host and port that were never filled in.
  ASSERT_EQ(win32posix::ParseNetworkPortName(row.name, &parsed), row.valid);
  if (!row.valid) {
    // The error tells that the name itself was turned down; an attempt to connect would have ended
    // in a connection error instead.
    EXPECT_EQ(OpenDevice(row.name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    return;
  }
  EXPECT_EQ(parsed.host, row.host);
  EXPECT_EQ(parsed.port, row.port);
}

// The port must be a whole number from 1 to 65535, and upper case in the scheme is accepted. An
// IPv6 address needs its brackets, since in ::1:4001 nothing tells the last group from the port,
// and a colon must follow the closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Rows, NetworkNameTest,
    testing::Values(NameRow{"rfc2217://lab-rack-3:2001", true, "lab-rack-3", 2001},
                    NameRow{"RFC2217://192.168.1.20:7000", true, "192.168.1.20", 7000},
                    NameRow{"tcp://[::1]:4001", true, "::1", 4001},
                    NameRow{"tcp://[fe80::1]:65535", true, "fe80::1", 65535},
                    NameRow{"rfc2217://host", false, "", 0}, NameRow{"tcp://:2000", false, "", 0},
                    NameRow{"tcp://host:0", false, "", 0},
                    NameRow{"tcp://host:65536", false, "", 0},
                    NameRow{"tcp://::1:4001", false, "", 0},
                    NameRow{"tcp://host:20x0", false, "", 0},
                    NameRow{"rfc2217://[::1]4001", false, "", 0}),
    [](const testing::TestParamInfo<NameRow>& row) {
      std::string name = std::to_string(row.index) + "_" + row.param.name;
      for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char can have, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(NetworkOpen, AClosedPortIsRefusedAtOnceAndANameWithoutSchemeIsAFileAsBefore) {
  TempFolder folder;
  // A port number that is free has nobody listening on it, so the loopback address answers with a
  // refusal and the test need not sit through a time-out.
  const std::string closed =
      "rfc2217://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort());
  EXPECT_EQ(OpenDevice(closed), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_CONNECTION_REFUSED);
  EXPECT_EQ(OpenDevice("host:2000"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << "no scheme: a file name, as always";
}

// ---- Against the fake server ---------------------------------------------------------------

class FakeServerTest : public testing::Test {
 protected:
  // The second value is a tenth of the usual 2000, which keeps the tests short whose server never
  // answers.
  void SetUp() override { win32posix::SetNetworkTimeouts(5000, 200); }
  void TearDown() override {
    win32posix::SetNetworkTimeouts(5000, 2000);
    // A test's hook may hold a reference to a local variable of that test, so it has to be removed
    // before a later open can call it.
    win32posix::SetNetworkWaitHook({});
  }
  TempFolder folder;
};

TEST_F(FakeServerTest, OptionsAndAnswersSplitByteByByteStillConfigureThePort) {
  FakeTelnetServer server(testing_support::ComPortServer());
  HANDLE port = OpenDevice(server.Name());
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  DCB dcb{};
  dcb.DCBlength = 28;
  ASSERT_TRUE(GetCommState(port, &dcb));
  ASSERT_TRUE(BuildCommDCBA("baud=115200 parity=e data=8 stop=1 xon=on", &dcb));
  EXPECT_TRUE(SetCommState(port, &dcb)) << GetLastError();
  DCB back{};
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, 115200u);
  EXPECT_EQ(back.Parity, EVENPARITY);
  // The parser turns the one key xon into two flags, and both have to survive the way to the
  // server and back.
  EXPECT_TRUE(back.fOutX && back.fInX);
  CloseHandle(port);
}

TEST_F(FakeServerTest, ARateTheServerDidNotTakeIsASettingsErrorAndReadsBackAsAnswered) {
  FakeTelnetServer server(testing_support::ComPortServer(/*answerBaud=*/115200));
  HANDLE port = OpenDevice(server.Name());
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.BaudRate = 12345;
  // The server answers 115200 to the request for 12345. The call has to compare the answer with
  // the request, since an answer alone does not mean that the rate was taken.
  EXPECT_FALSE(SetCommState(port, &dcb));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Reads into the same DCB, so the 12345 asked for is overwritten by the rate that the server
  // reported.
  ASSERT_TRUE(GetCommState(port, &dcb));
  EXPECT_EQ(dcb.BaudRate, 115200u);
  CloseHandle(port);
}

TEST_F(FakeServerTest, AServerThatNeverAnswersOpensAfterTheAnswerTimeOutAndRefusesSettings) {
  // The script is empty: the connection is accepted but no option is offered or answered, so the
  // open has to go on without an agreement on line settings.
  FakeTelnetServer server([](FakeTelnetServer::Peer&) {});
  HANDLE port = OpenDevice(server.Name());
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << "the data may still flow";
  DCB dcb{};
  // Reading the settings works although the server told none; it is the change that needs an
  // answer and fails without one.
  ASSERT_TRUE(GetCommState(port, &dcb));
  EXPECT_FALSE(SetCommState(port, &dcb));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(port, "hi", 2, &written, nullptr));
  CloseHandle(port);
}

TEST_F(FakeServerTest, TheWaitHookRunsWhileTheServerIsSilentAndEndsTheOpenWhenItSaysSo) {
  FakeTelnetServer server([](FakeTelnetServer::Peer&) {});
  int calls = 0;
  // Returns true on calls one and two and false on the third. The open has to stop right there, so
  // a count of exactly 3 shows that the hook was neither ignored nor asked again.
  win32posix::SetNetworkWaitHook([&calls] { return ++calls < 3; });
  EXPECT_EQ(OpenDevice(server.Name()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  EXPECT_EQ(calls, 3);
}

TEST_F(FakeServerTest, BreakAndTheLinesGoOutAsSetControlAndTheModemStateComesFromItsNotice) {
  // The notice carries 0xB0 for the three lines plus 0x01, a change bit, which makes 0xB1. The low
  // four bits tell what changed and must be masked off, leaving 0xB0, the same bits Win32 uses for
  // CTS, DSR and DCD.
  constexpr int kCtsDsrDcd = 0x80 | 0x20 | 0x10;
  FakeTelnetServer server(testing_support::ComPortServer(0, kCtsDsrDcd | 0x01));
  HANDLE port = OpenDevice(server.Name());
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  win32posix::HandleRef net = win32posix::FindNetPort(port);
  ASSERT_NE(net, nullptr);
  DWORD status = 0;
  ASSERT_TRUE(win32posix::NetGetModemStatus(*net, &status)) << GetLastError();
  EXPECT_EQ(status, static_cast<DWORD>(kCtsDsrDcd)) << "the change bits are not lines";
  using win32posix::NetLine;
  EXPECT_TRUE(win32posix::NetSetLine(*net, NetLine::Break, true));
  EXPECT_TRUE(win32posix::NetSetLine(*net, NetLine::Break, false));
  EXPECT_TRUE(win32posix::NetSetLine(*net, NetLine::Dtr, false));
  EXPECT_TRUE(win32posix::NetSetLine(*net, NetLine::Rts, true));
  CloseHandle(port);
  // The second number is the RFC 2217 control value: 5 break on, 6 break off, 9 DTR off, 11 RTS
  // on. Joined in one string, the commands have to arrive in the order of the calls with nothing
  // in between.
  const std::string expected = telnet::rfc2217::Command(5, 5) + telnet::rfc2217::Command(5, 6) +
                               telnet::rfc2217::Command(5, 9) + telnet::rfc2217::Command(5, 11);
  // The server receives on a thread of its own, so the commands may show up after the calls have
  // returned. This polls every 10 ms for about 5 seconds at most.
  for (int i = 0; i < 500 && server.Received().find(expected) == std::string::npos; ++i) {
    usleep(10000);
  }
  EXPECT_NE(server.Received().find(expected), std::string::npos);
}

TEST_F(FakeServerTest, ModemLinesNeverToldAreNotInvented) {
  FakeTelnetServer server(testing_support::ComPortServer());
  HANDLE port = OpenDevice(server.Name());
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  // A marker value, to show that the failing call leaves the caller's variable as it was.
  DWORD status = 1234;
  EXPECT_FALSE(win32posix::NetGetModemStatus(*win32posix::FindNetPort(port), &status));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING) << "not known yet, rather than none";
  EXPECT_EQ(status, 1234u);
  CloseHandle(port);
}

TEST_F(FakeServerTest, AConnectionClosedInTheMiddleOfACommandHandsOutTheDataBeforeAndThenFails) {
  namespace rfc = telnet::rfc2217;
  FakeTelnetServer server([](FakeTelnetServer::Peer& peer) {
    peer.Send(telnet::OptionCommand(telnet::kDo, telnet::kComPort));
    // The settings in use, once asked: 9600 8N1 without flow.
    const std::string lastQuery = rfc::Command(rfc::kSetControl, 0);
    // Holds the answers back until the client's last question has come, so they arrive as replies
    // to it and the open can finish its setup.
    peer.ReadUntil(
        [&](const std::string& got) { return got.find(lastQuery) != std::string::npos; });
    // The rate is sent as four bytes, high byte first: 0x00002580 is 9600. The explicit length 5
    // is needed because the string would otherwise end at the first zero byte. Answer codes are
    // the request codes plus 100.
    peer.Send(telnet::SubNegotiation(telnet::kComPort, std::string("\x65\0\0\x25\x80", 5)) +
              rfc::Command(102, 8) + rfc::Command(103, 1) + rfc::Command(104, 1) +
              rfc::Command(105, 1));
    // The data is a, b, one 0xFF sent doubled, and c; then a sub-negotiation starts and never
    // ends. The literal is split before the c because c is a hex digit and would be read as part
    // of the \xff escape.
    peer.Send(
        "ab\xff\xff"
        "c\xff\xfa\x2c\x65\x00",
        true);
    peer.Close();
  });
  HANDLE port = OpenDevice(server.Name());
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  SetProgramTimeouts(port);
  EXPECT_EQ(ReadBytes(port, 4),
            "ab\xff"
            "c");
  char byte = 0;
  DWORD n = 0;
  // The unfinished command must be neither handed out as data nor waited for: with the four bytes
  // read, the next read reports the loss.
  EXPECT_FALSE(ReadFile(port, &byte, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NETNAME_DELETED);
  CloseHandle(port);
}

TEST_F(FakeServerTest, AWriteToAServerThatTakesNothingEndsAtItsTimeOutAndNoDoubled0xFFIsCut) {
  std::promise<void> release;
  // A shared future can be copied into the server's lambda, which a plain future cannot.
  std::shared_future<void> released = release.get_future().share();
  FakeTelnetServer server([released](FakeTelnetServer::Peer&) { released.wait(); });
  HANDLE port = OpenDevice(server.Name());
  if (port == INVALID_HANDLE_VALUE) {
    release.set_value();  // the server's thread must not wait for ever
    FAIL() << GetLastError();
  }
  SetProgramTimeouts(port);  // a write ends after 50 ms with what went
  // 16 MiB of 0xFF doubles to 32 MiB on the wire, meant to be far more than the socket buffers
  // take, so the write stops partway. With nothing but pairs to send, a stop inside a pair would
  // leave half of one behind.
  const std::string ones(16 << 20, '\xff');
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(port, ones.data(), static_cast<DWORD>(ones.size()), &written, nullptr));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, ones.size()) << "the server took nothing: the rest is not written";
  release.set_value();
  CloseHandle(port);
  // What the server got decodes to exactly the bytes the write told, each 0xFF whole.
  std::string data;
  for (int i = 0; i < 1000 && data.size() < written; ++i) {
    usleep(10000);
    // Received returns the whole stream so far, so each round decodes it from the start with a new
    // decoder and an emptied string; keeping either would count the early bytes twice. Option
    // commands go to events and stay out of data.
    telnet::Decoder decoder;
    std::vector<telnet::Event> events;
    const std::string wire = server.Received();
    data.clear();
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), data, events);
  }
  // The write counts bytes before doubling: 1000 written means 2000 on the wire and 1000 again
  // after decoding.
  EXPECT_EQ(data.size(), written);
  EXPECT_EQ(data.find_first_not_of('\xff'), std::string::npos);
}

TEST_F(FakeServerTest, ThePortIsExclusiveAndAHandleOpenedRightAfterACloseTakesOverItsConnection) {
  FakeTelnetServer server(testing_support::ComPortServer());
  HANDLE configuration = OpenDevice(server.Name(), GENERIC_READ);
  ASSERT_NE(configuration, INVALID_HANDLE_VALUE);
  // The first handle was opened for reading alone, and it still keeps a second one out.
  EXPECT_EQ(OpenDevice(server.Name()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "one handle at a time, as a COM port";
  DCB dcb{};
  ASSERT_TRUE(GetCommState(configuration, &dcb));
  dcb.BaudRate = 38400;
  ASSERT_TRUE(SetCommState(configuration, &dcb));
  CloseHandle(configuration);
  // The connection outlives the closed handle for a moment and passes to this one, so the rate set
  // through the first handle can be read here without being set again.
  HANDLE stream = OpenDevice(server.Name());
  ASSERT_NE(stream, INVALID_HANDLE_VALUE);
  DCB back{};
  ASSERT_TRUE(GetCommState(stream, &back));
  EXPECT_EQ(back.BaudRate, 38400u) << "the settings stay with the connection";
  EXPECT_EQ(server.Connections(), 1) << "the server saw one connection, so kept its settings";
  CloseHandle(stream);
}

}  // namespace
