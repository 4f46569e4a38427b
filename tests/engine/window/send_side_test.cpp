// The send side beyond the typed line: its options in the options file and the edit line's menu,
// macros run by key, menu and injected clock, break and the modem lines in the window.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <string>
#include <vector>

#include "engine/line_control.h"
#include "engine/settings.h"
#include "engine/terminal.h"
#include "platform/forms/menu.h"
#include "platform/rtl/file_system.h"
#include "tests/support/fake_uart_lines.h"
#include "tests/support/main_window_fixture.h"

namespace {

using testing_support::FakeUartLines;
using testing_support::MainWindowTest;
using Lines = std::vector<std::string>;

// Drives sending and line control through the window's menus, against a pseudo-terminal and, for
// the modem lines, a fake that holds their bits. The options tests store choices, clear the flags
// of the run and load again to see what was kept. The macro and line-control tests start the
// connection, switch the poll timer off and call LineWatch1's Tick themselves after moving the
// injected tick. That one Tick serves macro repeats, the timed pulse and break, and the watching
// of the input lines. HasItem matches the exact caption and leaves its out parameters untouched
// when no row has it.
bool HasItem(const forms::TControl& control, const std::string& caption, bool* checked = nullptr,
             bool* enabled = nullptr) {
  for (const forms::TMenuItemState& item : forms::MenuItems(control)) {
    if (item.Caption != caption) continue;
    if (checked) *checked = item.Checked;
    if (enabled) *enabled = item.Enabled;
    return true;
  }
  return false;
}

// ---- Options -------------------------------------------------------------------------------

class SendOptionsTest : public MainWindowTest {};

TEST_F(SendOptionsTest, ChoicesAreKeptPerUserAndFlagsLastOneRun) {
  const std::vector<TMacro> macros{{"reset", "\\x12", 0}, {"ping", "AT\\r", 500}};
  // The overrides are set before the window is created, because its creation is what applies them.
  overrides.LineEnding = LineEnd::Lf;              // --line-end=lf
  overrides.OptionsOn = {&TUserOptions::Escapes};  // --escapes
  CreateMainWindow();
  EXPECT_EQ(engine->SendOptions.LineEnding, LineEnd::Lf);
  EXPECT_TRUE(engine->UserOptions.Escapes);
  // The user turns hex input on and stores macros: the flags' choices are not stored with them.
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Edit1, "Hex input: 02 41 0D, no line end"));
  // Stored while both flags are in force: a write that saved all current values would carry Lf and
  // Escapes into the file, and the reload below would show it.
  ASSERT_TRUE(engine->SetMacros(macros));
  engine->ForRun = {};  // a new run, without the flags
  engine->LoadUserOptions();
  engine->LoadSendOptions();
  EXPECT_EQ(engine->SendOptions.LineEnding, LineEnd::FromSettings) << "the flag lasted one run";
  EXPECT_FALSE(engine->UserOptions.Escapes) << "the flag lasted one run";
  EXPECT_TRUE(engine->UserOptions.HexInput);
  EXPECT_EQ(engine->SendOptions.Macros, macros);
  // A choice in the menu replaces the flag's and is stored.
  engine->ForRun.LineEnding = LineEnd::Lf;
  // Loading lays the flag over the stored choice, so the menu click that follows really starts
  // from Lf.
  engine->LoadSendOptions();
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Edit1, "Line end: CR LF"));
  // With the flag cleared, CrLf can only come from what the menu click stored.
  engine->ForRun = {};
  engine->LoadSendOptions();
  EXPECT_EQ(engine->SendOptions.LineEnding, LineEnd::CrLf);
  EXPECT_FALSE(rtl::FileExists("VOVAREDU_V2_SETTINGS.DAT")) << "the settings file is not touched";
}

TEST_F(SendOptionsTest, OddValuesInTheFileFallBackOrAreRaised) {
  CreateMainWindow();
  OptionValues values;
  values.texts.emplace_back("Send/LineEnd", "CRLF");
  // The lists are matched by position and may differ in length. Macro a has 1 ms, which is raised
  // to kLeastRepeatMs; b has -5 and c has the word x, and both become 0, no repeat; c finds no
  // third text and gets an empty one.
  values.lists.emplace_back("Macros/Names", std::vector<std::string>{"a", "b", "c"});
  values.lists.emplace_back("Macros/Texts", std::vector<std::string>{"1", "2"});
  values.lists.emplace_back("Macros/RepeatMs", std::vector<std::string>{"1", "-5", "x"});
  ASSERT_TRUE(engine->UserOptionsFile().Write(values));
  engine->LoadSendOptions();
  EXPECT_EQ(engine->SendOptions.LineEnding, LineEnd::FromSettings) << "a word it does not know";
  EXPECT_EQ(engine->SendOptions.Macros,
            (std::vector<TMacro>{{"a", "1", kLeastRepeatMs}, {"b", "2", 0}, {"c", "", 0}}));
}

TEST_F(SendOptionsTest, EditLineMenuKeepsTheEditsRowsAndShowsTheChoices) {
  CreateMainWindow();
  bool checked = false;
  ASSERT_TRUE(HasItem(*Form1->Edit1, "Line end: the settings' terminal character", &checked));
  EXPECT_TRUE(checked) << "the default";
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Edit1, "Line end: none"));
  ASSERT_TRUE(HasItem(*Form1->Edit1, "Line end: none", &checked));
  EXPECT_TRUE(checked);
  // checked is still true from the row before, so a row that is not found would fail the next
  // check instead of passing unnoticed.
  HasItem(*Form1->Edit1, "Line end: the settings' terminal character", &checked);
  EXPECT_FALSE(checked) << "one line end at a time";
  for (const forms::TMenuItemState& item : forms::MenuItems(*Form1->Edit1)) {
    // rfind from position 0 can match only at the front, so this tests for a prefix. The
    // comparison works both ways: the escapes and hex rows must not be radio items.
    EXPECT_EQ(item.Radio, item.Caption.rfind("Line end: ", 0) == 0 ||
                              item.Caption.rfind("Send files: ", 0) == 0)
        << item.Caption << ": the line ends and the ways to send files are radio items";
  }
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Edit1, "Escapes: \\r \\n \\t \\e \\0 \\\\ \\xHH"));
  EXPECT_TRUE(engine->UserOptions.Escapes);
  ASSERT_TRUE(forms::ClickMenuItem(*Form1->Edit1, "Hex input: 02 41 0D, no line end"));
  EXPECT_TRUE(engine->UserOptions.HexInput);
  EXPECT_TRUE(boxes.empty());
}

// ---- Macros --------------------------------------------------------------------------------

class MacroTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    CreateMainWindow();
    // The macros as the options file holds them.
    ASSERT_TRUE(
        engine->SetMacros({{"hello", "hi\\r\\n", 0}, {"ping", "P\\x01", 100}, {"bad", "\\q", 0}}));
    engine->LoadSendOptions();
    Form1->Button1->Click();
    // With the poll timer off nothing reads the port between two steps; a test that needs the
    // receive loop calls Tick itself.
    Form1->Timer1->SetEnabled(false);
  }
  // Calls the watch directly, which works even while its own timer is off.
  void LineTimerTick() { Form1->LineWatch1->Tick(); }
  void Press(std::size_t index) {
    // The caption is looked up by position because a repeating macro's row also carries its
    // interval, as in "ping (every 100 ms)".
    const std::string caption = forms::MenuItems(*Form1).at(MacroRow(index)).Caption;
    ASSERT_TRUE(forms::ClickMenuItem(*Form1, caption)) << caption;
  }
  // The row with Alt+1 is the first macro and the others follow it in order. With no such row the
  // result is items.size() or more, so a caller must check the range, as at() does in Press.
  static std::size_t MacroRow(std::size_t index) {
    const auto items = forms::MenuItems(*Form1);
    std::size_t row = 0;
    while (row < items.size() && items[row].ShortCut != "Alt+1") ++row;
    return row + index;
  }
};

TEST_F(MacroTest, MacrosFromTheOptionsFileAreOnKeysAndInTheWindowsMenu) {
  const auto items = forms::MenuItems(*Form1);
  const std::size_t first = MacroRow(0);
  ASSERT_LT(first + 3, items.size());
  EXPECT_EQ(items[first].Caption, "hello");
  EXPECT_EQ(items[first + 1].Caption, "ping (every 100 ms)");
  EXPECT_EQ(items[first + 1].ShortCut, "Alt+2");
  EXPECT_EQ(items[first + 2].Caption, "bad");
  EXPECT_EQ(items[first + 3].Caption, "Macros...") << "no row for a macro that is not there";
  EXPECT_FALSE(items[first].Checkable) << "a macro sent once is no on/off choice";
  EXPECT_TRUE(items[first + 1].Checkable) << "a repeat is";
}

TEST_F(MacroTest, AMacroSendsItsBytesAloneAndIsEchoedAsTyped) {
  // Both sources of a line end are set, the terminal character and the CR LF choice, so a macro
  // that took either would leave bytes after its own four.
  engine->Settings.TerminalChar = std::string_view("\r", 1);
  engine->SendOptions.LineEnding = LineEnd::CrLf;
  Form1->Edit1->SetText("typed, not sent");
  Press(0);
  EXPECT_EQ(pty.Receive(4), "hi\r\n");
  EXPECT_EQ(pty.ReceiveWaiting(), "") << "no line end after a macro";
  EXPECT_EQ(Form1->Label2->Caption(), "Line sent");
  // The pane shows the macro as written, with its backslashes, while the device got the real CR
  // and LF.
  EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{"hi\\r\\n"}));
  EXPECT_EQ(Form1->Edit1->Text(), "typed, not sent") << "the edit line stays";
  EXPECT_FALSE(engine->RepeatingMacro());
}

TEST_F(MacroTest, AMacroThatCannotBeReadSendsNothingAndTellsWhere) {
  Press(2);
  EXPECT_EQ(Form1->Label2->Caption(),
            "escape error at 1 in macro bad: \\ before \"q\" is no escape (\\\\ sends a \\)");
  EXPECT_EQ(pty.Receive(1, 50), "");
}

TEST_F(MacroTest, ARepeatGoesOnEveryIntervalUntilStop) {
  Press(1);
  EXPECT_EQ(pty.Receive(2), "P\x01");
  // Macros are counted from 0, so 1 is ping.
  EXPECT_EQ(engine->RepeatingMacro(), 1u);
  // A pseudo-terminal has no input lines to watch, so this timer runs for the repeat alone and has
  // to be off again once the repeat is over.
  EXPECT_TRUE(Form1->LineWatch1->Timer()->Enabled());
  EXPECT_NE(Form1->LineWatch1->Light()->Caption().find("\u21BB ping"), std::string::npos)
      << "shown as repeating";
  bool checked = false;
  HasItem(*Form1, "ping (every 100 ms)", &checked);
  EXPECT_TRUE(checked);

  // The press sent at once and the interval counts from there: 99 is too early, 100 is due, and
  // the next send comes 100 after that.
  tick += 99;
  LineTimerTick();
  EXPECT_EQ(pty.Receive(1, 50), "") << "not before its interval";
  tick += 1;
  LineTimerTick();
  EXPECT_EQ(pty.Receive(2), "P\x01");
  tick += 100;
  LineTimerTick();
  EXPECT_EQ(pty.Receive(2), "P\x01");
  EXPECT_EQ(PaneLines(Form1->Memo2), (Lines{"P\\x01", "P\\x01", "P\\x01"}));

  Form1->Button2->Click();  // Stop
  EXPECT_FALSE(engine->RepeatingMacro());
  EXPECT_EQ(Form1->LineWatch1->Light()->Caption(), "");
  // Ten intervals pass, so a repeat that had survived Stop would be overdue at this tick.
  tick += 1000;
  LineTimerTick();
  EXPECT_FALSE(Form1->LineWatch1->Timer()->Enabled());
}

TEST_F(MacroTest, ASecondPressOrAnotherMacroEndsTheRepeat) {
  Press(1);
  EXPECT_EQ(pty.Receive(2), "P\x01");
  Press(1);  // the second press
  EXPECT_FALSE(engine->RepeatingMacro());
  // Five intervals: a repeat that was still alive would send here.
  tick += 500;
  LineTimerTick();
  EXPECT_EQ(pty.Receive(1, 50), "") << "the second press sends nothing";

  Press(1);
  EXPECT_EQ(pty.Receive(2), "P\x01");
  Press(0);  // another macro
  EXPECT_EQ(pty.Receive(4), "hi\r\n");
  EXPECT_FALSE(engine->RepeatingMacro());
}

TEST_F(MacroTest, ARepeatEndsWhenThePortGoesAway) {
  Press(1);
  EXPECT_EQ(pty.Receive(2), "P\x01");
  pty.HangUp();
  // Reconnection is on by default, so the failed read turns into waiting for the port, and that
  // ends the repeat.
  Tick();  // the receive loop finds the device gone and waits for it
  ASSERT_TRUE(engine->ConnectionState.WaitingForPort);
  EXPECT_FALSE(engine->RepeatingMacro());
  tick += 1000;
  LineTimerTick();
  EXPECT_FALSE(engine->RepeatingMacro());
}

TEST_F(MacroTest, APressWhileAFileIsSentIsRefusedAndTold) {
  // The flag is set by hand in place of a real transfer, and cleared again before the port is
  // checked for stray bytes.
  engine->ConnectionState.Sending = true;  // as while a file goes out
  Press(0);
  EXPECT_EQ(Form1->Label2->Caption(), "a file is being sent");
  engine->ConnectionState.Sending = false;
  EXPECT_EQ(pty.Receive(1, 50), "");
}

TEST_F(MacroTest, MacrosWaitForARunningConnection) {
  Form1->Button2->Click();
  // Starts as true so that a missing row fails the check too.
  bool enabled = true;
  HasItem(*Form1, "hello", nullptr, &enabled);
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(forms::ClickMenuItem(*Form1, "hello"));
  // Goes past the disabled menu row. Without a connection the press is dropped without a word,
  // unlike the press during a file, which is told.
  engine->PressMacro(0);  // as a key pressed anyway
  EXPECT_EQ(Form1->Label2->Caption(), "");
}

// ---- Break and modem lines ------------------------------------------------------------------

class LineControlTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    CreateMainWindow();
  }
  // Kept apart from SetUp so that a test can install the fake lines or change the settings before
  // the port is opened.
  void Start() {
    Form1->Button1->Click();
    Form1->Timer1->SetEnabled(false);
  }
  std::string Light() const { return Form1->LineWatch1->Light()->Caption(); }
  void LineTimerTick() { Form1->LineWatch1->Tick(); }
  // Takes effect only after Install(); a test that leaves that out works with the real ioctls of
  // the pseudo-terminal.
  FakeUartLines uart;
};

TEST_F(LineControlTest, ThePortsInputLinesShowAtAGlanceAndFollowTheirChanges) {
  uart.Install();
  Start();
  EXPECT_EQ(Light(), "CTS\u25CB DSR\u25CB DCD\u25CB RI\u25CB");
  EXPECT_TRUE(Form1->LineWatch1->Timer()->Enabled()) << "input lines are watched";
  // TIOCM_CAR is the kernel's name for DCD and TIOCM_RNG the one for RI.
  const struct {
    const char* what;
    int bits;
    const char* light;
    const char* words;
  } rows[] = {
      {"CTS", TIOCM_CTS, "CTS\u25CF DSR\u25CB DCD\u25CB RI\u25CB",
       "Input lines: CTS on, DSR off, DCD off, RI off"},
      {"DSR and DCD", TIOCM_DSR | TIOCM_CAR, "CTS\u25CB DSR\u25CF DCD\u25CF RI\u25CB",
       "Input lines: CTS off, DSR on, DCD on, RI off"},
      {"ring", TIOCM_RNG, "CTS\u25CB DSR\u25CB DCD\u25CB RI\u25CF",
       "Input lines: CTS off, DSR off, DCD off, RI on"},
  };
  for (const auto& row : rows) {
    // The whole word is replaced, so the lines of the row before go off in the same step as the
    // new ones come on.
    uart.bits = row.bits;
    LineTimerTick();
    EXPECT_EQ(Light(), row.light) << row.what;
    EXPECT_EQ(Form1->Label1->Hint(), row.words) << "the state line's tip: " << row.what;
  }
  Form1->Button2->Click();
  EXPECT_EQ(Light(), "") << "no port, no lines";
  EXPECT_FALSE(Form1->LineWatch1->Timer()->Enabled());
}

TEST_F(LineControlTest, DtrAndRtsAreCheckItemsAndAPulseResetsTheBoard) {
  uart.Install();
  Start();
  bool checked = false, enabled = false;
  ASSERT_TRUE(HasItem(*Form1, "DTR", &checked, &enabled));
  EXPECT_TRUE(checked && enabled) << "raised since the open";
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "DTR"));
  EXPECT_EQ(uart.bits & TIOCM_DTR, 0);
  HasItem(*Form1, "DTR", &checked);
  EXPECT_FALSE(checked);
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "RTS"));
  EXPECT_EQ(uart.bits & TIOCM_RTS, 0);
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "RTS"));
  EXPECT_NE(uart.bits & TIOCM_RTS, 0);

  // The first click dropped DTR. The pulse has to start from a raised line for both its edges to
  // show: down at once, still down at 99, up at 100.
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "DTR"));  // up again
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Pulse DTR (100 ms)"));
  EXPECT_EQ(uart.bits & TIOCM_DTR, 0) << "down for the pulse";
  EXPECT_TRUE(Form1->LineWatch1->Timer()->Enabled());
  tick += 99;
  LineTimerTick();
  EXPECT_EQ(uart.bits & TIOCM_DTR, 0);
  tick += 1;
  LineTimerTick();
  EXPECT_NE(uart.bits & TIOCM_DTR, 0) << "up after 100 ms";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(LineControlTest, ABreakLastsItsTimeAndStopEndsIt) {
  uart.Install();
  Start();
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Send break (250 ms)"));
  EXPECT_TRUE(uart.breakOn);
  EXPECT_FALSE(forms::ClickMenuItem(*Form1, "Send break (250 ms)")) << "one break at a time";
  // One tick short of 250, so the line must still be held and the caption must still be the one
  // from the start.
  tick += 249;
  LineTimerTick();
  EXPECT_TRUE(uart.breakOn);
  EXPECT_NE(Form1->Label2->Caption().find("Read Timeout"), std::string::npos)
      << "nothing told before the break went out";
  tick += 1;
  LineTimerTick();
  EXPECT_FALSE(uart.breakOn);
  EXPECT_EQ(Form1->Label2->Caption(), "break sent, 250 ms");

  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Send break (250 ms)"));
  // No time has passed since the break began, so it is Stop itself that releases the line and not
  // the end of the 250 ms.
  Form1->Button2->Click();  // Stop while the line is held
  EXPECT_FALSE(uart.breakOn) << "the port is not left in break";
}

TEST_F(LineControlTest, APseudoTerminalShowsItHasNoModemLinesAndTellsItSendsNoBreak) {
  Start();  // the real ioctls: the pseudo-terminal refuses the modem lines
  EXPECT_EQ(Light(), "no modem lines");
  EXPECT_FALSE(Form1->LineWatch1->Timer()->Enabled()) << "nothing to watch: the window sleeps";
  bool enabled = true;
  for (const char* item : {"DTR", "RTS", "Pulse DTR (100 ms)"}) {
    HasItem(*Form1, item, nullptr, &enabled);
    EXPECT_FALSE(enabled) << item;
  }
  // Its driver would take the break and send none: the window says so instead of nothing.
  ASSERT_TRUE(forms::ClickMenuItem(*Form1, "Send break (250 ms)"));
  EXPECT_EQ(Form1->Label2->Caption(), "break error 50: the device cannot do that");
  // A refused break must not count as running, or the menu would go on holding back the next one.
  EXPECT_FALSE(engine->LineControl.BreakOn);
  // A call refused anyway (a key pressed before the menu could say) is told, never swallowed.
  EXPECT_FALSE(engine->SetDtr(false));
  EXPECT_EQ(Form1->Label2->Caption(), "DTR error 50: the device cannot do that");
  EXPECT_EQ(Form1->Label2->Hint(), "50: the device cannot do that");
}

TEST_F(LineControlTest, UnderRtsCtsFlowTheMenuSaysRtsIsTheDrivers) {
  uart.Install();
  // Set before Start, since the line is applied when the port opens. rts=hs hands RTS to the
  // driver's handshake, so its row is renamed and disabled while DTR stays with the user.
  engine->Settings.SettingsLine =
      std::string_view("baud=9600 parity=N data=8 stop=1 octs=on rts=hs");
  Start();
  bool enabled = true;
  ASSERT_TRUE(HasItem(*Form1, "RTS (the driver's under RTS/CTS flow)", nullptr, &enabled));
  EXPECT_FALSE(enabled);
  HasItem(*Form1, "DTR", nullptr, &enabled);
  EXPECT_TRUE(enabled);
}

}  // namespace
