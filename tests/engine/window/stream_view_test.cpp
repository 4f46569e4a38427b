// The every-packet view's scrollback, the device's colours, the live text log and the panes'
// font, on the main window with a pseudo-terminal, an injected tick source and wall clock.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/panes.h"
#include "engine/program_flags.h"
#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/forms/menu.h"
#include "platform/forms/options_file.h"
#include "platform/forms/test_seams.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/temp_folder.h"
#include "windows/pane_look.h"

namespace {

using testing_support::CapturingWindowTest;
using testing_support::ReadFileBytes;
using Lines = std::vector<std::string>;

// Drives the main window through its received and sent panes, pane menus and program flags, and
// checks what shows against the capture file, the text log and the options file. Received bytes
// come either through the port and the poll timer or straight from AppendToPane, and the pane is
// then read back line by line. Menu clicks change engine->UserOptions and write the options file,
// and a window opened later reads that file, with a flag taking precedence for one run. Options
// that shape a connection are set before Start, and the tick moves only when a test moves it.
class StreamViewTest : public CapturingWindowTest {
 protected:
  // Applies the flags as the program entry does, and opens the window anew.
  void RunWith(const std::vector<std::string>& flags) {
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags(flags, "1", out, err);
    // The old window goes first, then the engine state is reset. The overrides must be in place
    // before CreateMainWindow, because the tests read the resulting options as soon as it returns.
    window.reset();
    testing_support::ResetEngineState();
    overrides.OptionsOn = run.optionsOn;
    overrides.Scrollback = run.scrollback;
    overrides.TextLog = run.textLog;
    CreateMainWindow();
  }
  // Built anew on each call, so a check does not lean on an object made before the window wrote
  // its options.
  static forms::TOptionsFile OptionsOnDisk() { return {"vovaredu", "options.conf"}; }
};

TEST_F(StreamViewTest, EveryPacketKeepsAHundredThousandLinesToFindAndSave) {
  engine->UserOptions.AllPackets = true;
  Start();
  // 120 packets of 1000 lines: the newest 100000 lines stay, the first 20 packets went.
  for (int p = 0; p < 120; ++p) {
    std::string packet;
    for (int l = 0; l < 1000; ++l) {
      // The last line of a packet has no line feed: a trailing one would leave an empty line in
      // the pane and upset the count. 120 packets of 1000 make 120000 lines, so 20000 drop off,
      // which is p0 to p19.
      packet += "p" + std::to_string(p) + " l" + std::to_string(l) + (l < 999 ? "\n" : "");
    }
    // Goes straight to the pane, past the port and the receive loop, so only the scrollback is
    // exercised here.
    engine->AppendToPane(packet, Pane::Received);
  }
  forms::TMemo* pane = Form1->Memo1;
  ASSERT_EQ(pane->Lines().Count(), 100000);
  EXPECT_EQ(pane->Lines()[0], "p20 l0");
  EXPECT_TRUE(pane->AtBottom());
  ASSERT_TRUE(pane->Find("p20 l5", false)) << "find reaches the oldest line kept";
  // "p20 l5" also begins l50 to l59 and l500 to l599, so a match alone proves little. A top line
  // of 5 or less shows that the search got to the sixth line kept.
  EXPECT_LE(pane->TopLine(), 5);
  EXPECT_FALSE(pane->Find("p19 l999", false)) << "nor beyond it";

  const std::optional<std::string> saveAs = folder / "all.txt";
  // The hook answers in place of the dialog. It holds saveAs by reference, so it is taken out
  // again before the test ends.
  forms::SetSaveDialogHookForTesting([&](const forms::TSaveDialog&) { return saveAs; });
  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Save as..."));
  forms::SetSaveDialogHookForTesting({});
  const std::string saved = ReadFileBytes("all.txt");
  EXPECT_EQ(saved.substr(0, 14), "p20 l0\np20 l1\n");
  // The pane's last line has no line feed of its own, yet the saved file ends with one. That is
  // why the count below is exactly 100000 and not one less.
  EXPECT_EQ(saved.substr(saved.size() - 10), "p119 l999\n");
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 100000);
}

// The received pane's filter, from its menu (or its key): the device's lines keep coming and
// only those that match show; Esc shows them all, following the newest again.
TEST_F(StreamViewTest, TheReceivedPaneShowsOnlyMatchingLinesWhileTheDeviceSends) {
  engine->UserOptions.AllPackets = true;
  Start();
  forms::TMemo* pane = Form1->Memo1;
  // i % 10 == 3 marks 3, 13, 23, 33 and 43, so five of the fifty lines carry ALARM.
  for (int i = 0; i < 50; ++i) Receive("temp=" + std::to_string(i) + (i % 10 == 3 ? " ALARM" : ""));
  pane->Repaint();
  ASSERT_TRUE(pane->AtBottom());
  const std::vector<forms::TMenuItemState> items = forms::MenuItems(*pane);
  const auto filter = std::find_if(items.begin(), items.end(), [](const auto& item) {
    return item.Caption == "Filter lines...";
  });
  ASSERT_NE(filter, items.end()) << "in the pane's menu";
  EXPECT_EQ(filter->ShortCut, "Ctrl+Shift+F");
  ASSERT_TRUE(forms::ClickMenuItem(*pane, "Filter lines..."));
  ASSERT_TRUE(pane->FilterBarOpen());
  auto* edit = pane->Widget()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  // Typed in lower case while the device sends capitals: the filter ignores case.
  QTest::keyClicks(edit, "alarm");
  pane->Repaint();
  EXPECT_EQ(pane->LinesInView(),
            (std::vector<std::string>{"temp=3 ALARM", "temp=13 ALARM", "temp=23 ALARM",
                                      "temp=33 ALARM", "temp=43 ALARM"}));
  // Only 53 matches among these ten, which makes it the sixth match and the last line in view
  // although 54 to 59 came after it.
  for (int i = 50; i < 60; ++i) Receive("temp=" + std::to_string(i) + (i == 53 ? " ALARM" : ""));
  pane->Repaint();
  EXPECT_EQ(pane->LinesInView().back(), "temp=53 ALARM")
      << "the new lines are filtered as they come";
  EXPECT_EQ(pane->FilterCount(), "6 of " + std::to_string(pane->Lines().Count()) + " lines");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(pane->FilterBarOpen());
  EXPECT_TRUE(pane->AtBottom());
  EXPECT_EQ(pane->LinesInView().back(), Received().back());

  // The key opens it again from the pane, keeping what was typed.
  Form1->Show();
  // A widget gets keyboard focus only in an active window, so the shortcut below would not be a
  // fair check without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
  pane->SetFocus();
  QTest::keyClick(pane->Widget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(pane->FilterBarOpen()) << "Ctrl+Shift+F on the pane";
  // Nothing is typed after reopening, so six matches can only come from the kept text.
  EXPECT_EQ(pane->FilterCount(), "6 of " + std::to_string(pane->Lines().Count()) + " lines");
}

// A packet longer than a piece reaches the pane and the text log as it grows, each piece
// continuing the packet's last line. Wherever the pieces cut it (a CR LF, a colour sequence, a
// UTF-8 character), the pane and the log end as the whole packet would have left them, in every
// form the view shows. An ordinary file as the port gives a packet no timing can cut short.
TEST_F(StreamViewTest, ALongPacketShownInPiecesEndsAsTheWholePacketWould) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string packet;
  // Runs to at least 3 * 65536 + 5000 = 201608 bytes: three full pieces and a remainder, so there
  // are three cuts to get right.
  for (std::size_t i = 0; packet.size() < 3 * kPiece + 5000; ++i) {
    packet +=
        "line " + std::to_string(i) + (i % 3 ? " \x1b[1;3" + std::to_string(i % 8) + "mbold" : "");
    packet += i % 5 ? "\x1b[0m \xC3\xA9\r\n" : "\t\x01\n";
  }
  // The CR lands on byte 65535, the last of the first piece, and the LF on byte 65536, the first
  // of the second.
  packet.replace(kPiece - 1, 2, "\r\n");          // a break cut between its bytes
  // Starts at byte 131069, so the cut at 131072 leaves ESC [ 3 on one side and 5 m on the other.
  // Five bytes replace six, which shifts all that follows by one, so the next replacement has to
  // come after this one to land on its cut.
  packet.replace(2 * kPiece - 3, 6, "\x1b[35m");  // a colour cut inside
  packet.replace(3 * kPiece - 1, 2, "\xC3\xA9");  // a character cut inside
  testing_support::WriteFileBytes("packet.bin", packet);
  engine->Settings.PortName = "packet.bin";
  // With the tick moving by one per reading, the packet takes about 202 thousand ticks. That is
  // far below this timeout, so the packet is not ended early.
  engine->Settings.ReadTimeoutMs = 10'000'000;
  engine->UserOptions.AllPackets = true;

  struct Row {
    const char* what;
    bool stamps, hex, colours;
  };
  const Row rows[] = {
      {"plain", false, false, false},
      {"time stamps", true, false, false},
      {"hex", false, true, false},
      {"device colours", false, false, true},
      {"device colours after a stamp", true, false, true},
  };
  for (const Row& row : rows) {
    engine->UserOptions.TimeStamps = row.stamps;
    engine->UserOptions.HexView = row.hex;
    engine->UserOptions.DeviceColours = row.colours;
    engine->UserOptions.TextLog = folder / "pieces.log";
    // The log is added to, not replaced, so lines left by the previous row would spoil the
    // comparison.
    std::remove(engine->UserOptions.TextLog.c_str());
    Start();
    tickStep = 1;  // one reading of the tick per byte
    Tick();
    tickStep = 0;
    // One Tick has to take in the whole file. Were it to stop short, the comparison below would be
    // between different texts.
    ASSERT_EQ(engine->ConnectionState.TotalReceived, packet.size()) << row.what;
    ASSERT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), packet) << row.what;
    // Lines and drawn styles are copied now, since the same pane is cleared and filled again for
    // the whole packet.
    const Lines pieces = Received();
    std::vector<std::vector<forms::DrawnPiece>> drawn;
    for (int i = 0; i < Form1->Memo1->Lines().Count(); ++i)
      drawn.push_back(Form1->Memo1->LinePieces(i));
    engine->CloseTextLog();

    // The whole packet as one append, through the same pane and log.
    Form1->Memo1->Lines().Clear();
    engine->UserOptions.TextLog = folder / "whole.log";
    std::remove(engine->UserOptions.TextLog.c_str());
    // The stamp has to equal the one the pieces were given, or the rows with time stamps would
    // differ at the first line.
    engine->AppendToPane(packet, Pane::Received, engine->PacketStamp());
    engine->LogReceivedBytes(packet, true);
    engine->CloseTextLog();
    // Told by the first line that differs: the texts are too long to print whole.
    const Lines whole = Received();
    // An assertion that stops the test, because the loop below indexes pieces and drawn by the
    // length of whole.
    ASSERT_EQ(pieces.size(), whole.size()) << row.what;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      ASSERT_EQ(pieces[i], whole[i]) << row.what << " line " << i;
      ASSERT_EQ(drawn[i], Form1->Memo1->LinePieces(static_cast<int>(i)))
          << row.what << " line " << i;
    }
    const std::string piecesLog = ReadFileBytes(folder / "pieces.log");
    const std::string wholeLog = ReadFileBytes(folder / "whole.log");
    // The form with both ends stops at the shorter log, so if one log is only the beginning of the
    // other, the reported byte is the shorter one's length.
    const auto [differs, _] =
        std::mismatch(piecesLog.begin(), piecesLog.end(), wholeLog.begin(), wholeLog.end());
    EXPECT_TRUE(piecesLog == wholeLog)
        << row.what << ": the logs differ from byte " << differs - piecesLog.begin();
    engine->StopConnection();
  }
}

TEST_F(StreamViewTest, TheScrollbackFlagHoldsForOneRunAndTheStoredOneForTheNext) {
  // Written before RunWith, as the window takes the stored options when it opens.
  ASSERT_TRUE(OptionsOnDisk().Write({.texts = {{"View/Scrollback", "2000"}}}));
  RunWith({"--all-packets"});
  EXPECT_EQ(engine->UserOptions.Scrollback, 2000u) << "the options file's";
  RunWith({"--scrollback=500", "--all-packets"});
  EXPECT_EQ(engine->UserOptions.Scrollback, 500u);
  Start();
  std::string many;
  for (int i = 0; i < 800; ++i) many += std::to_string(i) + "\n";
  Receive(many);
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 500);
  // Any option changed from the menu saves the options while the flag's 500 is in force, which is
  // when it could leak into the file.
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Time stamps"));  // writes the options
  EXPECT_EQ(OptionsOnDisk().ReadText("View/Scrollback"), "2000") << "a flag is never stored";

  ASSERT_TRUE(OptionsOnDisk().Write({.texts = {{"View/Scrollback", "0"}}}));
  RunWith({});
  EXPECT_EQ(engine->UserOptions.Scrollback, 100000u) << "a stored value out of range: the default";
}

TEST_F(StreamViewTest, DeviceColoursColourTheReceivedPaneOnly) {
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Device colours"));
  ASSERT_TRUE(engine->UserOptions.DeviceColours);
  Start();
  // Ends inside a reset sequence: ESC [ waits at the end of this packet and 0m opens the next.
  // Handled apart, the 0m would show as text and B would stay bold.
  const std::string sent = "\x1b[32mOK\x1b[0m \x1b[1mA\x1b[";
  Receive(sent);
  Receive("0mB\r\n");
  EXPECT_EQ(Received(), (Lines{"OK A", "B", ""})) << "each packet on a line of its own";
  const std::vector<forms::DrawnPiece> pieces = Form1->Memo1->LinePieces(0);
  // Green OK, the plain space after the reset, then bold A: a piece ends wherever the style
  // changes.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, "OK");
  EXPECT_EQ(pieces[0].style.foreground, 0x00CD00);
  EXPECT_EQ(pieces[1].style, rtl::TextStyle{});
  EXPECT_TRUE(pieces[2].style.bold);
  EXPECT_EQ(Form1->Memo1->LinePieces(1)[0].style, rtl::TextStyle{})
      << "the reset split between two packets";
  EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), sent + "0mB\r\n") << "the capture keeps every byte";

  Send("\x1b[31m");
  EXPECT_EQ(Sent(), (Lines{"\u2039ESC\u203A[31m"})) << "what the user typed shows as typed";
  engine->UserOptions.HexView = true;
  Receive("\x1b[0m");
  EXPECT_EQ(Received().back(), "1B 5B 30 6D  .[0m") << "hex shows every byte";
}

TEST_F(StreamViewTest, TheTextLogHoldsEveryPacketAndSentLineWithItsTime) {
  const std::string log = folder / "view.log";
  engine->UserOptions.TextLog = log;
  tick = 1000;
  Start();
  tick = 1020;
  Receive("OK\r\n");
  tick = 1100;
  Send("AT");
  // The gap of a received line counts from the previous received one, not from the line sent
  // between: 1500 - 1020 = 480, where counting from the send at 1100 would give 400. The sent line
  // also counts from the last receipt, 1100 - 1020 = 80.
  tick = 1500;
  wallClock.wMilliseconds = 900;
  Receive("a\r\nb");
  EXPECT_EQ(ReadFileBytes(log),
            "12:04:31.207 +20 ms RX OK\n"
            "12:04:31.207 +80 ms TX AT\n"
            "12:04:31.900 +480 ms RX a\n"
            "12:04:31.900 +480 ms RX b\n");

  // Past the text stage the panes count, the log still takes every packet, as shown with every
  // packet shown: in hex while the hex view is on.
  engine->ConnectionState.TotalReceived = 20000;
  engine->UserOptions.HexView = true;
  // The length is given because the first byte is zero and would otherwise end the string at once.
  Receive(std::string("\0\xFF", 2));
  EXPECT_NE(ReadFileBytes(log).find("RX 00 FF  ..\n"), std::string::npos);
  EXPECT_EQ(engine->ConnectionState.LastError, 0);
}

TEST_F(StreamViewTest, ALogThatCannotBeWrittenIsToldOnceUntilItWorksAgain) {
  engine->UserOptions.TextLog = folder / "missing/view.log";
  Start();
  Receive("one");
  EXPECT_EQ(Form1->Label2->Caption(), "disk error 3");
  EXPECT_EQ(Form1->Label2->Hint(), "The text log " + folder.path() +
                                       "/missing/view.log cannot be written. 3: the folder does "
                                       "not exist, or a file stands in its path")
      << "the text log's folder, not the capture's";
  EXPECT_EQ(engine->ConnectionState.LastError, 0) << "the receive loop's own code is kept";
  // A marker: a second report of the same failure would overwrite it.
  Form1->Label2->SetCaption("seen");
  Receive("two");
  EXPECT_EQ(Form1->Label2->Caption(), "seen") << "told once";
  EXPECT_EQ(Received(), (Lines{"one", "two"}));

  // Once the folder exists the next packet opens the log without a restart. Only "three" is in it,
  // as the packets that failed are not written afterwards.
  ASSERT_EQ(mkdir((folder / "missing").c_str(), 0755), 0);
  Receive("three");
  EXPECT_EQ(ReadFileBytes(folder / "missing/view.log"), "12:04:31.207 +0 ms RX three\n");
}

TEST_F(StreamViewTest, TheLogIsStartedAndStoppedFromThePaneAndByTheFlagForOneRun) {
  const std::string chosen = folder / "chosen.log";
  std::vector<bool> askedBeforeReplacing;
  forms::SetSaveDialogHookForTesting([&](const forms::TSaveDialog& dialog) {
    askedBeforeReplacing.push_back(dialog.AskBeforeReplacing);
    return std::optional<std::string>(chosen);
  });
  // Started from the sent pane's menu and looked up in the received pane's below, since both show
  // the one setting.
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo2, kTextLogItem));
  forms::SetSaveDialogHookForTesting({});
  EXPECT_EQ(askedBeforeReplacing, std::vector<bool>{false}) << "the log is added to";
  EXPECT_EQ(engine->UserOptions.TextLog, chosen);
  bool checked = false;
  for (const auto& item : forms::MenuItems(*Form1->Memo1)) {
    if (item.Caption == kTextLogItem) checked = item.Checked;
  }
  EXPECT_TRUE(checked);
  EXPECT_EQ(OptionsOnDisk().ReadText("View/TextLog"), chosen);
  Start();
  Receive("x");
  engine->StopConnection();
  // With a log on, the same item turns it off and empties the path, so "y" does not reach the
  // file.
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, kTextLogItem));  // stops it
  EXPECT_EQ(engine->UserOptions.TextLog, "");
  Start();
  Receive("y");
  engine->StopConnection();
  EXPECT_EQ(ReadFileBytes(chosen), "12:04:31.207 +0 ms RX x\n");

  const std::string forRun = folder / "run.log";
  RunWith({"--text-log=" + forRun});
  EXPECT_EQ(engine->UserOptions.TextLog, forRun);
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Time stamps"));  // writes the options
  // Empty because stopping the log above stored it so. The flag's path is in force when the
  // options are written, yet stays out of them.
  EXPECT_EQ(OptionsOnDisk().ReadText("View/TextLog"), "") << "a flag is never stored";
}

TEST_F(StreamViewTest, FontKeysSizeBothPanesAndTheHexViewLinesUp) {
  const int designed = Form1->Memo1->DrawnPixelSize();
  const struct {
    const char* item;
    const char* key;
    int size;  // 0: as designed
  } steps[] = {
      {"Larger text", "Ctrl++", designed + 1},
      {"Larger text", "Ctrl++", designed + 2},
      {"Smaller text", "Ctrl+-", designed + 1},
      {"Text size as designed", "Ctrl+0", 0},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, step.item));
    // The stored size 0 stands for the designed size, so the drawn size and the stored one differ
    // in the last step.
    const int drawn = step.size == 0 ? designed : step.size;
    EXPECT_EQ(Form1->Memo1->DrawnPixelSize(), drawn) << step.item;
    EXPECT_EQ(Form1->Memo2->DrawnPixelSize(), drawn) << "both panes";
    EXPECT_EQ(OptionsOnDisk().ReadText("View/FontSize"), std::to_string(step.size)) << "kept";
    bool listed = false;
    for (const auto& item : forms::MenuItems(*Form1->Memo2)) {
      listed = listed || (item.Caption == step.item && item.ShortCut == step.key);
    }
    EXPECT_TRUE(listed) << step.key;
  }
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Larger text"));
  // Dropping both the window and the engine state leaves the options file as the only place the
  // size can come back from.
  window.reset();
  testing_support::ResetEngineState();
  CreateMainWindow();
  EXPECT_EQ(Form1->Memo2->DrawnPixelSize(), designed + 1) << "the size outlives the window";

  auto columnsLineUp = [](forms::TMemo* pane) {
    const QFontMetrics metrics(pane->Widget()->font());
    // Four narrow and four wide letters take equal width only in a fixed-pitch font, which the hex
    // columns need in order to line up.
    return metrics.horizontalAdvance("iiii") == metrics.horizontalAdvance("MMMM");
  };
  EXPECT_FALSE(columnsLineUp(Form1->Memo1));
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Memo1, "Hex view"));
  EXPECT_TRUE(columnsLineUp(Form1->Memo1));
  EXPECT_TRUE(columnsLineUp(Form1->Memo2));
  EXPECT_EQ(Form1->Memo1->DrawnPixelSize(), designed + 1);
}

}  // namespace
