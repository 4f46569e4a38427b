// Servers that break the protocol or flood the client, each played by the test's own Telnet
// server on the loopback address: whatever a server sends, the port holds no more than its caps,
// every call returns, and the fault is told by the code the row names.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/network_port.h"
#include "platform/win32/posix_seams.h"
#include "platform/win32/telnet_codec.h"
#include "platform/win32/win32.h"
#include "tests/support/open_device.h"
#include "tests/support/serial_servers.h"

namespace {

using testing_support::FakeTelnetServer;
using testing_support::OpenDevice;
namespace telnet = win32posix::telnet;
namespace rfc = telnet::rfc2217;
using Peer = FakeTelnetServer::Peer;

// A flood stops here at the latest (the client's caps are hit long before).
constexpr std::size_t kFloodBytes = std::size_t{1} << 30;
// What a recv may add to what the port holds once it is under its cap.
constexpr std::size_t kOneReceive = 64 << 10;

std::string Sub(std::uint8_t code, std::string_view value) {
  return telnet::SubNegotiation(telnet::kComPort,
                                std::string(1, static_cast<char>(code)) + std::string(value));
}

// Agrees to the COM-PORT option and answers the settings the client asks at the open with
// 9600 8N1 and no flow.
void AgreeAndAnswerTheOpen(Peer& peer) {
  peer.Send(telnet::OptionCommand(telnet::kDo, telnet::kComPort));
  const std::string lastQuery = rfc::Command(rfc::kSetControl, 0);
  peer.ReadUntil([&](const std::string& got) { return got.find(lastQuery) != std::string::npos; });
  peer.Send(Sub(101, std::string("\0\0\x25\x80", 4)) + Sub(102, "\x08") + Sub(103, "\x01") +
            Sub(104, "\x01") + Sub(105, "\x01"));
}

// The open as above, then waits for the client's "go": what the row's server does after it
// meets the open port, not the open.
void AgreeThenAwaitGo(Peer& peer) {
  AgreeAndAnswerTheOpen(peer);
  peer.ReadUntil([](const std::string& got) { return got.find("go") != std::string::npos; });
}

// Answers every COM-PORT command the client sends from now on with what `answer` makes of it.
void AnswerEveryCommand(Peer& peer,
                        const std::function<std::string(std::uint8_t, std::string)>& answer) {
  telnet::Decoder decoder;
  std::string got, data;
  while (peer.ReadSome(got)) {
    std::vector<telnet::Event> events;
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(got.data()), got.size(), data, events);
    got.clear();
    for (const telnet::Event& event : events) {
      if (event.kind != telnet::Event::Kind::Sub || event.payload.empty()) continue;
      const auto code = static_cast<std::uint8_t>(event.payload[0]);
      if (code >= rfc::kServerOffset) continue;
      peer.Send(answer(code, event.payload.substr(1)));
    }
  }
}

long PeakResidentKib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// What the client does to the server's port, over and over until a call fails or the row's
// own end comes.
enum class Action { Read, SetState, Write, PurgeInput };

struct HostileRow {
  const char* name;
  FakeTelnetServer::Script script;
  Action action;
  DWORD error;    // the code the failing call gives; 0: no call fails
  char only = 0;  // every byte read is this one (0: not looked at)
};

class HostilePeerTest : public testing::TestWithParam<HostileRow> {
 protected:
  void SetUp() override { win32posix::SetNetworkTimeouts(5000, 2000); }
  void TearDown() override {
    win32posix::SetNetworkTimeouts(5000, 2000);
    win32posix::SetNetworkWaitHook({});
  }
};

// Runs the row's action until a call fails, or (for a row where none must) until it has shown
// that the port goes on: the reads took 1 MiB, a write was held for its whole time-out, a purge
// returned. Returns the failing call's code, or 0.
DWORD Play(HANDLE port, Action action, std::string& read) {
  const std::string big(4 << 20, 'w');
  const int calls = action == Action::Write ? 64 : 100000;
  for (int call = 0; call < calls; ++call) {
    switch (action) {
      case Action::Read: {
        char buffer[4096];
        DWORD n = 0;
        if (!ReadFile(port, buffer, sizeof buffer, &n, nullptr)) return GetLastError();
        read.append(buffer, n);
        if (read.size() >= (1u << 20)) return 0;
        break;
      }
      case Action::SetState: {
        DCB dcb{};
        dcb.DCBlength = 28;
        if (!GetCommState(port, &dcb)) return GetLastError();
        dcb.BaudRate = 115200;
        return SetCommState(port, &dcb) ? 0 : GetLastError();
      }
      case Action::Write: {
        // As the program does, the port is read between two writes (a byte, or 1 ms).
        char byte = 0;
        DWORD n = 0;
        if (!ReadFile(port, &byte, 1, &n, nullptr)) return GetLastError();
        DWORD written = 0;
        if (!WriteFile(port, big.data(), static_cast<DWORD>(big.size()), &written, nullptr)) {
          return GetLastError();
        }
        if (written == 0) return 0;  // held for a whole time-out: the server takes nothing
        break;
      }
      case Action::PurgeInput:
        return PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR) ? 0 : GetLastError();
    }
  }
  ADD_FAILURE() << "the row never came to its end";
  return 0;
}

TEST_P(HostilePeerTest, HoldsNoMoreThanItsCapsAndTellsTheFault) {
  const HostileRow& row = GetParam();
  FakeTelnetServer server(row.script);
  int hookCalls = 0;
  win32posix::SetNetworkWaitHook([&hookCalls] {
    ++hookCalls;
    return true;
  });
  HANDLE port = OpenDevice(server.Name());
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  COMMTIMEOUTS timeouts{1, 1, 0, 0, 50};  // the program's
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  DWORD sent = 0;
  ASSERT_TRUE(WriteFile(port, "go", 2, &sent, nullptr));
  std::string read;
  timespec cpuBefore{}, cpuAfter{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
  const DWORD error = Play(port, row.action, read);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
  // For the record (run a row alone for its own peak): the client's CPU and the process's peak.
  std::printf("%s: client CPU %.0f ms, peak resident %ld KiB\n", row.name,
              1e3 * (cpuAfter.tv_sec - cpuBefore.tv_sec) +
                  1e-6 * static_cast<double>(cpuAfter.tv_nsec - cpuBefore.tv_nsec),
              PeakResidentKib());
  EXPECT_EQ(error, row.error) << row.name;
  if (row.only != 0) {
    EXPECT_EQ(read.find_first_not_of(row.only), std::string::npos) << "nothing but data read";
  }
  if (row.error == WSAENOBUFS || row.error == ERROR_NETNAME_DELETED) {
    // A dropped connection: what came before is read first, then every call tells the loss,
    // never an endless 0-byte success.
    DWORD last = 0;
    for (int reads = 0; reads < 1000 && last == 0; ++reads) {
      char buffer[65536];
      DWORD n = 0;
      if (!ReadFile(port, buffer, sizeof buffer, &n, nullptr)) last = GetLastError();
    }
    EXPECT_EQ(last, row.error);
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(port, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), row.error);
  }
  const win32posix::NetHeld most = win32posix::NetMostHeld(*win32posix::FindNetPort(port));
  EXPECT_LE(most.data, win32posix::kMostDataHeld + kOneReceive) << row.name;
  EXPECT_LE(most.owed, win32posix::kMostOwed) << row.name;
  if (row.action == Action::SetState && row.error != ERROR_INVALID_PARAMETER) {
    EXPECT_GT(hookCalls, 0) << "the window kept answering while the server held the settings";
  }
  EXPECT_TRUE(CloseHandle(port));
}

const HostileRow kRows[] = {
    {"refuses nothing it is told and floods option requests it never reads the answers to",
     [](Peer& peer) {
       AgreeThenAwaitGo(peer);
       peer.Flood(telnet::OptionCommand(telnet::kWill, 77) + telnet::OptionCommand(telnet::kDo, 78),
                  kFloodBytes);
     },
     Action::Read, WSAENOBUFS},
    {"storms DO and DONT but reads the answers: the data between them flows",
     [](Peer& peer) {
       AgreeThenAwaitGo(peer);
       std::thread reader([&peer] {
         std::string ignored;
         while (peer.ReadSome(ignored)) ignored.clear();
       });
       peer.Flood(
           telnet::OptionCommand(telnet::kDo, 77) + telnet::OptionCommand(telnet::kDont, 77) + "d",
           kFloodBytes);
       reader.join();
     },
     Action::Read, 0, 'd'},
    {"opens a sub-negotiation that never ends",
     [](Peer& peer) {
       AgreeThenAwaitGo(peer);
       peer.Send("before" + telnet::OptionCommand(telnet::kSb, telnet::kComPort));
       peer.Flood("x", kFloodBytes);
     },
     Action::Read, WSAENOBUFS},
    {"storms 0xFF, doubled as data and alone as commands",
     [](Peer& peer) {
       AgreeThenAwaitGo(peer);
       peer.Flood("\xff\xff\xff\xf1\xff\xf9", kFloodBytes);
     },
     Action::Read, 0, '\xff'},
    {"answers every COM-PORT command with another value",
     [](Peer& peer) {
       AgreeAndAnswerTheOpen(peer);
       AnswerEveryCommand(peer, [](std::uint8_t code, std::string value) {
         for (char& c : value) c = static_cast<char>(c + 1);
         return Sub(static_cast<std::uint8_t>(code + rfc::kServerOffset), value);
       });
     },
     Action::SetState, ERROR_INVALID_PARAMETER},
    {"answers every COM-PORT command as if it were the client",
     [](Peer& peer) {
       AgreeAndAnswerTheOpen(peer);
       AnswerEveryCommand(peer,
                          [](std::uint8_t code, std::string value) { return Sub(code, value); });
     },
     Action::SetState, ERROR_TIMEOUT},
    {"floods data and never answers the settings",
     [](Peer& peer) {
       AgreeThenAwaitGo(peer);
       peer.Flood("data", kFloodBytes);
     },
     Action::SetState, WSAENOBUFS},
    {"never reads what it is sent",
     [](Peer& peer) {
       AgreeThenAwaitGo(peer);
       peer.WaitForEnd();
     },
     Action::Write, 0},
    {"resets the connection in the middle of a command",
     [](Peer& peer) {
       AgreeThenAwaitGo(peer);
       peer.Send("ab" + Sub(rfc::kSetBaudRate + rfc::kServerOffset, "\x01\x02").substr(0, 5));
       peer.Reset();
     },
     Action::Read, ERROR_NETNAME_DELETED},
    {"suspends the flow for ever, reading all it gets",
     [](Peer& peer) {
       AgreeThenAwaitGo(peer);
       peer.Send(Sub(rfc::kFlowControlSuspend + rfc::kServerOffset, ""));
       std::string ignored;
       while (peer.ReadSome(ignored)) ignored.clear();
     },
     Action::Write, 0},
    {"never stops sending while the client purges",
     [](Peer& peer) {
       AgreeThenAwaitGo(peer);
       peer.Flood("0123456789", kFloodBytes);
     },
     Action::PurgeInput, 0},
};

INSTANTIATE_TEST_SUITE_P(Servers, HostilePeerTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<HostileRow>& row) {
                           std::string name = row.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(ServerFlowControl, SuspendHoldsDataAndCommandsUntilResumeAndThenTheyGoInOrder) {
  win32posix::SetNetworkTimeouts(5000, 2000);
  std::promise<void> resume;
  std::shared_future<void> resumed = resume.get_future().share();
  FakeTelnetServer server([resumed](Peer& peer) {
    AgreeThenAwaitGo(peer);
    peer.Send(Sub(rfc::kFlowControlSuspend + rfc::kServerOffset, "") + "s");
    resumed.wait();
    peer.Send(Sub(rfc::kFlowControlResume + rfc::kServerOffset, "") + "r");
    peer.ReadUntil([](const std::string& got) { return got.find("abc") != std::string::npos; });
  });
  HANDLE port = OpenDevice(server.Name());
  if (port == INVALID_HANDLE_VALUE) {
    resume.set_value();
    FAIL() << GetLastError();
  }
  COMMTIMEOUTS timeouts{1, 1, 0, 0, 50};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(port, "go", 2, &n, nullptr));
  auto readUntil = [port](char wanted) {
    for (int reads = 0; reads < 5000; ++reads) {
      char byte = 0;
      DWORD got = 0;
      if (!ReadFile(port, &byte, 1, &got, nullptr)) return false;
      if (got == 1 && byte == wanted) return true;
    }
    return false;
  };
  ASSERT_TRUE(readUntil('s'));

  DWORD written = 1234;
  EXPECT_TRUE(WriteFile(port, "abc", 3, &written, nullptr)) << "held, as a tty's write by flow";
  EXPECT_EQ(written, 0u) << "nothing went while suspended";
  ASSERT_TRUE(SetCommBreak(port));
  COMSTAT stat{};
  ASSERT_TRUE(ClearCommError(port, nullptr, &stat));
  EXPECT_EQ(stat.cbOutQue, rfc::Command(rfc::kSetControl, rfc::kBreakOn).size())
      << "the break waits in the client, not in the network";

  resume.set_value();
  ASSERT_TRUE(readUntil('r'));
  ASSERT_TRUE(WriteFile(port, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  CloseHandle(port);
  std::string got;
  for (int i = 0; i < 500 && server.Received().find("abc") == std::string::npos; ++i) usleep(10000);
  got = server.Received();
  const std::size_t breakAt = got.find(rfc::Command(rfc::kSetControl, rfc::kBreakOn));
  ASSERT_NE(breakAt, std::string::npos);
  EXPECT_LT(breakAt, got.find("abc")) << "what was owed goes first";
}

}  // namespace
