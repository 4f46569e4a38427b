// Sending lines and files to a pseudo-terminal drained by the test.

#include "engine/transmit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>

#include <string>
#include <thread>
#include <vector>

#include "engine/connection.h"
#include "engine/settings.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::MainWindowTest;
using testing_support::WriteFileBytes;
using Lines = std::vector<std::string>;

class TransmitTest : public MainWindowTest {
 protected:
  // The window and the connection must stand before the timer can be switched off. With Timer1
  // off, nothing but the test's own calls moves the connection on.
  void SetUp() override {
    MainWindowTest::SetUp();
    CreateMainWindow();
    StartConnection();
    Form1->Timer1->SetEnabled(false);
    // The length is given because the contents hold a NUL: 4 + 1 + 5 + 2 = 12 bytes.
    WriteFileBytes("data.bin", std::string("file\0bytes\r\n", 12));
    WriteFileBytes("*x", "star file");
    mkdir("folder", 0777);
  }
  // The view has length 1 whatever the byte is, so a zero byte is a real terminal char. No
  // terminal char is expressed by length 0 instead.
  void SetTerminalChar(char byte) { Settings.TerminalChar = std::string_view(&byte, 1); }
};

TEST_F(TransmitTest, WhatReachesTheDeviceAndWhatIsEchoed) {
  const std::string longLine(300, 'L');
  // terminalChar is an int so that -1 can mean none while 0 stays usable as a character.
  const struct {
    const char* what;
    std::string typed;
    int terminalChar;  // -1: none
    std::string written;
  } cases[] = {
      {"empty line, no terminal char: zero bytes", "", -1, ""},
      {"abc with 13", "abc", 13, "abc\r"},
      {"300 characters: first 255 and the terminal char", longLine, 13,
       longLine.substr(0, 255) + "\r"},
      {"star not first is text", "a*b", -1, "a*b"},
      {"existing file: its bytes, no terminal char", "*data.bin", 13,
       std::string("file\0bytes\r\n", 12)},
      {"two stars name the file *x", "**x", 13, "star file"},
      {"zero terminal char", "z", 0, std::string("z\0", 2)},
  };
  for (const auto& c : cases) {
    if (c.terminalChar < 0) {
      Settings.TerminalChar.length = 0;
    } else {
      SetTerminalChar(static_cast<char>(c.terminalChar));
    }
    Form1->Memo2->Lines().Clear();
    // Emptied so that "Line sent" below must come from this row and not from the one before.
    Form1->Label2->SetCaption("");
    Form1->Edit1->SetText(c.typed);
    SendLine();
    // Receive waits for the expected number of bytes only; ReceiveWaiting then shows that nothing
    // came after them, such as a terminal char behind a file.
    EXPECT_EQ(pty.Receive(c.written.size(), 2000), c.written) << c.what;
    EXPECT_EQ(pty.ReceiveWaiting(), "") << c.what;
    EXPECT_EQ(Form1->Label2->Caption(), "Line sent") << c.what;
    // The echo is what was typed, not what was written: all 300 characters though 255 went out,
    // and "*data.bin" rather than the file's bytes.
    EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{c.typed})) << "the echo is the whole typed text";
    EXPECT_EQ(Form1->Edit1->Text(), "") << c.what;
    EXPECT_TRUE(Form1->Edit1->Focused()) << c.what;
    EXPECT_EQ(ConnectionState.LastError, 0);
  }
  EXPECT_EQ(chooserShown, 0);
}

TEST_F(TransmitTest, ChooserOpensForNoNameAMissingNameOrAFolder) {
  // In the last row the space belongs to the name, so data.bin is not found although it exists.
  for (const char* typed : {"*", "*missing.bin", "*folder", "* data.bin"}) {
    chooserAnswer.reset();  // Cancel
    const int shownBefore = chooserShown;
    Form1->Label2->SetCaption("before");
    Form1->Edit1->SetText(typed);
    SendLine();
    EXPECT_EQ(chooserShown, shownBefore + 1) << typed;
    EXPECT_EQ(Form1->Edit1->Text(), typed) << "cancel keeps the edit box: " << typed;
    EXPECT_EQ(Form1->Label2->Caption(), "before") << typed;
    EXPECT_EQ(Form1->Memo2->Lines().Count(), 0) << typed;
  }
  // Waits up to 50 ms for a single byte; none may come from any of the four cancelled sends.
  EXPECT_EQ(pty.Receive(1, 50), "");

  chooserAnswer = folder / "data.bin";
  Form1->Edit1->SetText("*");
  SendLine();
  EXPECT_EQ(pty.Receive(12), std::string("file\0bytes\r\n", 12));
  // The echo stays the typed star; the path chosen in the dialog does not appear.
  EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{"*"}));
}

TEST_F(TransmitTest, EmptyFileWritesNothingAndSaysSent) {
  WriteFileBytes("empty.bin", "");
  Form1->Edit1->SetText("*empty.bin");
  SendLine();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_EQ(pty.Receive(1, 50), "");
}

TEST_F(TransmitTest, FileThatCannotBeReadRaisesAndChangesNothing) {
  WriteFileBytes("readonly.bin", "secret");
  // Root is not held back by permission bits, so this test needs an ordinary user.
  chmod("readonly.bin", 0444);  // read-only: opening it for writing is refused
  // A value no send would leave by chance, so that finding it again shows LastError was not
  // touched.
  ConnectionState.LastError = 42;
  Form1->Label2->SetCaption("before");
  Form1->Edit1->SetText("*readonly.bin");
  Form1->Button3->Click();  // the click reaches the default error handler
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "File access denied.");
  EXPECT_TRUE(boxes[0].stopIcon);
  EXPECT_EQ(ConnectionState.LastError, 42);
  EXPECT_EQ(Form1->Label2->Caption(), "before");
  EXPECT_EQ(Form1->Edit1->Text(), "*readonly.bin");
  EXPECT_EQ(Form1->Memo2->Lines().Count(), 0);
  EXPECT_EQ(pty.Receive(1, 50), "");
}

TEST_F(TransmitTest, SendingWithoutThePortSays103AndKeepsTheText) {
  StopConnection();
  Settings.PortName = "COM2";  // absent: running without the port
  StartConnection();
  Form1->Edit1->SetText("hello");
  SendLine();
  EXPECT_EQ(Form1->Label2->Caption(), "send error 103");
  EXPECT_EQ(Form1->Edit1->Text(), "hello");
  EXPECT_EQ(Form1->Memo2->Lines().Count(), 0);
}

TEST_F(TransmitTest, EnterInTheEditLineSendsOnlyWhileRunning) {
  Form1->Show();
  Form1->Edit1->SetText("ping");
  // The key goes to the edit line's own widget, and a widget takes the focus only in a window that
  // is shown.
  Form1->Edit1->SetFocus();
  QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_Return);
  EXPECT_EQ(pty.Receive(4), "ping");
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");

  StopConnection();
  Form1->Edit1->SetText("pong");
  Form1->Edit1->SetFocus();
  QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_Return);
  EXPECT_EQ(pty.Receive(1, 50), "");
  EXPECT_EQ(Form1->Edit1->Text(), "pong");
  Form1->Close();
}

TEST_F(TransmitTest, EchoFollowsThePaneStages) {
  // The counter is set by hand to reach each stage without receiving that much: at 4000 the echo
  // stops, and at 10001 the pane shows the count instead of the text.
  ConnectionState.TotalReceived = 4000;
  Form1->Edit1->SetText("quiet");
  SendLine();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_EQ(Form1->Memo2->Lines().Count(), 0) << "from 4000 received bytes on, no echo";
  ConnectionState.TotalReceived = 10001;
  Form1->Edit1->SetText("counted");
  SendLine();
  EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{"10001"}));
  EXPECT_EQ(ConnectionState.LastCountShown, 10001u) << "the sent pane's count line moves it";
  EXPECT_TRUE(ConnectionState.CountMode);
  // Takes the 12 bytes of "quiet" and "counted" off the line: the echo changed, but both were
  // sent.
  pty.Receive(12, 2000);
}

TEST_F(TransmitTest, SeveralMegabytesReachTheDeviceWholeAndInOrder) {
  std::string big(4 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  WriteFileBytes("big.bin", big);
  std::string drained;
  // The reader must run before SendLine: 4 MiB are far more than a pseudo-terminal buffers, so the
  // write would wait for a reader that never comes.
  std::thread device([&] { drained = pty.Receive(big.size(), 60000); });
  Form1->Edit1->SetText("*big.bin");
  SendLine();
  // drained belongs to the thread until it has ended; only after the join may it be read here.
  device.join();
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  EXPECT_EQ(drained.size(), big.size());
  // Compared as a bool, so that a mismatch does not print megabytes.
  EXPECT_TRUE(drained == big);
}

}  // namespace
