// The sent lines' history: walked in the edit line, kept in the options file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sent_history.h"
#include "engine/terminal.h"
#include "tests/support/fake_main_view.h"

namespace {

using Lines = std::vector<std::string>;

// No connection is needed here, so the terminal stands on the two fakes alone. They are declared
// before it because members are built in order and the terminal is given both of them.
class EngineSentHistory : public testing::Test {
 protected:
  testing_support::FakeOptionsFile options;
  testing_support::FakeMainView view;
  Terminal terminal{view, view, options};
  Terminal* const engine = &terminal;
};

TEST_F(EngineSentHistory, UpAndDownWalkFromTheNewestAndBackToWhatWasTyped) {
  // The second "two" follows its equal and is dropped, as is the empty line, so three of the five
  // stay, the oldest first.
  for (const char* line : {"one", "two", "two", "", "three"}) engine->RememberSentLine(line);
  EXPECT_EQ(engine->SentHistory, (Lines{"one", "two", "three"}))
      << "no repeat in a row, no empty line";
  view.edit = "draft";
  // The walk stops at both ends instead of going round: Up on the oldest line stays there, and
  // Down past the newest brings back the draft and then keeps it.
  const struct {
    bool up;  // Up: an older line; Down: a newer one
    const char* shows;
  } steps[] = {
      {true, "three"}, {true, "two"},    {true, "one"},    {true, "one"},
      {false, "two"},  {false, "three"}, {false, "draft"}, {false, "draft"},
  };
  for (const auto& step : steps) {
    if (step.up) {
      engine->ShowOlderSentLine();
    } else {
      engine->ShowNewerSentLine();
    }
    EXPECT_EQ(view.edit, step.shows);
  }
}

TEST_F(EngineSentHistory, TheFileKeepsTheNewestHundred) {
  Lines lines;
  for (int i = 0; i < 130; ++i) lines.push_back("line " + std::to_string(i));
  options.lists["History"] = lines;
  engine->LoadUserOptions();
  ASSERT_EQ(engine->SentHistory.size(), kHistoryLength);
  EXPECT_EQ(engine->SentHistory.front(), "line 30");
  EXPECT_TRUE(engine->RememberSentLine("newest"));
  EXPECT_EQ(options.lists["History"].size(), kHistoryLength);
  EXPECT_EQ(options.lists["History"].front(), "line 31");
  EXPECT_EQ(options.lists["History"].back(), "newest");
}

TEST_F(EngineSentHistory, AFileThatCannotBeWrittenIsToldOncePerRun) {
  options.writable = false;
  engine->TellIfOptionsNotSaved(engine->RememberSentLine("one"));
  // This cannot be stored either, but the message was already shown in this run, so there is still
  // only one.
  engine->SetOption(&TUserOptions::HexView, true);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0],
            "vovaredu cannot write its options file /config/vovaredu/options.conf.\n"
            "The options and the sent lines are kept only until it closes.");
  EXPECT_EQ(engine->SentHistory, (Lines{"one"})) << "kept for this run";
  EXPECT_TRUE(engine->UserOptions.HexView);
  engine->Reset();  // a new run
  engine->SetOption(&TUserOptions::HexView, false);
  EXPECT_EQ(view.messages.size(), 2u) << "a new run tells again";
}

TEST_F(EngineSentHistory, FlagsHoldForOneRunAndTheFileKeepsWhatTheUserChose) {
  options.flags["View/Hex"] = false;
  options.flags["Reconnect"] = false;
  engine->ForRun.OptionsOn = {&TUserOptions::HexView};
  // The file is read before the flags are applied, so the choice for this run wins over the false
  // that was stored.
  engine->LoadUserOptions();
  engine->ApplyOptionFlags();
  EXPECT_TRUE(engine->UserOptions.HexView);
  EXPECT_FALSE(engine->UserOptions.Reconnect);
  // Storing another option must not carry the HexView of this run into the file.
  engine->SetOption(&TUserOptions::TimeStamps, true);
  EXPECT_EQ(options.flags["View/Hex"], false) << "the flag's choice is not stored";
  EXPECT_EQ(options.flags["View/TimeStamps"], true);
}

}  // namespace
