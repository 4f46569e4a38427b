// File transfers in the real window (offscreen) against lrzsz: the edit line's "Send files"
// rows and --transfer, kept in the options file; --receive-folder; "Receive files..." and
// Ctrl+Shift+Y; a "*file" line sent by a protocol; Esc and Stop in the middle. lrzsz sits on a
// second pseudo-terminal whose master the test relays to the device's.

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/program_flags.h"
#include "engine/terminal.h"
#include "platform/forms/menu.h"
#include "platform/forms/std_controls.h"
#include "tests/support/lrzsz_peer.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::CapturingWindowTest;
using testing_support::Peer;
using testing_support::PseudoTerminal;
using testing_support::ReadFileBytes;
using testing_support::RelayUntilEnded;
using testing_support::WriteFileBytes;

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class TransferWindowTest : public CapturingWindowTest {
 protected:
  PseudoTerminal peerPty;

  std::string Folder(const std::string& name) {
    const std::string path = folder / name;
    mkdir(path.c_str(), 0777);
    return path;
  }
  // The "Send files" row checked in the edit line's menu; empty when none or several are.
  std::string SendFilesChecked() {
    std::string checked;
    int count = 0;
    for (const forms::TMenuItemState& row : forms::MenuItems(*Form1->Edit1)) {
      if (row.Caption.rfind("Send files: ", 0) == 0 && row.Checked) {
        EXPECT_TRUE(row.Radio) << row.Caption;
        checked = row.Caption;
        ++count;
      }
    }
    return count == 1 ? checked : std::string();
  }
  bool RowEnabled(const forms::TControl& control, const std::string& caption) {
    for (const forms::TMenuItemState& row : forms::MenuItems(control)) {
      if (row.Caption == caption) return row.Enabled;
    }
    ADD_FAILURE() << "no row " << caption;
    return false;
  }
  void ShowActive() {
    Form1->Show();
    QApplication::setActiveWindow(Form1->Widget());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
  }
  // A key pressed with the focus on a button, which takes no key of its own.
  void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Form1->Button6->SetFocus();
    QTest::keyClick(Form1->Button6->Widget(), key, modifiers);
  }
  // Relays between the two pseudo-terminals and runs the window's poll ticks until the transfer
  // ended and the peer exited; the clock moves only while the line is quiet. `midway` runs once,
  // when the action line first shows progress past 0 bytes.
  bool Run(Peer& peer, const std::function<void()>& midway = {}) {
    return RelayUntilEnded({.terminal = pty,
                            .peerLine = peerPty,
                            .peer = peer,
                            .tick = tick,
                            .engineTick =
                                [this] {
                                  if (engine->ConnectionState.Running) Tick();
                                },
                            .transferRunning = [this] { return engine->TransferRunning(); },
                            .action = [] { return Form1->Label2->Caption(); }},
                           midway);
  }
};

// Each flag row as the program reads it, then the window it opens: a good value is taken and
// kept for the runs after; a bad one ends the run and says why.
TEST_F(TransferWindowTest, FlagsChooseTheProtocolAndTheFolderAndKeepThem) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string checked;  // the "Send files" row checked after the run
    std::string receiveFolder;
    std::string error;  // what a refused value tells; empty: taken
  } rows[] = {
      {"xmodem", {"--transfer=xmodem"}, "Send files: XMODEM", "", ""},
      {"xmodem-1k and a folder",
       {"COM1", "--transfer=xmodem-1k", "--receive-folder=in box"},
       "Send files: XMODEM-1K",
       "in box",
       ""},
      {"ymodem", {"--transfer=ymodem"}, "Send files: YMODEM", "in box", ""},
      {"raw, back to the bytes as they are",
       {"--transfer=raw"},
       "Send files: as they are",
       "in box",
       ""},
      {"an unknown protocol",
       {"--transfer=zmodem"},
       "",
       "",
       "vovaredu: --transfer takes raw, xmodem, xmodem-1k or ymodem, not \"zmodem\"\n"},
      {"words are exact",
       {"--transfer=XMODEM"},
       "",
       "",
       "vovaredu: --transfer takes raw, xmodem, xmodem-1k or ymodem, not \"XMODEM\"\n"},
      {"a folder left out",
       {"--receive-folder="},
       "",
       "",
       "vovaredu: --receive-folder needs a folder: --receive-folder=DIR\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags(row.arguments, "1", out, err);
    if (!row.error.empty()) {
      EXPECT_TRUE(run.exit);
      EXPECT_EQ(run.exitStatus, 2);
      EXPECT_EQ(err.str(), row.error);
      continue;
    }
    EXPECT_FALSE(run.exit) << err.str();
    window.reset();
    overrides = RunOverrides{.Transfer = run.transfer, .ReceiveFolder = run.receiveFolder};
    CreateMainWindow();
    EXPECT_EQ(SendFilesChecked(), row.checked);
    EXPECT_EQ(engine->UserOptions.ReceiveFolder, row.receiveFolder);
    // The next run, with no flag, keeps them.
    window.reset();
    overrides = RunOverrides{};
    CreateMainWindow();
    EXPECT_EQ(SendFilesChecked(), row.checked);
    EXPECT_EQ(engine->UserOptions.ReceiveFolder, row.receiveFolder);
  }
}

TEST_F(TransferWindowTest, TheMenuChoiceIsOneOfFourAndKeptInTheOptionsFile) {
  EXPECT_EQ(SendFilesChecked(), "Send files: as they are") << "the default";
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Edit1, "Send files: YMODEM"));
  EXPECT_EQ(SendFilesChecked(), "Send files: YMODEM");
  EXPECT_NE(
      ReadFileBytes(folder / "config/vovaredu/options.conf").find("SendFilesAs=@ByteArray(ymodem)"),
      std::string::npos)
      << ReadFileBytes(folder / "config/vovaredu/options.conf");
  window.reset();
  CreateMainWindow();
  EXPECT_EQ(SendFilesChecked(), "Send files: YMODEM");
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Edit1, "Send files: XMODEM-1K"));
  window.reset();
  CreateMainWindow();
  EXPECT_EQ(SendFilesChecked(), "Send files: XMODEM-1K");
  // Receiving needs the port.
  EXPECT_FALSE(RowEnabled(*Form1, "Receive files..."));
  Start();
  EXPECT_TRUE(RowEnabled(*Form1, "Receive files..."));
}

TEST_F(TransferWindowTest, CtrlShiftYReceivesWhatSbSendsIntoTheReceiveFolder) {
  const std::string from = Folder("from"), in = Folder("in");
  const std::string bytes = RandomBytes(100000, 31);
  WriteFileBytes(from + "/fw 2.bin", bytes);
  window.reset();
  overrides.ReceiveFolder = in;
  CreateMainWindow();
  ASSERT_EQ(SendFilesChecked(), "Send files: as they are") << "a receive then takes YMODEM";
  Start();
  ShowActive();
  Peer peer(peerPty, {"sb", "-q", "fw 2.bin"}, from);
  PressKey(Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(engine->TransferRunning()) << "the key started a receive";
  EXPECT_FALSE(RowEnabled(*Form1, "Receive files...")) << "one at a time";
  // A typed line would land among the blocks: it waits in the edit line.
  Send("hello");
  EXPECT_EQ(Form1->Edit1->Text(), "hello");
  EXPECT_EQ(Form1->Label2->Caption(), "a file transfer runs (Esc ends it)");
  ASSERT_TRUE(Run(peer));
  EXPECT_EQ(peer.Status(), 0);
  EXPECT_EQ(ReadFileBytes(in + "/fw 2.bin"), bytes);
  EXPECT_FALSE(testing_support::PathExists(folder / "fw 2.bin")) << "not the working folder";
  const std::vector<std::string> lines = Received();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("YMODEM received fw 2.bin, 100000 bytes in ", 0), 0u) << lines[0];
  EXPECT_EQ(Form1->Label2->Caption(), lines[0]);
}

TEST_F(TransferWindowTest, AStarLineGoesByTheChosenProtocol) {
  const std::string from = Folder("from"), to = Folder("to");
  const std::string first = RandomBytes(4096, 32), second = RandomBytes(3000, 33);
  WriteFileBytes(from + "/fw.bin", first);
  WriteFileBytes(from + "/second one.bin", second);
  Start();

  // XMODEM, the file named on the line: rx has it byte for byte (a whole number of blocks, so no
  // padding).
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Edit1, "Send files: XMODEM"));
  {
    Peer peer(peerPty, {"rx", "-q", "-c", "-t", "10", "fw.bin"}, to);
    Send("*" + from + "/fw.bin");
    ASSERT_TRUE(engine->TransferRunning());
    EXPECT_EQ(Form1->Edit1->Text(), "") << "the line went to the history";
    ASSERT_TRUE(Run(peer));
    EXPECT_EQ(peer.Status(), 0);
    EXPECT_EQ(ReadFileBytes(to + "/fw.bin"), first);
    EXPECT_EQ(chooserShown, 0);
    EXPECT_TRUE(Sent().empty()) << "the protocol's blocks are no sent text";
    // lrzsz empties its output as it exits: on a pseudo-terminal its ACK of the end is
    // sometimes lost, and the sender cannot tell that the end was taken.
    const std::vector<std::string> told = Received();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].rfind("XMODEM sent fw.bin, 4096 bytes in ", 0) == 0 ||
                told[0] == "XMODEM failed: the receiver did not confirm the end")
        << told[0];
    // What a lost ACK left going out is no part of the next transfer.
    usleep(100000);
    pty.ReceiveWaiting();
  }

  // YMODEM, "*" alone: the chooser picks two files, rb has both.
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Edit1, "Send files: YMODEM"));
  const std::string batch = Folder("batch");
  {
    Peer peer(peerPty, {"rb", "-q", "-t", "10"}, batch);
    chooserAnswer = from + "/fw.bin\n" + from + "/second one.bin";
    Send("*");
    EXPECT_EQ(chooserShown, 1);
    ASSERT_TRUE(engine->TransferRunning());
    ASSERT_TRUE(Run(peer));
    EXPECT_EQ(peer.Status(), 0);
    EXPECT_EQ(ReadFileBytes(batch + "/fw.bin"), first);
    EXPECT_EQ(ReadFileBytes(batch + "/second one.bin"), second);
  }
  usleep(100000);

  // As they are: the bytes themselves, as before.
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Edit1, "Send files: as they are"));
  pty.ReceiveWaiting();
  WriteFileBytes(from + "/plain.txt", "plain bytes");
  Send("*" + from + "/plain.txt");
  FinishSend();
  EXPECT_FALSE(engine->TransferRunning());
  EXPECT_EQ(pty.Receive(11), "plain bytes");
}

// Esc and Stop end a receive in the middle through the window: the cancel sequence goes out,
// lrzsz stops, only the part stays, and the pane tells it.
TEST_F(TransferWindowTest, EscAndStopCancelAReceive) {
  const struct {
    const char* what;
    bool stop;  // Stop, else Esc
  } rows[] = {{"Esc", false}, {"Stop", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string from = Folder("from"), to = Folder(row.what);
    WriteFileBytes(from + "/big.bin", RandomBytes(400000, 34));
    window.reset();
    overrides.ReceiveFolder = to;
    CreateMainWindow();
    Start();
    ShowActive();
    Peer peer(peerPty, {"sb", "-q", "big.bin"}, from);
    ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Receive files..."));
    ASSERT_TRUE(Run(peer, [&] {
      if (row.stop) {
        Form1->Button2->Click();
      } else {
        PressKey(Qt::Key_Escape);
      }
    }));
    EXPECT_FALSE(engine->TransferRunning());
    EXPECT_NE(peer.Status(), 0) << "lrzsz stopped short";
    EXPECT_FALSE(testing_support::PathExists(to + "/big.bin"));
    EXPECT_TRUE(testing_support::PathExists(to + "/big.bin.part"));
    // After Esc the port stays open: what lrzsz still sends once the transfer has handed the
    // port back shows after these lines as the received bytes it is.
    const std::vector<std::string> lines = Received();
    ASSERT_GE(lines.size(), 2u);
    if (row.stop) {
      EXPECT_EQ(lines.size(), 2u);
    }
    EXPECT_EQ(lines[0].rfind("YMODEM failed, kept big.bin.part, ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "YMODEM cancelled");
    EXPECT_EQ(engine->ConnectionState.Running, !row.stop);
    if (!row.stop) {
      EXPECT_EQ(Form1->Label2->Caption(), "YMODEM cancelled");
    }
    peerPty.ReceiveWaiting();
    window.reset();
  }
  CreateMainWindow();
}

}  // namespace

// A port that fails under a transfer ends it as failed, never as cancelled, and says why.
class PortFailsUnderATransfer : public TransferWindowTest {
 protected:
  void Check(bool reconnect, const std::string& told) {
    engine->UserOptions.Reconnect = reconnect;
    window.reset();
    overrides.ReceiveFolder = Folder("in");
    CreateMainWindow();
    engine->UserOptions.Reconnect = reconnect;
    Start();
    ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Receive files..."));
    Tick();
    EXPECT_EQ(pty.Receive(1), "C") << "the receive asks the sender to start";
    pty.HangUp();
    tick += 3000;  // the receive asks again: a write
    Tick();
    EXPECT_FALSE(engine->TransferRunning());
    const std::vector<std::string> lines = Received();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(told, 0), 0u) << lines.back();
  }
};

TEST_F(PortFailsUnderATransfer, TheDeviceGoneWhileTheConnectionWaitsForIt) {
  Check(true, "YMODEM failed: the device went away");
}

TEST_F(PortFailsUnderATransfer, AWriteRefusedWithReconnectionOff) {
  Check(false, "YMODEM failed: the port could not be written (");
}
