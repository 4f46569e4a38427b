// Rules acting on what a device played on a pseudo-terminal sends, against a fake view.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/automation.h"
#include "engine/terminal.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::EngineTest;
using testing_support::ReadFileBytes;
using Lines = std::vector<std::string>;

// Say puts the bytes on the pseudo-terminal first and runs the engine's tick after them, so a rule
// has acted by the time it returns. The tests can therefore check the view, the match count or the
// answer straight after it.
class EngineRules : public EngineTest {
 protected:
  void Say(const std::string& bytes) {
    pty.SendAndSettle(bytes);
    Tick();
  }
};

// A row sets its rule alone, which is why the messages say "rule 1". The match count is 1 in every
// row although all of them play the same line, so setting the rules starts the count again.
TEST_F(EngineRules, EachActionHappensOnAMatchingLine) {
  const struct {
    const char* name;
    Rule rule;
    std::function<void()> check;
  } rows[] = {
      {"tell on the action line",
       {.Regex = true, .Pattern = "^ERROR \\d+$", .Tell = true},
       [this] { EXPECT_EQ(view.action, "rule 1: ERROR 42"); }},
      {"send an answer with escapes",
       {.Pattern = "ERROR", .Send = "reset\\r"},
       [this] { EXPECT_EQ(pty.Receive(6), "reset\r"); }},
      {"a mark in the text log",
       {.Pattern = "ERROR", .Mark = "board failed"},
       [this] {
         // The mark is searched for, not compared with the whole file, because the log takes the
         // received lines as well.
         EXPECT_NE(ReadFileBytes(folder / "log.txt").find("-- board failed\n"), std::string::npos);
       }},
      {"stop the capture: the lines after it are not captured",
       {.Pattern = "ERROR", .StopCapture = true},
       [this] {
         EXPECT_EQ(view.action, "rule 1 stopped the capture");
         Say("after\r\n");
         // The matching line itself is still captured; only "after" is left out.
         EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "boot\r\nERROR 42\r\n");
         EXPECT_TRUE(engine->ConnectionState.Running);
       }},
      {"stop the connection",
       {.Pattern = "ERROR", .StopConnection = true},
       [this] {
         EXPECT_FALSE(engine->ConnectionState.Running);
         EXPECT_EQ(view.state, "Stopped");
         EXPECT_EQ(ReadFileBytes("IO/RECEIVED.DAT"), "boot\r\nERROR 42\r\n");
       }},
  };
  engine->UserOptions.TextLog = folder / "log.txt";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(engine->Automate().SetRules({row.rule}));
    Start();
    Say("boot\r\nERROR 42\r\n");
    EXPECT_EQ(engine->Automate().Rules().Matches(0), 1u);
    row.check();
    // The last row's rule has already stopped the connection; the other rows need it stopped here
    // so that the next Start begins a new one.
    if (engine->ConnectionState.Running) engine->StopConnection();
    // Turned on again after the row that ends the capture, because the row after it compares the
    // captured file.
    engine->Settings.WriteAllReceived = true;
    // Takes what is left on the pseudo-terminal, so that it cannot pass for an answer in the next
    // row.
    pty.ReceiveWaiting();
  }
}

TEST_F(EngineRules, ALineCutAcrossPacketsMatchesOnce) {
  ASSERT_TRUE(engine->Automate().SetRules({{.Pattern = "ERROR 7", .Send = "!"}}));
  Start();
  Say("ok\r\nERR");
  tick += 1000;  // the packet ends between the two halves
  Say("OR 7\r");
  // The CR came with the read before and the LF comes with this one. Together they end a single
  // line, so the rule must not count or answer it twice.
  Say("\nok\r\n");
  EXPECT_EQ(engine->Automate().Rules().Matches(0), 1u);
  EXPECT_EQ(pty.Receive(1), "!");
  EXPECT_EQ(pty.ReceiveWaiting(), "");
}

// What a connection left unended is not glued to what the next one sends.
TEST_F(EngineRules, ALineIsNeverMadeOfTwoConnections) {
  ASSERT_TRUE(engine->Automate().SetRules({{.Pattern = "ERROR 7", .Tell = true}}));
  Start();
  Say("ok\r\nERR");
  engine->StopConnection();
  Start();
  // Had "ERR" outlived the stop, this would complete "ERROR 7" and the count would be 1.
  Say("OR 7\r\n");
  EXPECT_EQ(engine->Automate().Rules().Matches(0), 0u);
  Say("ERROR 7\r\n");
  EXPECT_EQ(engine->Automate().Rules().Matches(0), 1u) << "the rule still matches a whole line";
}

// The limit holds back the answers and not the matching: 30 lines give 30 matches but only 10
// answers.
TEST_F(EngineRules, ARuleAnswersAtMostTenTimesASecond) {
  ASSERT_TRUE(engine->Automate().SetRules({{.Pattern = "ping", .Send = "p"}}));
  Start();
  std::string sent;
  for (int i = 0; i < 30; ++i) {
    Say("ping\n");
    sent += pty.ReceiveWaiting();
    tick += 20;  // 30 lines in 600 ms
  }
  sent += pty.ReceiveWaiting();
  EXPECT_EQ(sent, std::string(10, 'p'));
  EXPECT_EQ(engine->Automate().Rules().Matches(0), 30u);
  // The clock goes from 600 to 1600 ms after the first line, so more than a second has passed
  // since any of the ten answers.
  tick += 1000;
  Say("ping\n");
  EXPECT_EQ(pty.Receive(1), "p") << "a second later it answers again";
}

TEST_F(EngineRules, RulesAreKeptInTheOptionsFileAndReadAtStartUp) {
  ASSERT_TRUE(engine->Automate().SetRules(
      {{.Regex = true, .Pattern = "T=(\\d+)", .Tell = true}, {.On = false, .Pattern = "x"}}));
  // A rule is stored as one line of fields parted by tabs: on or off, regex or plain, the pattern,
  // then what it does.
  EXPECT_EQ(options.lists["Rules"], (Lines{"on\tregex\tT=(\\\\d+)\ttell", "off\tplain\tx"}))
      << "a backslash is doubled, so that a tab can be written \\t";
  options.lists["Rules"].push_back("garbage");
  // A second terminal on the same options object stands for the next start of the program.
  Terminal other(view, view, options);
  other.Automate().Load();
  EXPECT_EQ(other.Automate().Rules().Rules().size(), 2u) << "a line that is no rule is left out";
  EXPECT_TRUE(other.Automate().Rules().AnyOn());
}

TEST_F(EngineRules, APatternThatCannotBeUsedIsToldAndTheOthersStillWork) {
  ASSERT_TRUE(engine->Automate().SetRules(
      {{.Regex = true, .Pattern = "(", .Tell = true}, {.Pattern = "OK", .Tell = true}}));
  // SetRules still succeeds with a bad pattern. The place counts from 1: "(" is one character
  // long, so 2 is just past its end.
  EXPECT_EQ(view.action, "rules not used: rule 1: missing closing parenthesis at 2");
  Start();
  Say("OK\r\n");
  // The rule keeps its number in the list, although the one before it is not used.
  EXPECT_EQ(view.action, "rule 2: OK");
}

TEST_F(EngineRules, WithNoRuleOnTheRulesDoNotWatchTheBytes) {
  ASSERT_TRUE(engine->Automate().SetRules({{.On = false, .Pattern = "OK", .Tell = true}}));
  Start();
  Say("OK\r\n");
  EXPECT_EQ(engine->Automate().Rules().Matches(0), 0u);
  EXPECT_NE(view.action, "rule 1: OK");
}

}  // namespace
