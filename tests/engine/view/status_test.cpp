// The status lines and the commands, as the engine shows them to any view.

#include <gtest/gtest.h>

#include "engine/settings.h"
#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"

namespace {

using testing_support::EngineTest;

// The tests fill the engine's records by hand and call the reports directly; no connection is
// started, so each text depends only on what is set here.
class EngineStatus : public EngineTest {};

TEST_F(EngineStatus, EachReportWritesItsLinesFromTheRecords) {
  engine->Settings.SettingsLine = "baud=9600 parity=E data=7 stop=2";
  engine->Settings.TerminalChar = "\r";
  // The error codes differ from one another, so a report that reads the wrong record shows a wrong
  // number. LastError serves several reports: send, receive, disk, the text log and the wait for a
  // lost port; OpenError serves the failed open and the wait that follows it.
  engine->ConnectionState.LastError = 5;
  engine->ConnectionState.OpenError = 2;
  engine->ConnectionState.SettingsError = 87;
  engine->ConnectionState.TotalReceived = 4096;
  engine->ConnectionState.SendDone = 1024;
  engine->ConnectionState.SendTotal = 4096;
  engine->ConnectionState.SendTextError = "hex error at 4: a byte needs two hex digits";
  engine->ConnectionState.LineAction = "DTR";
  engine->ConnectionState.LineError = 50;
  engine->ConnectionState.BreakHeldMs = 263;
  // The last row is a kind after the last known one: it must leave all the lines as they were and
  // give no tip.
  const struct {
    std::uint32_t kind;
    const char* caption;  // nullptr: unchanged
    const char* state;
    const char* action;
    bool tipTold;  // the action line's tip says what its code means
  } rows[] = {
      {skStopped, "vovaredu", "Stopped", "", false},
      {skStarted, "COM1", "Started : COM1 baud=9600 parity=E data=7 stop=2",
       "Read Timeout= 300 ms; TerminalChar=  ASCII 13", false},
      {skLineSent, nullptr, nullptr, "Line sent", false},
      {skSendError, nullptr, nullptr, "send error 5", true},
      {skReceiveError, nullptr, nullptr, "recv error 5", true},
      {skByteCount, nullptr, nullptr, "recv bytes 4096", false},
      {skDiskError, nullptr, nullptr, "disk error 5", true},
      {skOpenError, nullptr, nullptr, "open error 2", true},
      {skSending, nullptr, nullptr, "sending 1024 of 4096 bytes", false},
      {skSendWaiting, nullptr, nullptr, "sending 1024 of 4096 bytes, waiting for the device",
       false},
      {skSettingsError, nullptr, nullptr, "settings error 87", false},
      {skWaitingForPort, nullptr, nullptr, "recv error 5; waiting for COM1", false},
      {skReconnected, nullptr, nullptr, "Reconnected : COM1", false},
      {skSendCancelled, nullptr, nullptr, "send error 995, 1024 of 4096 bytes sent", false},
      {skSendBusy, nullptr, nullptr, "a file is being sent", false},
      {skConnecting, nullptr, nullptr, "connecting to COM1", false},
      {skTextLogError, nullptr, nullptr, "disk error 5", true},
      {skSendTextError, nullptr, nullptr, "hex error at 4: a byte needs two hex digits", false},
      {skLineError, nullptr, nullptr, "DTR error 50: the device cannot do that", true},
      {skWaitingToOpen, nullptr, nullptr, "open error 2; waiting for COM1", true},
      {skBreakSent, nullptr, nullptr, "break sent, 263 ms", false},
      {skBreakSent + 1, nullptr, nullptr, nullptr, false},
  };
  for (const auto& row : rows) {
    // This report leaves the action line and its tip empty, so a tip found after the row's own
    // report was set by that report.
    engine->ReportStatus(skStopped);  // no tip before the row
    // The marker tells a line that was not touched from one that was written empty, as the stopped
    // report does with the action line.
    view.caption = view.state = view.action = "(before)";
    engine->ReportStatus(row.kind);
    EXPECT_EQ(view.caption, row.caption ? row.caption : "(before)") << row.kind;
    EXPECT_EQ(view.state, row.state ? row.state : "(before)") << row.kind;
    EXPECT_EQ(view.action, row.action ? row.action : "(before)") << row.kind;
    // A tip goes with the codes that have a meaning to explain. The settings error, the lost port
    // and the cancelled send show a code too, but have none.
    EXPECT_EQ(!view.actionTip.empty(), row.tipTold) << row.kind;
  }
}

TEST_F(EngineStatus, TheFileHintIsGreyedWhileStopped) {
  // The reports alone switch the hint; Running is not set here.
  engine->ReportStatus(skStarted);
  EXPECT_TRUE(view.fileHintEnabled);
  engine->ReportStatus(skStopped);
  EXPECT_FALSE(view.fileHintEnabled);
}

TEST_F(EngineStatus, CommandsFollowTheConnectionAndRunningDropsAPendingPacket) {
  // Nothing runs yet, so the connection can be started and its settings changed, but there is
  // nothing to stop or send to.
  engine->UpdateCommandStates();
  EXPECT_TRUE(view.Enabled(Command::Start));
  EXPECT_TRUE(view.Enabled(Command::SettingsDialog));
  EXPECT_FALSE(view.Enabled(Command::Stop));
  EXPECT_FALSE(view.Enabled(Command::Send));

  // A packet left over from before would otherwise be joined to the first bytes of the new
  // connection; updating the commands while running drops it.
  engine->ConnectionState.PendingPacket = "left over";
  engine->ConnectionState.Running = true;
  engine->UpdateCommandStates();
  EXPECT_FALSE(view.Enabled(Command::Start));
  EXPECT_FALSE(view.Enabled(Command::SettingsDialog));
  EXPECT_TRUE(view.Enabled(Command::Stop));
  EXPECT_TRUE(view.Enabled(Command::Send));
  EXPECT_FALSE(engine->ConnectionState.PacketPending());
}

}  // namespace
