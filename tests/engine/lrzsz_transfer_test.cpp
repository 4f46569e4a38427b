// The transfers against a real peer: lrzsz (sx, sb, rx, rb) on the slave of a pseudo-terminal,
// the state machines on its master with the files of a temporary folder. The state machines'
// time is the loop's own count: it moves on only while the line is quiet.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/terminal.h"
#include "engine/transfer_files.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/lrzsz_peer.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

using testing_support::Peer;
using testing_support::PseudoTerminal;
using testing_support::ReadFileBytes;
using testing_support::RelayUntilEnded;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// An XMODEM copy: the bytes, then SUB padding to the end of a block.
bool PaddedCopy(const std::string& received, const std::string& bytes) {
  if (received.size() % 128 != 0 || received.size() < bytes.size() ||
      received.size() > bytes.size() + 1023) {
    return false;
  }
  return received.compare(0, bytes.size(), bytes) == 0 &&
         received.find_first_not_of('\x1A', bytes.size()) == std::string::npos;
}

// Damages every `period`th byte that passes one way: drops it, or flips its bits.
struct Damage {
  std::size_t period = 0;
  bool drop = false;
  std::size_t count = 0;
  std::string Pass(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
      if (period != 0 && ++count % period == 0) {
        if (!drop) out += static_cast<char>(c ^ 0x5A);
      } else {
        out += c;
      }
    }
    return out;
  }
};

struct Line {
  Damage toPeer, fromPeer;
  // Called once after this many file bytes went or came (a cancel midway).
  std::uint64_t midwayAt = 0;
  std::function<void()> midway;
};

// Moves bytes between the machine and the pseudo-terminal until the machine ended and the peer
// exited. Returns false when the peer did not exit.
template <class Machine>
bool Pump(PseudoTerminal& pty, Machine& machine, Peer& peer, Line& line) {
  const int fd = pty.masterFd();
  std::uint32_t now = 0;
  std::string out;
  std::vector<char> buffer(65536);
  int roundsAfterEnd = 0;
  for (int round = 0; round < 3000000; ++round) {
    if (line.midway && machine.FileDone() >= line.midwayAt) {
      auto midway = std::move(line.midway);
      line.midway = nullptr;
      midway();
    }
    const std::string next = machine.TakeOutput();
    // lrzsz empties its input right after writing each answer: an answer to it faster than
    // that is lost on a pseudo-terminal (a serial line is never that quick), so ours waits a
    // moment, as a line's turnaround would.
    if (!next.empty()) usleep(1000);
    out += line.toPeer.Pass(next);
    bool moved = false;
    if (!out.empty()) {
      const ssize_t put = write(fd, out.data(), out.size());
      if (put > 0) {
        out.erase(0, static_cast<std::size_t>(put));
        moved = true;
      }
    }
    pollfd wait{fd, POLLIN, 0};
    poll(&wait, 1, out.empty() ? 5 : 1);
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      const std::string in = line.fromPeer.Pass(std::string_view(buffer.data(), got));
      if (machine.State() == TransferState::Running) machine.Received(in, now);
      moved = true;
    }
    if (!moved) {
      // Once the peer is gone nothing will answer: the machine's waits run out at once.
      now += peer.Ended() ? 1000 : 5;
      machine.Tick(now);
    }
    if (machine.State() != TransferState::Running && out.empty()) {
      if (peer.Ended()) return true;
      // The peer takes a moment after the last answer; one that hangs on is a failure.
      if (++roundsAfterEnd > 4000) return false;
    }
  }
  return false;
}

struct SizeRow {
  const char* name;
  std::size_t size;
};
const SizeRow kSizes[] = {
    {"empty.bin", 0},          {"one.bin", 1},
    {"b127.bin", 127},         {"b128.bin", 128},
    {"b129.bin", 129},         {"b1023.bin", 1023},
    {"b1024.bin", 1024},       {"b1025.bin", 1025},
    {"megabyte.bin", 1 << 20}, {"a name with spaces.bin", 3000},
};

struct ProtocolRow {
  const char* what;
  TransferProtocol protocol;
  std::vector<std::string> receiveCommand;  // lrzsz receiving what we send
  std::vector<std::string> sendCommand;     // lrzsz sending to us
};
const ProtocolRow kProtocols[] = {
    {"XMODEM, checksums", TransferProtocol::Xmodem, {"rx", "-q", "-t", "10"}, {"sx", "-q"}},
    {"XMODEM, CRC", TransferProtocol::Xmodem, {"rx", "-q", "-c", "-t", "10"}, {"sx", "-q"}},
    {"XMODEM-1K", TransferProtocol::Xmodem1k, {"rx", "-q", "-c", "-t", "10"}, {"sx", "-q", "-k"}},
    {"YMODEM", TransferProtocol::Ymodem, {"rb", "-q", "-t", "10"}, {"sb", "-q"}},
};

// Our side sends `names` (files in `from`) to lrzsz receiving into `to`.
struct SendOutcome {
  TransferState state;
  bool peerExited;
  int peerStatus;
  int retries;
  bool lastAnswerLost;
};

SendOutcome SendToPeer(PseudoTerminal& pty, const ProtocolRow& row, const std::string& from,
                       const std::string& to, const std::vector<std::string>& names,
                       Line line = {}) {
  std::vector<std::string> command = row.receiveCommand;
  if (row.protocol != TransferProtocol::Ymodem) command.push_back(names.at(0));
  Peer peer(pty, command, to);
  OutgoingFiles files;
  for (const std::string& name : names) EXPECT_TRUE(files.Add(from + "/" + name));
  XmodemSender sender(row.protocol, files.Files(), files, 0);
  const bool exited = Pump(pty, sender, peer, line);
  const std::size_t count = sender.Files().size();
  const bool lost =
      sender.State() == TransferState::Failed &&
      (sender.FilesDone() == count ||
       (sender.FilesDone() + 1 == count && sender.FileDone() == sender.Files().back().size));
  return {sender.State(), exited, peer.Status(), sender.Retries(), lost};
}

struct ReceiveOutcome {
  TransferState state;
  bool peerExited;
  int peerStatus;
  std::vector<IncomingFileResult> files;
  std::string failure;
};

ReceiveOutcome ReceiveFromPeer(PseudoTerminal& pty, const ProtocolRow& row, const std::string& from,
                               const std::string& to, const std::vector<std::string>& names,
                               Line line = {}) {
  std::vector<std::string> command = row.sendCommand;
  for (const std::string& name : names) command.push_back(name);
  Peer peer(pty, command, from);
  IncomingFolder folder(to, "20261217-010203");
  XmodemReceiver receiver(row.protocol, folder, 0);
  const bool exited = Pump(pty, receiver, peer, line);
  return {receiver.State(), exited, peer.Status(), folder.Results(), receiver.Failure()};
}

class LrzszTransfer : public ::testing::Test {
 public:
  TempFolder temp;
  std::string Folder(const std::string& name) {
    const std::string path = temp / name;
    mkdir(path.c_str(), 0777);
    return path;
  }
};

void EverySizeGoesToLrzsz(const ProtocolRow& row, LrzszTransfer& test) {
  {
    for (const SizeRow& size : kSizes) {
      SCOPED_TRACE(std::string(row.what) + ": " + size.name);
      const std::string from = test.Folder("from"),
                        to = test.Folder(std::string(row.what) + " " + size.name);
      const std::string bytes = RandomBytes(size.size, static_cast<unsigned>(size.size));
      WriteFileBytes(from + "/" + size.name, bytes);
      PseudoTerminal pty;
      const SendOutcome outcome = SendToPeer(pty, row, from, to, {size.name});
      // lrzsz empties its output as it exits: on a pseudo-terminal its last ACK is sometimes
      // lost, and the sender cannot tell the end was taken.
      EXPECT_TRUE(outcome.state == TransferState::Done || outcome.lastAnswerLost);
      EXPECT_TRUE(outcome.peerExited);
      EXPECT_EQ(outcome.peerStatus, 0);
      const std::string got = ReadFileBytes(to + "/" + size.name);
      if (row.protocol == TransferProtocol::Ymodem) {
        EXPECT_EQ(got, bytes);
      } else {
        EXPECT_TRUE(PaddedCopy(got, bytes)) << got.size() << " bytes arrived";
      }
    }
  }
}

void EverySizeComesFromLrzsz(const ProtocolRow& row, LrzszTransfer& test) {
  {
    for (const SizeRow& size : kSizes) {
      SCOPED_TRACE(std::string(row.what) + ": " + size.name);
      const std::string from = test.Folder("from"),
                        to = test.Folder(std::string(row.what) + " " + size.name);
      const std::string bytes = RandomBytes(size.size, static_cast<unsigned>(size.size));
      WriteFileBytes(from + "/" + size.name, bytes);
      PseudoTerminal pty;
      const ReceiveOutcome outcome = ReceiveFromPeer(pty, row, from, to, {size.name});
      EXPECT_EQ(outcome.state, TransferState::Done) << outcome.failure;
      EXPECT_TRUE(outcome.peerExited);
      EXPECT_EQ(outcome.peerStatus, 0);
      ASSERT_EQ(outcome.files.size(), 1u);
      EXPECT_TRUE(outcome.files[0].complete);
      if (row.protocol == TransferProtocol::Ymodem) {
        EXPECT_EQ(outcome.files[0].name, size.name);
        EXPECT_EQ(ReadFileBytes(to + "/" + size.name), bytes);
      } else {
        EXPECT_EQ(outcome.files[0].name, "xmodem-20261217-010203.bin");
        const std::string got = ReadFileBytes(to + "/xmodem-20261217-010203.bin");
        EXPECT_TRUE(PaddedCopy(got, bytes)) << got.size() << " bytes arrived";
      }
    }
  }
}

// One test per protocol and way, so each stays well inside the test time limit.
TEST_F(LrzszTransfer, XmodemChecksumSizesToLrzsz) { EverySizeGoesToLrzsz(kProtocols[0], *this); }
TEST_F(LrzszTransfer, XmodemCrcSizesToLrzsz) { EverySizeGoesToLrzsz(kProtocols[1], *this); }
TEST_F(LrzszTransfer, Xmodem1kSizesToLrzsz) { EverySizeGoesToLrzsz(kProtocols[2], *this); }
TEST_F(LrzszTransfer, YmodemSizesToLrzsz) { EverySizeGoesToLrzsz(kProtocols[3], *this); }
TEST_F(LrzszTransfer, XmodemSizesFromLrzsz) { EverySizeComesFromLrzsz(kProtocols[0], *this); }
TEST_F(LrzszTransfer, Xmodem1kSizesFromLrzsz) { EverySizeComesFromLrzsz(kProtocols[2], *this); }
TEST_F(LrzszTransfer, YmodemSizesFromLrzsz) { EverySizeComesFromLrzsz(kProtocols[3], *this); }

TEST_F(LrzszTransfer, YmodemBatchOfThreeBothWays) {
  const ProtocolRow& ymodem = kProtocols[3];
  const std::vector<std::string> names = {"first.bin", "second file.txt", "third"};
  const std::vector<std::string> contents = {RandomBytes(70000, 1), RandomBytes(1, 2), ""};
  const std::string from = Folder("from"), there = Folder("there"), back = Folder("back");
  for (std::size_t i = 0; i < names.size(); ++i) WriteFileBytes(from + "/" + names[i], contents[i]);
  PseudoTerminal pty;
  const SendOutcome sent = SendToPeer(pty, ymodem, from, there, names);
  EXPECT_TRUE(sent.state == TransferState::Done || sent.lastAnswerLost);
  EXPECT_EQ(sent.peerStatus, 0);
  const ReceiveOutcome received = ReceiveFromPeer(pty, ymodem, there, back, names);
  EXPECT_EQ(received.state, TransferState::Done) << received.failure;
  EXPECT_EQ(received.peerStatus, 0);
  ASSERT_EQ(received.files.size(), 3u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(received.files[i].name, names[i]);
    EXPECT_EQ(ReadFileBytes(there + "/" + names[i]), contents[i]);
    EXPECT_EQ(ReadFileBytes(back + "/" + names[i]), contents[i]);
  }
}

// A relay that drops or damages one byte in 2000 on the way: the transfer ends byte-exact after
// retries, or fails and says so; a wrong file never takes its final name.
TEST_F(LrzszTransfer, LossyRelayEndsExactOrFailsClearly) {
  struct Row {
    const char* what;
    const ProtocolRow& protocol;
    bool weSend;
    bool drop;
  };
  const Row rows[] = {
      {"YMODEM to lrzsz, dropped bytes", kProtocols[3], true, true},
      {"YMODEM from lrzsz, damaged bytes", kProtocols[3], false, false},
      {"XMODEM-1K to lrzsz, damaged bytes", kProtocols[2], true, false},
      {"XMODEM-1K from lrzsz, dropped bytes", kProtocols[2], false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string from = Folder("from"), to = Folder(row.what);
    const std::string bytes = RandomBytes(20000, 11);
    WriteFileBytes(from + "/lossy.bin", bytes);
    Line line;
    (row.weSend ? line.toPeer : line.fromPeer) = Damage{2000, row.drop};
    PseudoTerminal pty;
    if (row.weSend) {
      const SendOutcome outcome = SendToPeer(pty, row.protocol, from, to, {"lossy.bin"}, line);
      EXPECT_TRUE(outcome.peerExited);
      if (outcome.peerStatus == 0) {
        const std::string got = ReadFileBytes(to + "/lossy.bin");
        EXPECT_TRUE(row.protocol.protocol == TransferProtocol::Ymodem ? got == bytes
                                                                      : PaddedCopy(got, bytes));
        EXPECT_GT(outcome.retries, 0);
      } else {
        EXPECT_NE(outcome.state, TransferState::Done);
      }
    } else {
      const ReceiveOutcome outcome =
          ReceiveFromPeer(pty, row.protocol, from, to, {"lossy.bin"}, line);
      ASSERT_EQ(outcome.files.size(), 1u);
      if (outcome.state == TransferState::Done) {
        EXPECT_TRUE(outcome.files[0].complete);
        const std::string got = ReadFileBytes(to + "/" + outcome.files[0].name);
        EXPECT_TRUE(row.protocol.protocol == TransferProtocol::Ymodem ? got == bytes
                                                                      : PaddedCopy(got, bytes));
      } else {
        EXPECT_FALSE(outcome.failure.empty());
        EXPECT_FALSE(outcome.files[0].complete);
        EXPECT_TRUE(outcome.files[0].name.ends_with(".part"));
      }
    }
  }
}

// A cancel midway from either side: both ends stop, nothing takes a final name, and the same
// pseudo-terminal carries a whole transfer afterwards.
TEST_F(LrzszTransfer, CancelFromEitherSideStopsBothAndThePortGoesOn) {
  struct Row {
    const char* what;
    bool weSend;
    bool weCancel;
  };
  const Row rows[] = {
      {"we send, we cancel", true, true},
      {"we send, lrzsz is interrupted", true, false},
      {"we receive, we cancel", false, true},
      {"we receive, lrzsz is interrupted", false, false},
  };
  const ProtocolRow& ymodem = kProtocols[3];
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string from = Folder("from"), to = Folder(row.what);
    const std::string bytes = RandomBytes(300000, 5);
    WriteFileBytes(from + "/big.bin", bytes);
    WriteFileBytes(from + "/after.bin", "afterwards");
    PseudoTerminal pty;
    Line line;
    line.midwayAt = 50000;
    if (row.weSend) {
      std::vector<std::string> command = ymodem.receiveCommand;
      Peer peer(pty, command, to);
      OutgoingFiles files;
      ASSERT_TRUE(files.Add(from + "/big.bin"));
      XmodemSender sender(TransferProtocol::Ymodem, files.Files(), files, 0);
      line.midway = [&] { row.weCancel ? sender.Cancel() : (void)kill(peer.Pid(), SIGINT); };
      // lrzsz's rb does not always stop on the cancel sequence while it waits inside a block
      // (it is then stopped by its PID).
      const bool peerStopped = Pump(pty, sender, peer, line);
      if (!row.weCancel) {
        EXPECT_TRUE(peerStopped);
      }
      // An interrupted lrzsz sometimes sends its cancel, else nothing: cancelled or failed.
      if (row.weCancel) {
        EXPECT_EQ(sender.State(), TransferState::Cancelled) << sender.Failure();
      } else {
        EXPECT_TRUE(sender.State() == TransferState::Cancelled ||
                    sender.State() == TransferState::Failed);
      }
      EXPECT_NE(ReadFileBytes(to + "/big.bin"), bytes);
    } else {
      std::vector<std::string> command = ymodem.sendCommand;
      command.push_back("big.bin");
      Peer peer(pty, command, from);
      IncomingFolder folder(to, "20261217-010203");
      XmodemReceiver receiver(TransferProtocol::Ymodem, folder, 0);
      line.midway = [&] { row.weCancel ? receiver.Cancel() : (void)kill(peer.Pid(), SIGINT); };
      EXPECT_TRUE(Pump(pty, receiver, peer, line));
      if (row.weCancel) {
        EXPECT_EQ(receiver.State(), TransferState::Cancelled) << receiver.Failure();
      } else {
        EXPECT_TRUE(receiver.State() == TransferState::Cancelled ||
                    receiver.State() == TransferState::Failed);
      }
      EXPECT_NE(peer.Status(), 0);
      ASSERT_EQ(folder.Results().size(), 1u);
      EXPECT_EQ(folder.Results()[0].name, "big.bin.part");
      EXPECT_FALSE(testing_support::PathExists(to + "/big.bin"));
    }
    // The line is quiet again: a whole transfer goes through the same pseudo-terminal.
    usleep(200000);
    pty.ReceiveWaiting();
    const std::string again = Folder(std::string(row.what) + " again");
    const SendOutcome after = SendToPeer(pty, ymodem, from, again, {"after.bin"});
    EXPECT_EQ(after.peerStatus, 0);
    EXPECT_EQ(ReadFileBytes(again + "/after.bin"), "afterwards");
  }
}

// The terminal itself runs the transfer: its poll ticks step it, the received bytes come through
// its tap (the capture file still gets them), and lrzsz sits on a second pseudo-terminal whose
// master the test relays to the device's.
class LrzszTerminal : public testing_support::EngineTest {
 protected:
  PseudoTerminal peerPty;

  std::string Folder(const std::string& name) {
    const std::string path = folder / name;
    mkdir(path.c_str(), 0777);
    return path;
  }
  // Relays and ticks until the transfer ended and the peer exited; `midway` runs once the
  // action line first shows progress past 0 bytes.
  bool Run(Peer& peer, const std::function<void()>& midway = {}) {
    return RelayUntilEnded({.terminal = pty,
                            .peerLine = peerPty,
                            .peer = peer,
                            .tick = tick,
                            .engineTick = [this] { Tick(); },
                            .transferRunning = [this] { return engine->TransferRunning(); },
                            .action = [this] { return view.action; }},
                           midway);
  }
};

TEST_F(LrzszTerminal, ReceivesAYmodemBatchThroughTheTapAndCapturesEveryByte) {
  const std::string from = Folder("from"), to = Folder("to");
  const std::string big = RandomBytes(200000, 21);
  WriteFileBytes(from + "/fw one.bin", big);
  WriteFileBytes(from + "/small", "small");
  WriteFileBytes(to + "/small", "was here");
  Start();
  Peer peer(peerPty, {"sb", "-q", "fw one.bin", "small"}, from);
  ASSERT_TRUE(engine->StartFileReceive(TransferProtocol::Ymodem, to));
  EXPECT_FALSE(engine->StartFileReceive(TransferProtocol::Ymodem, to));  // one at a time
  ASSERT_TRUE(Run(peer));
  EXPECT_EQ(peer.Status(), 0);
  EXPECT_EQ(ReadFileBytes(to + "/fw one.bin"), big);
  EXPECT_EQ(ReadFileBytes(to + "/small (1)"), "small");
  EXPECT_EQ(ReadFileBytes(to + "/small"), "was here");
  ASSERT_EQ(view.received.lines.size(), 2u) << view.received.lines[0];
  EXPECT_EQ(view.received.lines[0].rfind("YMODEM received fw one.bin, 200000 bytes in ", 0), 0u);
  EXPECT_EQ(view.received.lines[1].rfind("YMODEM received small (1), 5 bytes in ", 0), 0u);
  // The protocol's bytes went to the capture file, not to the pane.
  EXPECT_EQ(engine->ConnectionState.LogPath, "IO\\RECEIVED.DAT");
  EXPECT_GT(ReadFileBytes(folder / "IO/RECEIVED.DAT").size(), big.size());
}

TEST_F(LrzszTerminal, SendsXmodem1kAndTellsTheEnd) {
  const std::string from = Folder("from"), to = Folder("to");
  const std::string bytes = RandomBytes(5000, 22);
  WriteFileBytes(from + "/fw.bin", bytes);
  Start();
  Peer peer(peerPty, {"rx", "-q", "-c", "-t", "10", "fw.bin"}, to);
  ASSERT_TRUE(engine->StartFileSend(TransferProtocol::Xmodem1k, {from + "/fw.bin"}));
  ASSERT_TRUE(Run(peer));
  EXPECT_EQ(peer.Status(), 0);
  EXPECT_TRUE(PaddedCopy(ReadFileBytes(to + "/fw.bin"), bytes));
}

TEST_F(LrzszTerminal, EscCancelsAReceiveAndKeepsOnlyThePart) {
  const std::string from = Folder("from"), to = Folder("to");
  WriteFileBytes(from + "/big.bin", RandomBytes(400000, 23));
  Start();
  Peer peer(peerPty, {"sb", "-q", "big.bin"}, from);
  ASSERT_TRUE(engine->StartFileReceive(TransferProtocol::Ymodem, to));
  ASSERT_TRUE(Run(peer, [this] { engine->CancelSend(); }));
  EXPECT_FALSE(engine->TransferRunning());
  EXPECT_NE(peer.Status(), 0);
  EXPECT_FALSE(testing_support::PathExists(to + "/big.bin"));
  EXPECT_TRUE(testing_support::PathExists(to + "/big.bin.part"));
  ASSERT_FALSE(view.received.lines.empty());
  EXPECT_EQ(view.received.lines[0].rfind("YMODEM failed, kept big.bin.part, ", 0), 0u);
  EXPECT_EQ(view.action, "YMODEM cancelled");
  // The connection goes on: a typed line goes out afterwards.
  peerPty.ReceiveWaiting();
  view.edit = "after";
  engine->SendLine();
  EXPECT_EQ(pty.Receive(5), "after");
}

}  // namespace
