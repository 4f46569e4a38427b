// The sent lines' history: walked in the edit line, kept in the options file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sent_history.h"
#include "engine/user_options.h"
#include "tests/support/fake_main_view.h"

namespace {

using Lines = std::vector<std::string>;

class EngineSentHistory : public testing::Test {
 protected:
  void SetUp() override { ResetUserOptions(); }
  void TearDown() override { ResetUserOptions(); }
  testing_support::FakeOptionsFile options;
  testing_support::FakeMainView view;
};

TEST_F(EngineSentHistory, UpAndDownWalkFromTheNewestAndBackToWhatWasTyped) {
  for (const char* line : {"one", "two", "two", "", "three"}) RememberSentLine(line);
  EXPECT_EQ(SentHistory, (Lines{"one", "two", "three"})) << "no repeat in a row, no empty line";
  view.edit = "draft";
  const struct {
    void (*key)();
    const char* shows;
  } steps[] = {
      {ShowOlderSentLine, "three"}, {ShowOlderSentLine, "two"},   {ShowOlderSentLine, "one"},
      {ShowOlderSentLine, "one"},   {ShowNewerSentLine, "two"},   {ShowNewerSentLine, "three"},
      {ShowNewerSentLine, "draft"}, {ShowNewerSentLine, "draft"},
  };
  for (const auto& step : steps) {
    step.key();
    EXPECT_EQ(view.edit, step.shows);
  }
}

TEST_F(EngineSentHistory, TheFileKeepsTheNewestHundred) {
  Lines lines;
  for (int i = 0; i < 130; ++i) lines.push_back("line " + std::to_string(i));
  options.lists["History"] = lines;
  LoadUserOptions();
  ASSERT_EQ(SentHistory.size(), kHistoryLength);
  EXPECT_EQ(SentHistory.front(), "line 30");
  EXPECT_TRUE(RememberSentLine("newest"));
  EXPECT_EQ(options.lists["History"].size(), kHistoryLength);
  EXPECT_EQ(options.lists["History"].front(), "line 31");
  EXPECT_EQ(options.lists["History"].back(), "newest");
}

TEST_F(EngineSentHistory, AFileThatCannotBeWrittenIsToldOncePerRun) {
  options.writable = false;
  TellIfOptionsNotSaved(RememberSentLine("one"));
  SetOption(&TUserOptions::HexView, true);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0],
            "vovaredu cannot write its options file /config/vovaredu/options.conf.\n"
            "The options and the sent lines are kept only until it closes.");
  EXPECT_EQ(SentHistory, (Lines{"one"})) << "kept for this run";
  EXPECT_TRUE(UserOptions.HexView);
  ResetUserOptions();
  SetOption(&TUserOptions::HexView, false);
  EXPECT_EQ(view.messages.size(), 2u) << "a new run tells again";
}

TEST_F(EngineSentHistory, FlagsHoldForOneRunAndTheFileKeepsWhatTheUserChose) {
  options.flags["View/Hex"] = false;
  options.flags["Reconnect"] = false;
  OptionsOnForRun = {&TUserOptions::HexView};
  LoadUserOptions();
  ApplyOptionFlags();
  EXPECT_TRUE(UserOptions.HexView);
  EXPECT_FALSE(UserOptions.Reconnect);
  SetOption(&TUserOptions::TimeStamps, true);
  EXPECT_EQ(options.flags["View/Hex"], false) << "the flag's choice is not stored";
  EXPECT_EQ(options.flags["View/TimeStamps"], true);
}

}  // namespace
