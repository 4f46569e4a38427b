// Connection control on a pseudo-terminal: Start, Stop, the status texts and command states.

#include "engine/terminal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/win32/win32.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::MainWindowTest;
using testing_support::PathExists;
using testing_support::PlainOpenByOtherProgram;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Drives StartConnection and StopConnection on COM1, which a pseudo-terminal stands for, and reads
// the outcome from the form's captions and enabled states and from ConnectionState. A test sets
// engine->Settings first and then starts, since Start builds the status texts, the device mode and
// the capture path from them. Table tests run their rows on one engine and one device, so a row
// that starts also stops before the next. Checks that open the device themselves come after Stop,
// because a running connection holds it exclusively.
class ConnectionTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    CreateMainWindow();
  }
  // The device's baud rate as a fresh handle reads it (after Stop released the device).
  DWORD DeviceBaud() {
    // Share mode 0 asks for the device alone, so this open also fails if Stop left a handle
    // behind. The check is an EXPECT because the fatal ASSERT macros cannot be used in a function
    // that returns a value. The handle is closed before returning, which leaves the device free
    // for a later Start.
    HANDLE device = CreateFileA("COM1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(device, INVALID_HANDLE_VALUE);
    DCB dcb{};
    GetCommState(device, &dcb);
    CloseHandle(device);
    return dcb.BaudRate;
  }
};

TEST_F(ConnectionTest, StartWithDefaultsShowsTheStartedStatus) {
  engine->StartConnection();
  EXPECT_EQ(Form1->Caption(), "COM1");
  EXPECT_EQ(Form1->Label1->Caption(), "Started : COM1 baud=115200 parity=N data=8 stop=1");
  EXPECT_EQ(Form1->Label2->Caption(), "Read Timeout= 300 ms; TerminalChar= NONE");
  EXPECT_TRUE(Form1->Label5->Enabled());
  EXPECT_FALSE(Form1->Button1->Enabled());
  EXPECT_TRUE(Form1->Button2->Enabled());
  EXPECT_TRUE(Form1->Button3->Enabled());
  EXPECT_FALSE(Form1->Button4->Enabled());
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_TRUE(Form1->Edit1->Focused());
  EXPECT_TRUE(engine->ConnectionState.PortOpen);
  EXPECT_EQ(engine->ConnectionState.LogPath, "IO\\RECEIVED.DAT");
  // Stop has to come before DeviceBaud, which could not open the device while the engine holds it.
  // The rate outlives the close, so reading 115200 back shows what Start had set.
  engine->StopConnection();
  EXPECT_EQ(DeviceBaud(), 115200u) << "the device was configured from the mode string";
}

TEST_F(ConnectionTest, ActionLineOfTheStartedStatus) {
  const struct {
    const char* what;
    // An int, so that -1 can mean "none" while all byte values from 0 to 255 stay usable as
    // characters.
    int terminalChar;  // -1: none
    std::uint32_t timeout;
    const char* action;
  } cases[] = {
      {"byte 26", 26, 300, "Read Timeout= 300 ms; TerminalChar=  ASCII 26"},
      {"byte 0 counts as a character", 0, 300, "Read Timeout= 300 ms; TerminalChar=  ASCII 0"},
      {"byte 255", 255, 300, "Read Timeout= 300 ms; TerminalChar=  ASCII 255"},
      {"largest timeout unsigned", -1, 4294967295u,
       "Read Timeout= 4294967295 ms; TerminalChar= NONE"},
  };
  for (const auto& c : cases) {
    if (c.terminalChar < 0) {
      // Length 0 is how the settings say that there is no terminal character; a stored zero byte
      // has length 1 and counts as one.
      engine->Settings.TerminalChar.length = 0;
    } else {
      // For 255 the cast gives -1 where char is signed, yet the text must read "ASCII 255", so the
      // engine has to widen the byte as unsigned.
      const char byte = static_cast<char>(c.terminalChar);
      // The explicit length 1 keeps the zero byte: built from a C string, the view would end
      // before it and be empty, which means "none".
      engine->Settings.TerminalChar = std::string_view(&byte, 1);
    }
    engine->Settings.ReadTimeoutMs = c.timeout;
    engine->StartConnection();
    EXPECT_EQ(Form1->Label2->Caption(), c.action) << c.what;
    engine->StopConnection();
  }
}

TEST_F(ConnectionTest, StopRightAfterStartShowsTheStoppedStatus) {
  engine->StartConnection();
  engine->Settings.PortName = "COM5";  // changed settings do not change the saved caption
  engine->StopConnection();
  EXPECT_EQ(Form1->Caption(), "vovaredu");
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  EXPECT_EQ(Form1->Label2->Caption(), "");
  EXPECT_FALSE(Form1->Label5->Enabled());
  EXPECT_TRUE(Form1->Button1->Enabled());
  EXPECT_FALSE(Form1->Button3->Enabled());
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen());
}

// Each pane gets a line beforehand, so a count of 0 can only come from Start emptying it.
TEST_F(ConnectionTest, StartClearsBothPanes) {
  Form1->Memo1->Lines().Add("old");
  Form1->Memo2->Lines().Add("old");
  engine->StartConnection();
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 0);
  EXPECT_EQ(Form1->Memo2->Lines().Count(), 0);
}

TEST_F(ConnectionTest, PortThatCannotBeOpenedIsToldAfterTheStartedStatus) {
  const struct {
    const char* what;
    const char* port;
    const char* action;
  } cases[] = {
      {"absent device", "COM2", "open error 2"},
      {"empty name", "", "open error 3"},
  };
  engine->UserOptions.Reconnect = false;  // the designed report; with it on, the port is waited for
  for (const auto& c : cases) {
    // 77 is a marker that neither row's open error equals. Had Start stored its code in LastError,
    // the check below would find 2 or 3 instead.
    engine->ConnectionState.LastError = 77;
    engine->Settings.PortName = c.port;
    engine->StartConnection();
    // The port name goes into the text as it is, so the empty name leaves two blanks: "Started :
    // baud=115200 ...".
    EXPECT_EQ(Form1->Label1->Caption(),
              std::string("Started : ") + c.port + " " + engine->Settings.SettingsLine.str())
        << c.what;
    EXPECT_EQ(Form1->Label2->Caption(), c.action) << c.what;
    EXPECT_FALSE(engine->ConnectionState.PortOpen) << c.what;
    EXPECT_EQ(engine->ConnectionState.LastError, 77) << "LastError keeps its value: " << c.what;
    // Running stays true although no port is open, so Stop is still needed to return to the
    // stopped state before the next row.
    EXPECT_TRUE(engine->ConnectionState.Running);
    engine->StopConnection();
    EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  }
}

TEST_F(ConnectionTest, DeviceHeldByAnotherProgramGives5) {
  // Opened with share mode 0 before Start, so the engine's own open meets a device in use and
  // reports access denied, 5. The handle must stay open until the status has been checked.
  HANDLE other = CreateFileA("COM1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  engine->StartConnection();
  EXPECT_EQ(Form1->Label2->Caption(), "open error 5");
  engine->StopConnection();
  CloseHandle(other);
}

// An ordinary file has no line settings to change, yet Start goes on: the file becomes the stream,
// LastError stays 0 and the action line is the usual one, not an error.
TEST_F(ConnectionTest, OrdinaryFileRefusesConfigurationButOpensAsTheStream) {
  WriteFileBytes("plain.dev", "");
  engine->Settings.PortName = "plain.dev";
  engine->StartConnection();
  EXPECT_TRUE(engine->ConnectionState.PortOpen);
  EXPECT_EQ(engine->ConnectionState.LastError, 0);
  EXPECT_EQ(Form1->Label2->Caption(), "Read Timeout= 300 ms; TerminalChar= NONE");
  engine->StopConnection();
}

TEST_F(ConnectionTest, ModeStringIsCutTo255Bytes) {
  // "COM1: " + "baud=9600" + 240 blanks is exactly 255 bytes; the last pair falls off.
  engine->Settings.SettingsLine = "baud=9600" + std::string(240, ' ') + "baud=4800";
  engine->StartConnection();
  engine->StopConnection();
  // 4800 here would mean that the second pair had got past the cut and reached the device.
  EXPECT_EQ(DeviceBaud(), 9600u);
}

// Two halves: first the folder exists and holds an old capture, then there is no folder at all and
// Start has to make it.
TEST_F(ConnectionTest, CaptureOnCreatesTheFolderAndDeletesTheOldFile) {
  engine->Settings.WriteAllReceived = true;
  mkdir("IO", 0777);
  WriteFileBytes("IO/RECEIVED.DAT", "old capture");
  engine->StartConnection();
  EXPECT_FALSE(PathExists("IO/RECEIVED.DAT"));
  engine->StopConnection();
  // rmdir takes only an empty folder, so this step relies on the first Start having deleted the
  // old file and on no bytes having arrived since.
  rmdir("IO");
  engine->StartConnection();
  EXPECT_TRUE(testing_support::PathExists("IO"));
  EXPECT_TRUE(engine->ConnectionState.PortOpen);
  engine->StopConnection();
}

// With capture off, Start must neither make a missing folder nor delete a file an earlier run
// left. The second half reads the file while still connected, after Start has had its chance to
// delete it.
TEST_F(ConnectionTest, CaptureOffTouchesNoFolderAndNoOldCapture) {
  engine->Settings.WriteAllReceived = false;
  engine->StartConnection();
  EXPECT_FALSE(PathExists("IO"));
  engine->StopConnection();
  mkdir("IO", 0777);
  WriteFileBytes("IO/RECEIVED.DAT", "earlier capture");
  engine->StartConnection();
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "earlier capture");
  engine->StopConnection();
}

TEST_F(ConnectionTest, EmptyOutputDirectoryMeansTheWorkingDirectory) {
  engine->Settings.WriteAllReceived = true;
  engine->Settings.OutputDirectory = "";
  WriteFileBytes("RECEIVED.DAT", "old");
  engine->StartConnection();
  // No separator is put before the name when the folder is empty; a leading backslash would name
  // the root instead of the working directory.
  EXPECT_EQ(engine->ConnectionState.LogPath, "RECEIVED.DAT");
  EXPECT_FALSE(PathExists("RECEIVED.DAT"));
  engine->StopConnection();
}

TEST_F(ConnectionTest, CaptureFolderThatCannotBeMadeIsToldAndStopFreesTheDevice) {
  engine->Settings.WriteAllReceived = true;
  const struct {
    const char* what;
    const char* folder;
    const char* action;
  } cases[] = {
      {"parent missing", "missing/IO", "disk error 3"},
      {"an ordinary file of that name", "afile", "disk error 183"},
  };
  // Made before the loop, so that in the second row the name is already taken by a file and making
  // the folder fails with 183 (already exists). In the first row the parent is absent, which gives
  // 3 (path not found).
  WriteFileBytes("afile", "x");
  for (const auto& c : cases) {
    engine->Settings.OutputDirectory = c.folder;
    engine->StartConnection();
    EXPECT_EQ(Form1->Label2->Caption(), c.action) << c.what;
    // PortOpen and PortStream are separate facts: a capture that cannot be set up leaves PortOpen
    // false while the stream is open and receiving. Code that asks whether the device is held must
    // look at the stream.
    EXPECT_FALSE(engine->ConnectionState.PortOpen) << c.what;
    EXPECT_TRUE(engine->ConnectionState.PortStream.IsOpen()) << "receiving still works: " << c.what;
    engine->StopConnection();
    EXPECT_FALSE(engine->ConnectionState.PortStream.IsOpen()) << c.what;
    // This open asks for the device alone, so it succeeds only if Stop released it in spite of
    // PortOpen being false. Closing it again lets the next row start.
    HANDLE again = CreateFileA("COM1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the device is free after Stop: " << c.what;
    CloseHandle(again);
  }
}

// Running is set by hand and no connection is started, so the only thing that differs between the
// two calls is the flag.
TEST_F(ConnectionTest, UpdateCommandStatesEmptiesThePendingPacketOnlyWhileRunning) {
  engine->ConnectionState.PendingPacket = "abc";
  engine->ConnectionState.Running = false;
  engine->UpdateCommandStates();
  EXPECT_EQ(engine->ConnectionState.PendingPacket, "abc");
  engine->ConnectionState.Running = true;
  engine->UpdateCommandStates();
  EXPECT_EQ(engine->ConnectionState.PendingPacket, "");
  // Put back because no connection stands behind the flag when the fixture is torn down.
  engine->ConnectionState.Running = false;
}

TEST_F(ConnectionTest, ActionLineReportsTouchOnlyTheActionLine) {
  engine->StartConnection();
  // The values are picked to show formatting mistakes. -7 must keep its sign, 4294967295 would
  // print as -1 if taken as signed 32 bits, and 5000000000 cut to 32 bits would read 705032704.
  // The send, receive and disk errors all print this one LastError.
  engine->ConnectionState.LastError = -7;
  engine->ConnectionState.TotalReceived = 4294967295u;
  engine->ConnectionState.SendDone = 1048576;
  engine->ConnectionState.SendTotal = 5000000000u;  // a file above 4 GiB counts whole
  engine->ConnectionState.SettingsError = 87;
  engine->ConnectionState.SendTextError = "hex error at 4: a byte needs two hex digits";
  engine->ConnectionState.LineAction = "DTR";
  engine->ConnectionState.LineError = 50;
  const struct {
    std::uint32_t kind;
    // The disk error row must stay last: the check after the loop expects its text to be still on
    // the action line. The cancelled send prints 995 and not LastError, which is -7 throughout.
    const char* action;
  } cases[] = {{skLineSent, "Line sent"},
               {skSendError, "send error -7"},
               {skReceiveError, "recv error -7"},
               {skByteCount, "recv bytes 4294967295"},
               {skSending, "sending 1048576 of 5000000000 bytes"},
               {skSendWaiting, "sending 1048576 of 5000000000 bytes, waiting for the device"},
               {skSettingsError, "settings error 87"},
               {skSendCancelled, "send error 995, 1048576 of 5000000000 bytes sent"},
               {skSendBusy, "a file is being sent"},
               {skConnecting, "connecting to COM1"},
               {skSendTextError, "hex error at 4: a byte needs two hex digits"},
               {skLineError, "DTR error 50: the device cannot do that"},
               {skDiskError, "disk error -7"}};
  for (const auto& c : cases) {
    engine->ReportStatus(c.kind);
    EXPECT_EQ(Form1->Label2->Caption(), c.action);
    EXPECT_EQ(Form1->Caption(), "COM1");
    EXPECT_TRUE(Form1->Label5->Enabled());
    EXPECT_EQ(Form1->Label1->Caption(), "Started : COM1 baud=115200 parity=N data=8 stop=1");
  }
  // A kind the engine has no text for must leave the line as it was, neither clearing it nor
  // showing something made up.
  engine->ReportStatus(skBreakSent + 1);
  EXPECT_EQ(Form1->Label2->Caption(), "disk error -7") << "an unknown kind changes nothing";
  engine->StopConnection();
}

// The open goes to the terminal's own path and not through CreateFileA, so the hold has to be one
// the system enforces. EBUSY is what it answers while the terminal is in exclusive mode, and 0
// after Stop shows that the mode was lifted.
TEST_F(ConnectionTest, AnotherProgramCannotOpenThePortUntilStop) {
  engine->StartConnection();
  ASSERT_TRUE(engine->ConnectionState.PortOpen);
  EXPECT_EQ(PlainOpenByOtherProgram(pty.slavePath()), EBUSY);
  engine->StopConnection();
  EXPECT_EQ(PlainOpenByOtherProgram(pty.slavePath()), 0);
}

TEST_F(ConnectionTest, FifoNamedAsTheCaptureFileSurvivesStart) {
  engine->Settings.WriteAllReceived = true;
  mkdir("IO", 0777);
  ASSERT_EQ(mkfifo("IO/RECEIVED.DAT", 0666), 0);
  engine->StartConnection();
  struct stat info {};
  // lstat looks at the entry without opening it; opening a FIFO could wait for a partner. No bytes
  // are sent in this test, so nothing is appended to the FIFO either.
  EXPECT_EQ(lstat("IO/RECEIVED.DAT", &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "only an ordinary file is deleted";
  engine->StopConnection();
}

// COM1 on a pseudo-terminal left in the kernel's default mode, as a plugged-in adapter is.
class FreshTtyConnectionTest : public ConnectionTest {
 protected:
  // The base SetUp runs first because it prepares the window; the terminal's mode is changed after
  // it, so that each test's Start meets the kernel's default mode.
  void SetUp() override {
    ConnectionTest::SetUp();
    pty.SetSlaveMode(testing_support::SlaveMode::KernelDefault);
  }
};

TEST_F(FreshTtyConnectionTest, SettingsLineThatIsNotTakenIsToldAfterTheStartedStatus) {
  const std::string started = "Read Timeout= 300 ms; TerminalChar= NONE";
  const struct {
    const char* what;
    const char* line;
    std::string action;
  } rows[] = {
      {"the default settings line", "baud=115200 parity=N data=8 stop=1", started},
      {"a line the parser refuses", "baud=fast parity=Q", "settings error 87"},
      {"a rate no device takes", "baud=0", "settings error 87"},
      {"parity the device cannot do", "baud=9600 parity=E data=7", "settings error 87"},
      {"old form hardware handshake: RTS/CTS", "9600,n,8,1,p", started},
      {"fields Linux has no means for", "baud=9600 dtr=hs odsr=on idsr=on rts=tg", started},
  };
  for (const auto& row : rows) {
    // Reset for each row, since the Start before it may have configured the terminal, and a
    // refused line would then run on the settings of an earlier row.
    pty.SetSlaveMode(testing_support::SlaveMode::KernelDefault);
    engine->Settings.SettingsLine = row.line;
    engine->StartConnection();
    EXPECT_EQ(Form1->Label1->Caption(), std::string("Started : COM1 ") + row.line) << row.what;
    EXPECT_EQ(Form1->Label2->Caption(), row.action) << row.what;
    EXPECT_TRUE(engine->ConnectionState.PortOpen) << "the port runs all the same: " << row.what;
    engine->StopConnection();
  }
}

// In its default mode a terminal edits what passes: it turns CR into LF, acts on control
// characters, echoes input and holds back an unfinished line. Start must switch all this off even
// when the settings line is refused, as two of the four lines here are.
TEST_F(FreshTtyConnectionTest, EveryByteIsCapturedUnchangedAndOnlyWhatIsSentLeaves) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  // After the 256 values come the bytes a terminal would act on, among them interrupt, end of
  // file, stop and start, and erase. The tail without a line end would never be delivered by
  // line-wise reading. Together they make 275 bytes.
  bytes += "\r\n\x03\x04\x13\x11\x1a\x7f\rCR\nLF\x13tail";  // no line end at the end
  engine->Settings.WriteAllReceived = true;
  // This byte is what SendLine adds after the text, so "sent" leaves as five bytes. Output
  // translation would make it "sent\r\n".
  const char newline = 10;
  engine->Settings.TerminalChar = std::string_view(&newline, 1);
  for (const char* line : {"baud=115200 parity=N data=8 stop=1", "baud=fast parity=Q",
                           "baud=9600 parity=E data=7", "9600,n,8,1,p"}) {
    pty.SetSlaveMode(testing_support::SlaveMode::KernelDefault);
    engine->Settings.SettingsLine = line;
    engine->StartConnection();
    Form1->Timer1->SetEnabled(false);  // the test runs the tick itself
    pty.SendAndSettle(bytes);
    Tick();
    // Each Start deletes the previous capture and counts from zero again; otherwise the second
    // line would find the bytes twice and a total of 550.
    EXPECT_TRUE(ReadFileBytes("IO/RECEIVED.DAT") == bytes) << line << ": bytes lost or changed";
    EXPECT_EQ(engine->ConnectionState.TotalReceived, bytes.size()) << line;
    Form1->Edit1->SetText("sent");
    engine->SendLine();
    // An echo of the received bytes would arrive before the line.
    EXPECT_EQ(pty.Receive(5, 2000), "sent\n") << line << ": LF leaves alone, nothing echoed";
    EXPECT_EQ(pty.ReceiveWaiting(), "") << line;
    engine->StopConnection();
  }
}

}  // namespace
