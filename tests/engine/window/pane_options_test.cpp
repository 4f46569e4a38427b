// The view options, the pane actions and the history of sent lines, on the main window with a
// pseudo-terminal, an injected tick source and an injected wall clock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <sstream>
#include <string>
#include <vector>

#include "engine/panes.h"
#include "engine/program_flags.h"
#include "engine/sent_history.h"
#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/forms/menu.h"
#include "platform/forms/options_file.h"
#include "platform/forms/test_seams.h"
#include "platform/win32/posix_seams.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::CapturingWindowTest;
using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using Lines = std::vector<std::string>;

class PaneOptionsTest : public CapturingWindowTest {
 protected:
  void PressInEdit(Qt::Key key) { QTest::keyClick(Form1->Edit1->Widget(), key); }
};

TEST_F(PaneOptionsTest, TimeStampsGiveEachPacketTheTimeOfItsFirstByteAndTheSilenceBefore) {
  engine->UserOptions.TimeStamps = true;
  tick = 1000;
  Start();  // the silence of the first packet counts from here
  tick = 1020;
  Receive("OK\r\n");
  tick = 1500;
  wallClock.wSecond = 32;
  wallClock.wMilliseconds = 0;
  Receive("AB");
  EXPECT_EQ(Received(), (Lines{"12:04:31.207 +20 ms OK", "", "12:04:32.000 +480 ms AB"}));

  wallClock.wMilliseconds = 5;
  Send("AT");
  EXPECT_EQ(Sent(), (Lines{"12:04:32.005 AT"})) << "a sent line has the time it was sent";
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "OK\r\nAB") << "the capture has no time stamps";
}

TEST_F(PaneOptionsTest, TheTimeIsTakenAtThePacketsFirstByteNotWhenItIsShown) {
  // Packets cut by age inside one tick: each is shown only when the byte after its first is read.
  // The wall clock tells the tick value it was read at, so the stamp shows which byte that was.
  win32posix::SetLocalTimeSource([this] {
    SYSTEMTIME now = wallClock;
    now.wMilliseconds = static_cast<WORD>(tick % 1000);
    return now;
  });
  engine->UserOptions.TimeStamps = true;
  engine->Settings.ReadTimeoutMs = 0;
  // An ordinary file as the port is read a byte per read.
  testing_support::WriteFileBytes("bytes.bin", "abcde");
  engine->Settings.PortName = "bytes.bin";
  tick = 100;
  Start();
  tick = 200;
  tickStep = 1;  // every byte is read one tick later than the one before
  Tick();
  // a at 200, b at 201 ends "ab"; c at 202, d at 203 ends "cd"; e at 204 ends at the empty read.
  // The clock is read right after the first byte's tick (the source has moved on by one).
  EXPECT_EQ(Received(),
            (Lines{"12:04:31.201 +100 ms ab", "12:04:31.203 +1 ms cd", "12:04:31.205 +1 ms e"}));
}

TEST_F(PaneOptionsTest, HexViewShowsByteValuesAndCountsTheLinesItAdds) {
  engine->UserOptions.HexView = true;
  Start();
  Receive("OK\r\n");
  Receive(std::string("\0\xFF", 2));
  EXPECT_EQ(Received(), (Lines{"4F 4B 0D 0A  OK..", "00 FF  .."}));
  engine->UserOptions.TimeStamps = true;
  Receive("0123456789ABCDEFG");
  EXPECT_EQ(Received()[2],
            "12:04:31.207 +0 ms 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46  "
            "0123456789ABCDEF");
  EXPECT_EQ(Received()[3], "47  G");
  // A sent line shows as the bytes that went out, its line ending among them.
  engine->Settings.TerminalChar = "\r";
  Send("AB");
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_TRUE(Sent()[0].ends_with(" 41 42 0D  AB.")) << Sent()[0];

  // A pane of 1000 lines takes a 40-byte packet as three lines, and the next append trims.
  Form1->Memo1->Lines().Clear();
  for (int i = 0; i < 1000; ++i) Form1->Memo1->Lines().Add(std::to_string(i));
  engine->UserOptions.TimeStamps = false;
  engine->AppendToPane(std::string(40, 'x'), Pane::Received);
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 1003);
  engine->AppendToPane("y", Pane::Received);
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 1003 - 250 + 1);
  EXPECT_EQ(Form1->Memo1->Lines()[0], "250");
}

TEST_F(PaneOptionsTest, EveryPacketModeShowsAllPacketsAndStillBoundsThePane) {
  engine->UserOptions.AllPackets = true;
  Start();
  engine->ConnectionState.TotalReceived = 50000;
  Receive("late");
  Send("typed");
  EXPECT_EQ(Received(), (Lines{"late"}));
  EXPECT_EQ(Sent(), (Lines{"typed"})) << "sent lines are shown too";
  EXPECT_FALSE(engine->ConnectionState.CountMode) << "no count line was written";
  EXPECT_EQ(Form1->Memo1->Hint(), "");

  // The pane keeps the newest lines up to the scrollback (here 1000), however they come.
  engine->UserOptions.Scrollback = 1000;
  Form1->Memo1->Lines().Clear();
  for (int i = 0; i < 1000; ++i) Form1->Memo1->Lines().Add(std::to_string(i));
  engine->AppendToPane("next", Pane::Received);
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 1000) << "the oldest line made room";
  EXPECT_EQ(Form1->Memo1->Lines()[0], "1");
  EXPECT_EQ(Form1->Memo1->Lines()[999], "next");

  // A packet of 3000 lines (and the empty one after its last break): only its newest 1000.
  std::string burst;
  for (int i = 0; i < 3000; ++i) burst += "b" + std::to_string(i) + "\n";
  engine->AppendToPane(burst, Pane::Received);
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 1000);
  EXPECT_EQ(Form1->Memo1->Lines()[0], "b2001");
  engine->AppendToPane("z", Pane::Received);
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 1000);
  EXPECT_EQ(Form1->Memo1->Lines()[0], "b2002");
}

TEST_F(PaneOptionsTest, TurningToCountLinesIsExplainedOnThePane) {
  Start();
  EXPECT_EQ(Form1->Memo1->Hint(), "");
  engine->ConnectionState.TotalReceived = 3999;
  Receive("x");
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(Form1->Memo1->Hint(), kCountLinesHint);
  EXPECT_NE(Form1->Memo1->Hint().find("Show every packet"), std::string::npos);
  Send("typed");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Form1->Memo2->Hint(), kSentCountLinesHint)
      << "the sent pane says why it counts the bytes received";
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Show every packet"));
  Receive("y");
  EXPECT_EQ(Received(), (Lines{"y"}));
  EXPECT_EQ(Form1->Memo1->Hint(), "");
}

TEST_F(PaneOptionsTest, NoViewOptionChangesTheCaptureFile) {
  const std::string bytes("A\0B\r\n\xFF\x1B[0m", 10);
  const struct {
    const char* what;
    bool timeStamps, hex, allPackets;
  } rows[] = {
      {"all off", false, false, false}, {"time stamps", true, false, false},
      {"hex", false, true, false},      {"every packet", false, false, true},
      {"all on", true, true, true},
  };
  for (const auto& row : rows) {
    engine->UserOptions.TimeStamps = row.timeStamps;
    engine->UserOptions.HexView = row.hex;
    engine->UserOptions.AllPackets = row.allPackets;
    Start();
    Receive(bytes);
    engine->ConnectionState.TotalReceived = 20000;  // past the text stage
    Receive(bytes);
    EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), bytes + bytes) << row.what;
    engine->StopConnection();
  }
}

TEST_F(PaneOptionsTest, UpAndDownWalkTheSentLinesAndTheHistoryOutlivesTheWindow) {
  WriteFileBytes("fw.bin", "firmware");
  Start();
  for (const char* typed : {"one", "two", "two", "", "*fw.bin"}) Send(typed);
  EXPECT_EQ(engine->SentHistory, (Lines{"one", "two", "*fw.bin"}))
      << "no repeats in a row, no empty line, the file line kept";

  Form1->Edit1->SetText("draft");
  const struct {
    Qt::Key key;
    const char* shows;
  } steps[] = {
      {Qt::Key_Up, "*fw.bin"}, {Qt::Key_Up, "two"},     {Qt::Key_Up, "one"},
      {Qt::Key_Up, "one"},     {Qt::Key_Down, "two"},   {Qt::Key_Down, "*fw.bin"},
      {Qt::Key_Down, "draft"}, {Qt::Key_Down, "draft"}, {Qt::Key_Up, "*fw.bin"},
  };
  for (const auto& step : steps) {
    PressInEdit(step.key);
    EXPECT_EQ(Form1->Edit1->Text(), step.shows);
  }
  Send("two");  // a walked-to line sent again starts the walk over
  PressInEdit(Qt::Key_Up);
  EXPECT_EQ(Form1->Edit1->Text(), "two");

  // Kept in the options file: a new window (a new run) walks the same lines.
  engine->StopConnection();
  window.reset();  // its engine goes with it
  testing_support::ResetEngineState();
  CreateMainWindow();
  EXPECT_EQ(engine->SentHistory, (Lines{"one", "two", "*fw.bin", "two"}));
  EXPECT_TRUE(PathExists(folder / "config/vovaredu/options.conf"));
  PressInEdit(Qt::Key_Up);
  EXPECT_EQ(Form1->Edit1->Text(), "two");
}

TEST_F(PaneOptionsTest, TheHistoryKeepsTheNewestHundredLines) {
  Lines lines;
  for (int i = 0; i < 130; ++i) lines.push_back("line " + std::to_string(i));
  ASSERT_TRUE(forms::TOptionsFile("vovaredu", "options.conf")
                  .Write({.lists = {{"History", lines}}}));  // a file from elsewhere, too long
  engine->LoadUserOptions();
  ASSERT_EQ(engine->SentHistory.size(), kHistoryLength);
  EXPECT_EQ(engine->SentHistory.front(), "line 30");
  engine->RememberSentLine("newest");
  ASSERT_EQ(engine->SentHistory.size(), kHistoryLength);
  EXPECT_EQ(engine->SentHistory.front(), "line 31");
  EXPECT_EQ(engine->SentHistory.back(), "newest");
  EXPECT_EQ(forms::TOptionsFile("vovaredu", "options.conf").ReadList("History"),
            engine->SentHistory);
}

TEST_F(PaneOptionsTest, ViewOptionsAreRememberedAndFlagsHoldForOneRunOnly) {
  // The program entry hands the view flags of its command line to the window.
  std::ostringstream out, err;
  const ProgramRun run = ReadProgramFlags({"--hex", "COM1", "--timestamps"}, "1", out, err);
  overrides.OptionsOn = run.optionsOn;
  window.reset();
  CreateMainWindow();
  EXPECT_TRUE(engine->UserOptions.HexView);
  EXPECT_TRUE(engine->UserOptions.TimeStamps);
  EXPECT_FALSE(engine->UserOptions.AllPackets);

  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo2, "Show every packet"));
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Time stamps"));  // the user turns it off
  EXPECT_TRUE(engine->UserOptions.HexView) << "still on for this run";
  EXPECT_FALSE(engine->UserOptions.TimeStamps);
  const std::vector<forms::TMenuItemState> items = forms::MenuItems(*Form1->Memo1);
  for (const forms::TMenuItemState& item : items) {
    if (item.Caption == "Hex view" || item.Caption == "Show every packet") {
      EXPECT_TRUE(item.Checked) << item.Caption;
    }
  }

  window.reset();
  testing_support::ResetEngineState();
  overrides = {};  // the next run has no flags
  CreateMainWindow();
  EXPECT_FALSE(engine->UserOptions.HexView) << "a flag is never stored";
  EXPECT_FALSE(engine->UserOptions.TimeStamps);
  EXPECT_TRUE(engine->UserOptions.AllPackets) << "a menu choice is";
}

TEST_F(PaneOptionsTest, ClearCopyFindAndSaveWorkOnWhatThePaneShows) {
  Start();
  Receive("alpha\r\nbeta\r\n");
  Receive(std::string("gam\0ma", 6));
  forms::TMemo* pane = Form1->Memo1;

  std::vector<forms::InputQueryShown> asked;
  std::optional<std::string> answer = "BETA";
  forms::SetInputQueryHookForTesting([&](const forms::InputQueryShown& shown) {
    asked.push_back(shown);
    return answer;
  });
  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Find..."));
  EXPECT_EQ(pane->SelectedText(), "beta");
  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Find next"));
  EXPECT_EQ(pane->SelectedText(), "beta") << "round the end to the only place";
  EXPECT_EQ(asked.size(), 1u) << "find next asks nothing";
  answer = "delta";
  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Find..."));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot find \"delta\".");
  EXPECT_EQ(asked[1].value, "BETA") << "the box starts with the text asked for last";
  forms::SetInputQueryHookForTesting({});

  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Select all"));
  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Copy"));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "alpha\nbeta\n\ngam\u2039NUL\u203Ama");

  std::optional<std::string> saveAs = folder / "pane.txt";
  forms::SetSaveDialogHookForTesting([&](const forms::TSaveDialog&) { return saveAs; });
  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Save as..."));
  EXPECT_EQ(ReadFileBytes("pane.txt"), "alpha\nbeta\n\ngam\u2039NUL\u203Ama\n");
  saveAs = folder / "missing/pane.txt";
  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Save as..."));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "The pane's text cannot be saved as \"" + folder.path() +
                               "/missing/pane.txt\": error 3: the folder does not exist, or a "
                               "file stands in its path.")
      << "a file that cannot be written is told, with why";
  EXPECT_TRUE(boxes[1].stopIcon);
  saveAs.reset();
  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Save as..."));  // cancelled: nothing happens
  EXPECT_EQ(boxes.size(), 2u);
  forms::SetSaveDialogHookForTesting({});

  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Clear"));
  EXPECT_TRUE(Received().empty());
  EXPECT_FALSE(forms::MenuItems(*pane)[0].Enabled) << "nothing selected: Copy is disabled";
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), std::string("alpha\r\nbeta\r\ngam\0ma", 19));
}

TEST_F(PaneOptionsTest, TheActionLineTipSaysWhatItsCodeMeans) {
  engine->Settings.PortName = "COM7";  // no such port here
  engine->UserOptions.Reconnect = false;
  Start();
  EXPECT_EQ(Form1->Label2->Caption(), "open error 2");
  EXPECT_EQ(Form1->Label2->Hint(), "2: the port does not exist");
  engine->StopConnection();
  EXPECT_EQ(Form1->Label2->Hint(), "");

  engine->Settings.PortName = "COM1";
  Start();
  pty.SendAndSettle("abc");
  pty.HangUp();
  Tick();
  Tick();
  EXPECT_EQ(Form1->Label2->Caption(), "recv error 1167");
  EXPECT_EQ(Form1->Label2->Hint(), "1167: the device was unplugged");
}

TEST_F(PaneOptionsTest, CtrlQClosesTheWindowAsTheCloseBoxDoes) {
  Start();
  bool listed = false;
  for (const forms::TMenuItemState& item : forms::MenuItems(*Form1)) {
    listed = listed || (item.Caption == "Close" && item.ShortCut == "Ctrl+Q");
  }
  EXPECT_TRUE(listed);
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Close"));
  EXPECT_FALSE(engine->ConnectionState.Running) << "closing stops the connection first";
  EXPECT_EQ(Form1->Label1->Caption(), "Stopped");
}

}  // namespace
