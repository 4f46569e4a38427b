// Connection control on a pseudo-terminal: Start, Stop, the status texts and command states.

#include "engine/connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "engine/settings.h"
#include "engine/status.h"
#include "engine/transmit.h"
#include "engine/user_options.h"
#include "platform/win32/win32.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::MainWindowTest;
using testing_support::PathExists;
using testing_support::PlainOpenByOtherProgram;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// The window is created before the test body runs, so a test changes Settings first and then calls
// StartConnection, which takes them up.
class ConnectionTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    CreateMainWindow();
  }
  // The device's baud rate as a fresh handle reads it (after Stop released the device).
  DWORD DeviceBaud() {
    HANDLE device = CreateFileA("COM1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_NE(device, INVALID_HANDLE_VALUE);
    // Zeroed, so that if the state cannot be read the rate comes back as 0, which matches no rate
    // expected here.
    DCB dcb{};
    GetCommState(device, &dcb);
    CloseHandle(device);
    return dcb.BaudRate;
  }
};

TEST_F(ConnectionTest, StartWithDefaultsShowsTheStartedStatus) {
  StartConnection();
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
  EXPECT_TRUE(ConnectionState.PortOpen);
  EXPECT_EQ(ConnectionState.LogPath, "IO\\RECEIVED.DAT");
  // Must precede DeviceBaud, which opens the port itself; the device keeps its rate after the
  // connection lets go of it.
  StopConnection();
  EXPECT_EQ(DeviceBaud(), 115200u) << "the device was configured from the mode string";
}

TEST_F(ConnectionTest, ActionLineOfTheStartedStatus) {
  const struct {
    const char* what;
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
      // Having no terminal character is told by the length alone, which is why byte 0 can count as
      // a real one.
      Settings.TerminalChar.length = 0;
    } else {
      // Where char is signed, 255 becomes -1 here, yet the status must still show ASCII 255.
      const char byte = static_cast<char>(c.terminalChar);
      // The length is given explicitly, since byte 0 taken as a C string would be empty and read
      // as NONE.
      Settings.TerminalChar = std::string_view(&byte, 1);
    }
    Settings.ReadTimeoutMs = c.timeout;
    StartConnection();
    EXPECT_EQ(Form1->Label2->Caption(), c.action) << c.what;
    StopConnection();
  }
}

// Start replaces the window caption with the port name, and Stop has to bring back the one from
// before.
TEST_F(ConnectionTest, StopRightAfterStartShowsTheStoppedStatus) {
  StartConnection();
  Settings.PortName = "COM5";  // changed settings do not change the saved caption
  StopConnection();
  EXPECT_EQ(Form1->Caption(), "vovaredu");
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  EXPECT_EQ(Form1->Label2->Caption(), "");
  EXPECT_FALSE(Form1->Label5->Enabled());
  EXPECT_TRUE(Form1->Button1->Enabled());
  EXPECT_FALSE(Form1->Button3->Enabled());
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_FALSE(ConnectionState.PortStream.IsOpen());
}

TEST_F(ConnectionTest, StartClearsBothPanes) {
  Form1->Memo1->Lines().Add("old");
  Form1->Memo2->Lines().Add("old");
  StartConnection();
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
  UserOptions.Reconnect = false;  // the designed report; with it on, the port is waited for
  for (const auto& c : cases) {
    // A marker different from both expected codes, 2 and 3, so a failed open that stored its code
    // in LastError would be noticed.
    ConnectionState.LastError = 77;
    Settings.PortName = c.port;
    StartConnection();
    EXPECT_EQ(Form1->Label1->Caption(),
              std::string("Started : ") + c.port + " " + Settings.SettingsLine.str())
        << c.what;
    EXPECT_EQ(Form1->Label2->Caption(), c.action) << c.what;
    EXPECT_FALSE(ConnectionState.PortOpen) << c.what;
    EXPECT_EQ(ConnectionState.LastError, 77) << "LastError keeps its value: " << c.what;
    // A failed open still counts as running, so Stop remains the way back to the stopped state,
    // even with no port open.
    EXPECT_TRUE(ConnectionState.Running);
    StopConnection();
    EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
  }
}

TEST_F(ConnectionTest, DeviceHeldByAnotherProgramGives5) {
  HANDLE other = CreateFileA("COM1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Without this handle the port would open normally, and the check for error 5 (access denied)
  // would fail for a misleading reason.
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  StartConnection();
  EXPECT_EQ(Form1->Label2->Caption(), "open error 5");
  StopConnection();
  CloseHandle(other);
}

// A file has no serial settings to take, yet this shows neither as an error in the status nor in
// LastError, unlike a terminal that refuses its settings line.
TEST_F(ConnectionTest, OrdinaryFileRefusesConfigurationButOpensAsTheStream) {
  WriteFileBytes("plain.dev", "");
  Settings.PortName = "plain.dev";
  StartConnection();
  EXPECT_TRUE(ConnectionState.PortOpen);
  EXPECT_EQ(ConnectionState.LastError, 0);
  EXPECT_EQ(Form1->Label2->Caption(), "Read Timeout= 300 ms; TerminalChar= NONE");
  StopConnection();
}

TEST_F(ConnectionTest, ModeStringIsCutTo255Bytes) {
  // "COM1: " + "baud=9600" + 240 blanks is exactly 255 bytes; the last pair falls off.
  Settings.SettingsLine = "baud=9600" + std::string(240, ' ') + "baud=4800";
  StartConnection();
  StopConnection();
  // 9600 shows that the first pair survives the cut whole and that nothing of the second takes
  // effect. The cut counts the "COM1: " prefix, so 249 bytes are left for the settings line.
  EXPECT_EQ(DeviceBaud(), 9600u);
}

TEST_F(ConnectionTest, CaptureOnCreatesTheFolderAndDeletesTheOldFile) {
  Settings.WriteAllReceived = true;
  mkdir("IO", 0777);
  WriteFileBytes("IO/RECEIVED.DAT", "old capture");
  StartConnection();
  // The old capture goes at Start, before any byte has arrived, and no empty file takes its place.
  EXPECT_FALSE(PathExists("IO/RECEIVED.DAT"));
  StopConnection();
  // Works only on an empty folder, so it relies on the first start having left no capture file. If
  // the folder stayed, the check after the second start would prove nothing.
  rmdir("IO");
  StartConnection();
  EXPECT_TRUE(testing_support::PathExists("IO"));
  EXPECT_TRUE(ConnectionState.PortOpen);
  StopConnection();
}

TEST_F(ConnectionTest, CaptureOffTouchesNoFolderAndNoOldCapture) {
  Settings.WriteAllReceived = false;
  StartConnection();
  EXPECT_FALSE(PathExists("IO"));
  StopConnection();
  // Made only after the first check, which needs the folder absent; this second half shows that an
  // existing capture survives a start with capture off.
  mkdir("IO", 0777);
  WriteFileBytes("IO/RECEIVED.DAT", "earlier capture");
  StartConnection();
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "earlier capture");
  StopConnection();
}

TEST_F(ConnectionTest, EmptyOutputDirectoryMeansTheWorkingDirectory) {
  Settings.WriteAllReceived = true;
  Settings.OutputDirectory = "";
  WriteFileBytes("RECEIVED.DAT", "old");
  StartConnection();
  // No separator is put before the name when the folder is empty, whereas the default folder gives
  // IO\RECEIVED.DAT. A leading backslash would point to the root instead.
  EXPECT_EQ(ConnectionState.LogPath, "RECEIVED.DAT");
  EXPECT_FALSE(PathExists("RECEIVED.DAT"));
  StopConnection();
}

// Only the last folder of the path is made, so a missing parent gives 3 (path not found), and a
// file in the way gives 183 (already exists).
TEST_F(ConnectionTest, CaptureFolderThatCannotBeMadeIsToldAndStopFreesTheDevice) {
  Settings.WriteAllReceived = true;
  const struct {
    const char* what;
    const char* folder;
    const char* action;
  } cases[] = {
      {"parent missing", "missing/IO", "disk error 3"},
      {"an ordinary file of that name", "afile", "disk error 183"},
  };
  WriteFileBytes("afile", "x");
  for (const auto& c : cases) {
    Settings.OutputDirectory = c.folder;
    StartConnection();
    EXPECT_EQ(Form1->Label2->Caption(), c.action) << c.what;
    EXPECT_FALSE(ConnectionState.PortOpen) << c.what;
    // PortOpen is false although the stream is open, so Stop must not rely on PortOpen to decide
    // whether there is a device to release.
    EXPECT_TRUE(ConnectionState.PortStream.IsOpen()) << "receiving still works: " << c.what;
    StopConnection();
    EXPECT_FALSE(ConnectionState.PortStream.IsOpen()) << c.what;
    HANDLE again = CreateFileA("COM1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the device is free after Stop: " << c.what;
    CloseHandle(again);
  }
}

// Running is set by hand, without a start, to show that this flag alone decides whether the packet
// is dropped.
TEST_F(ConnectionTest, UpdateCommandStatesEmptiesThePendingPacketOnlyWhileRunning) {
  ConnectionState.PendingPacket = "abc";
  ConnectionState.Running = false;
  UpdateCommandStates();
  EXPECT_EQ(ConnectionState.PendingPacket, "abc");
  ConnectionState.Running = true;
  UpdateCommandStates();
  EXPECT_EQ(ConnectionState.PendingPacket, "");
  // No connection was started, so the flag is put back before the fixture is torn down.
  ConnectionState.Running = false;
}

TEST_F(ConnectionTest, ActionLineReportsTouchOnlyTheActionLine) {
  StartConnection();
  // One value serves the send, receive and disk rows, which all print LastError and differ only in
  // their wording.
  ConnectionState.LastError = -7;
  // The largest 32-bit count, which would be printed as -1 if it were taken as signed.
  ConnectionState.TotalReceived = 4294967295u;
  ConnectionState.SendDone = 1048576;
  ConnectionState.SendTotal = 5000000000u;  // a file above 4 GiB counts whole
  ConnectionState.SettingsError = 87;
  ConnectionState.SendTextError = "hex error at 4: a byte needs two hex digits";
  ConnectionState.LineAction = "DTR";
  ConnectionState.LineError = 50;
  const struct {
    std::uint32_t kind;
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
  // Each kind runs on the same started connection, so the caption, Label1 and Label5 are checked
  // again after every report.
  for (const auto& c : cases) {
    ReportStatus(c.kind);
    EXPECT_EQ(Form1->Label2->Caption(), c.action);
    EXPECT_EQ(Form1->Caption(), "COM1");
    EXPECT_TRUE(Form1->Label5->Enabled());
    EXPECT_EQ(Form1->Label1->Caption(), "Started : COM1 baud=115200 parity=N data=8 stop=1");
  }
  // The number after skBreakSent has no text, so the label keeps that of the last row. The
  // skDiskError row must therefore stay last in the table, or the expected text must change with
  // it.
  ReportStatus(skBreakSent + 1);
  EXPECT_EQ(Form1->Label2->Caption(), "disk error -7") << "an unknown kind changes nothing";
  StopConnection();
}

// A terminal held exclusively refuses a further open with EBUSY; the second check shows that Stop
// gives the hold up again.
TEST_F(ConnectionTest, AnotherProgramCannotOpenThePortUntilStop) {
  StartConnection();
  ASSERT_TRUE(ConnectionState.PortOpen);
  EXPECT_EQ(PlainOpenByOtherProgram(pty.slavePath()), EBUSY);
  StopConnection();
  EXPECT_EQ(PlainOpenByOtherProgram(pty.slavePath()), 0);
}

TEST_F(ConnectionTest, FifoNamedAsTheCaptureFileSurvivesStart) {
  Settings.WriteAllReceived = true;
  mkdir("IO", 0777);
  // An ASSERT, since the check after the start means nothing unless the FIFO was there before it.
  ASSERT_EQ(mkfifo("IO/RECEIVED.DAT", 0666), 0);
  StartConnection();
  struct stat info {};
  // lstat looks at the name itself and does not follow a link, so it reports exactly what stands
  // under the capture name.
  EXPECT_EQ(lstat("IO/RECEIVED.DAT", &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "only an ordinary file is deleted";
  StopConnection();
}

// COM1 on a pseudo-terminal left in the kernel's default mode, as a plugged-in adapter is.
class FreshTtyConnectionTest : public ConnectionTest {
 protected:
  // The mode is set after the base SetUp and before any start. By default the kernel echoes input,
  // hands it over line by line and turns CR into LF, and the connection has to switch all this off
  // itself.
  void SetUp() override {
    ConnectionTest::SetUp();
    pty.SetSlaveMode(testing_support::SlaveMode::KernelDefault);
  }
};

TEST_F(FreshTtyConnectionTest, SettingsLineThatIsNotTakenIsToldAfterTheStartedStatus) {
  // The ordinary action line, expected where the settings are taken and also where fields without
  // a Linux counterpart are passed over.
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
    // A start changes the terminal's mode and the change outlasts Stop, so without this reset a
    // row could pass on the settings of the row before.
    pty.SetSlaveMode(testing_support::SlaveMode::KernelDefault);
    Settings.SettingsLine = row.line;
    StartConnection();
    // Label1 repeats the line as it was given, even when it was refused; only the action line
    // tells of the refusal.
    EXPECT_EQ(Form1->Label1->Caption(), std::string("Started : COM1 ") + row.line) << row.what;
    EXPECT_EQ(Form1->Label2->Caption(), row.action) << row.what;
    EXPECT_TRUE(ConnectionState.PortOpen) << "the port runs all the same: " << row.what;
    StopConnection();
  }
}

// Bytes such as 3, 4, 0x11, 0x13, 0x1A and 0x7F act as interrupt, end of input, flow control,
// suspend and erase in a default terminal, which would swallow them or act on them. The tail has
// no line end, so line-wise input would hold it back.
TEST_F(FreshTtyConnectionTest, EveryByteIsCapturedUnchangedAndOnlyWhatIsSentLeaves) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  bytes += "\r\n\x03\x04\x13\x11\x1a\x7f\rCR\nLF\x13tail";  // no line end at the end
  Settings.WriteAllReceived = true;
  // Sent after the typed line, so "sent" leaves as five bytes. A terminal in its default mode
  // would turn this LF into CR LF.
  const char newline = 10;
  Settings.TerminalChar = std::string_view(&newline, 1);
  // Two of these lines are refused with settings error 87 on such a terminal, and the bytes must
  // pass unchanged even then.
  for (const char* line : {"baud=115200 parity=N data=8 stop=1", "baud=fast parity=Q",
                           "baud=9600 parity=E data=7", "9600,n,8,1,p"}) {
    pty.SetSlaveMode(testing_support::SlaveMode::KernelDefault);
    Settings.SettingsLine = line;
    StartConnection();
    Form1->Timer1->SetEnabled(false);  // the test runs the tick itself
    pty.SendAndSettle(bytes);
    Tick();
    // Holds on every pass because Start deletes the capture of the pass before; otherwise the file
    // would grow by the same bytes each time.
    EXPECT_TRUE(ReadFileBytes("IO/RECEIVED.DAT") == bytes) << line << ": bytes lost or changed";
    // The count equals one pass's bytes each time, so it must begin again from zero with every
    // start.
    EXPECT_EQ(ConnectionState.TotalReceived, bytes.size()) << line;
    Form1->Edit1->SetText("sent");
    SendLine();
    // An echo of the received bytes would arrive before the line.
    EXPECT_EQ(pty.Receive(5, 2000), "sent\n") << line << ": LF leaves alone, nothing echoed";
    // The line is already read at this point, so anything left would be an extra byte sent after
    // it.
    EXPECT_EQ(pty.ReceiveWaiting(), "") << line;
    StopConnection();
  }
}

}  // namespace
