/*
 * Gives ReadProgramFlags lists of arguments and compares the ProgramRun it returns, and what it
 * wrote to the two streams, with what is expected. Arguments are read from left to right, and the
 * first one that ends the run decides its status: 0 after help or version, 2 for an argument that
 * is refused, 1 when the output cannot be written. Most tests walk a table of rows and make new
 * streams for each, so no text carries over from one row to the next. The help text and the
 * ProgramFlags() table are also checked against each other, so a new flag has to appear in both.
 */
#include "engine/program_flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Expected help comes from PrintHelp itself, so the rows that use it check that --help prints
// exactly that text, and its wording can change without touching them.
std::string HelpText() {
  std::ostringstream out;
  PrintHelp(out);
  return out.str();
}

struct Case {
  // Also the last part of the test's name, so it may hold only letters, digits and underscores,
  // and no two rows may share one.
  const char* name;
  std::vector<std::string> arguments;
  bool exit;
  bool userFolder;
  std::string output;  // exactly what the run prints
};
// GoogleTest prints a row through this when it reports a test; without it the struct would show as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class ReadProgramFlagsTable : public testing::TestWithParam<Case> {};

// Status 0 and an empty error stream are expected of each row, so arguments that are refused have
// no place in this table; they have tests of their own below.
TEST_P(ReadProgramFlagsTable, ActsOnFlagsAndLeavesTheRest) {
  std::ostringstream out, err;
  const ProgramRun run = ReadProgramFlags(GetParam().arguments, "9.8.7", out, err);
  EXPECT_EQ(run.exit, GetParam().exit);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.userFolder, GetParam().userFolder);
  EXPECT_EQ(out.str(), GetParam().output);
  EXPECT_EQ(err.str(), "");
}

// Two rows fix the order of reading: --version before --help prints the version alone, and
// --user-folder before -h is still recorded although the run then ends. The last row shows that
// short flags are neither joined nor caseless: -hV, -v and -H pass as ordinary arguments.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadProgramFlagsTable,
    testing::Values(
        Case{"no_arguments_opens_the_window", {}, false, false, ""},
        Case{"help", {"--help"}, true, false, HelpText()},
        Case{"short_help", {"-h"}, true, false, HelpText()},
        Case{"version_from_the_build", {"--version"}, true, false, "vovaredu 9.8.7\n"},
        Case{"short_version", {"-V"}, true, false, "vovaredu 9.8.7\n"},
        Case{"first_ending_flag_wins", {"--version", "--help"}, true, false, "vovaredu 9.8.7\n"},
        Case{"help_among_overrides", {"COM3", "9600", "--help"}, true, false, HelpText()},
        Case{"user_folder_with_overrides", {"COM2", "--user-folder", "115200"}, false, true, ""},
        Case{"user_folder_then_help_still_helps", {"--user-folder", "-h"}, true, true, HelpText()},
        Case{"overrides_paths_and_addresses_pass",
             {"COM3", "9600", "./DEV", "rfc2217://lab:2001", "-5"},
             false,
             false,
             ""},
        Case{"single_dash_words_are_no_flags",
             {"-help", "-hV", "help", "-v", "-H"},
             false,
             false,
             ""}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(ProgramFlags, HelpListsEveryFlagWithinEightyColumns) {
  const std::string help = HelpText();
  // Long and short names share one set, so a short name that repeats any other name fails as well.
  std::set<std::string_view> names;
  for (const ProgramFlag& flag : ProgramFlags()) {
    SCOPED_TRACE(std::string(flag.name));
    EXPECT_TRUE(names.insert(flag.name).second) << "named twice";
    if (!flag.shortName.empty()) {
      EXPECT_TRUE(names.insert(flag.shortName).second);
    }
    // A flag must never be mistaken for a port or a number by the overrides.
    EXPECT_EQ(flag.name.substr(0, 2), "--");
    // The flag's line shows its name and the first line of its text (a long name has its text
    // on the next line).
    const std::string name(flag.name);
    // The blank on both sides keeps a name from being found inside a longer one: " --hex " does
    // not match where the help has " --hex-input".
    std::size_t at = help.find(" " + name + " ");
    if (at == std::string::npos) at = help.find(" " + name + "\n" + std::string(23, ' '));
    ASSERT_NE(at, std::string::npos);
    // Skips the leading blank, the name and the one character after it. For a long name that
    // character is the line break, so the search runs on to the end of the next line, and `line`
    // then holds both the name and its text. With --hex, of 5 characters, it starts at `at` + 7.
    const std::size_t textEnd = help.find('\n', at + name.size() + 2);
    const std::string line = help.substr(at, textEnd - at);
    // Help of a single line has no break; find then gives npos and substr takes the whole text.
    EXPECT_NE(line.find(flag.help.substr(0, flag.help.find('\n'))), std::string::npos) << line;
  }
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    // The test for an empty line has to come first, as back() on an empty string is undefined.
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing blank: " << line;
  }
}

TEST(ProgramFlags, ViewFlagsTurnOnTheirOptionAndStillOpenTheWindow) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    // Each row states all three, so a flag that also turned on another's option would fail.
    bool timeStamps, hexView, allPackets;
  } rows[] = {
      {"none", {"COM3", "9600"}, false, false, false},
      {"time stamps", {"--timestamps"}, true, false, false},
      {"hex among overrides", {"COM3", "--hex", "9600"}, false, true, false},
      {"all three", {"--all-packets", "--hex", "--timestamps"}, true, true, true},
  };
  for (const auto& row : rows) {
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags(row.arguments, "1.0.0", out, err);
    EXPECT_FALSE(run.exit) << row.what;
    // The run holds its options as pointers to members of TUserOptions, so an option is on when
    // its pointer is in the list, wherever it stands there.
    const auto on = [&](bool TUserOptions::*option) {
      return std::find(run.optionsOn.begin(), run.optionsOn.end(), option) != run.optionsOn.end();
    };
    EXPECT_EQ(on(&TUserOptions::TimeStamps), row.timeStamps) << row.what;
    EXPECT_EQ(on(&TUserOptions::HexView), row.hexView) << row.what;
    EXPECT_EQ(on(&TUserOptions::AllPackets), row.allPackets) << row.what;
    EXPECT_EQ(out.str(), "") << row.what;
  }
}

TEST(ProgramFlags, SendFlagsSetHowTypedLinesGoOutForTheRun) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    // Empty when no --line-end was given, which differs from FromSettings, the value asked for by
    // --line-end=settings.
    std::optional<LineEnd> lineEnd;
    bool escapes, hexInput;
  } rows[] = {
      {"none", {"COM3", "9600"}, std::nullopt, false, false},
      {"line end crlf", {"--line-end=crlf"}, LineEnd::CrLf, false, false},
      {"line end from the settings", {"--line-end=settings"}, LineEnd::FromSettings, false, false},
      {"the last line end wins", {"--line-end=cr", "--line-end=none"}, LineEnd::None, false, false},
      {"escapes and hex among overrides",
       {"COM3", "--escapes", "9600", "--hex-input"},
       std::nullopt,
       true,
       true},
  };
  for (const auto& row : rows) {
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags(row.arguments, "1.0.0", out, err);
    EXPECT_FALSE(run.exit) << row.what;
    const auto on = [&](bool TUserOptions::*option) {
      return std::find(run.optionsOn.begin(), run.optionsOn.end(), option) != run.optionsOn.end();
    };
    EXPECT_EQ(run.lineEnd, row.lineEnd) << row.what;
    EXPECT_EQ(on(&TUserOptions::Escapes), row.escapes) << row.what;
    EXPECT_EQ(on(&TUserOptions::HexInput), row.hexInput) << row.what;
    EXPECT_EQ(out.str() + err.str(), "") << row.what;
  }
}

TEST(ProgramFlags, ALineEndItDoesNotKnowEndsTheRunAndSaysWhy) {
  // Values are matched whole and by case: cr is taken, but CR, an empty value and lfcr are
  // refused.
  for (const char* argument : {"--line-end=CR", "--line-end=", "--line-end=lfcr"}) {
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags({"COM3", argument, "--help"}, "1.0.0", out, err);
    EXPECT_TRUE(run.exit) << argument;
    EXPECT_EQ(run.exitStatus, 2) << argument;
    EXPECT_EQ(out.str(), "") << "nothing after it is read: " << argument;
    EXPECT_NE(err.str().find("--line-end takes settings, none, cr, lf or crlf"), std::string::npos)
        << err.str();
  }
}

// A flag that takes no value is unknown once it is given one, and the message repeats the whole
// argument: --escapes=on, not --escapes.
TEST(ProgramFlags, AnUnknownDoubleDashArgumentIsToldAndOpensNoWindow) {
  const struct {
    std::vector<std::string> arguments;
    const char* told;  // the argument named on standard error
  } rows[] = {
      {{"--list-port"}, "--list-port"},       {{"COM3", "--HELP", "9600"}, "--HELP"},
      {{"--help=yes"}, "--help=yes"},         {{"--all-packets=1"}, "--all-packets=1"},
      {{"--escapes=on"}, "--escapes=on"},     {{"--"}, "--"},
      {{"--no-such", "--help"}, "--no-such"},
  };
  for (const auto& row : rows) {
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags(row.arguments, "1.0.0", out, err);
    EXPECT_TRUE(run.exit) << row.told;
    EXPECT_EQ(run.exitStatus, 2) << row.told;
    EXPECT_EQ(out.str(), "") << row.told;
    EXPECT_EQ(err.str(), std::string("unknown option ") + row.told + "; see --help\n");
  }
  std::ostringstream out, err;
  EXPECT_EQ(ReadProgramFlags({"--help", "--no-such"}, "1", out, err).exitStatus, 0)
      << "a flag that ends the run first is done before the rest is read";
}

// A flag that takes a value, given bare, says how to give it rather than that it is unknown.
TEST(ProgramFlags, AValueFlagWithoutItsValueSaysHowToGiveIt) {
  for (const char* flag : {"--text-log", "--scrollback", "--line-end"}) {
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags({"COM3", flag, "--help"}, "1.0.0", out, err);
    EXPECT_TRUE(run.exit) << flag;
    EXPECT_EQ(run.exitStatus, 2) << flag;
    EXPECT_EQ(out.str(), "") << flag;
    // The table keeps a value flag's name with its placeholder, as in --text-log=FILE, so the bare
    // flag is looked up with "=" added. begin and end come from separate calls, so ProgramFlags()
    // has to give the same table each time.
    const auto named = std::find_if(
        ProgramFlags().begin(), ProgramFlags().end(),
        [&](const ProgramFlag& f) { return f.name.starts_with(std::string(flag) + "="); });
    // An ASSERT, as the next check dereferences `named`.
    ASSERT_NE(named, ProgramFlags().end()) << flag;
    EXPECT_EQ(err.str(), "vovaredu: " + std::string(flag) +
                             " needs a value: " + std::string(named->name) + "\n");
  }
  std::ostringstream out, err;
  // The loop builds its expected message from the table; this one is spelled out, so a wrong
  // placeholder in the table shows too.
  ReadProgramFlags({"--text-log"}, "1.0.0", out, err);
  EXPECT_EQ(err.str(), "vovaredu: --text-log needs a value: --text-log=FILE\n");
}

TEST(ProgramFlags, ValueFlagsTakeTheirValueOrEndTheRunSayingWhy) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int exitStatus;
    // The range is 1 to 10000000, both ends included: 0 and 10000001 are refused, as is a sign
    // before the digits.
    std::uint32_t scrollback;  // 0: none given
    std::string textLog;
    bool colours;
  } rows[] = {
      {"scrollback", {"--scrollback=5000"}, 0, 5000, "", false},
      {"the smallest, then the largest",
       {"--scrollback=1", "--scrollback=10000000"},
       0,
       10000000,
       "",
       false},
      {"text log and colours", {"--text-log=/tmp/a b.log", "--ansi"}, 0, 0, "/tmp/a b.log", true},
      {"no value", {"--scrollback="}, 2, 0, "", false},
      {"not a number", {"--scrollback=many"}, 2, 0, "", false},
      {"zero lines", {"--scrollback=0"}, 2, 0, "", false},
      {"too many", {"--scrollback=10000001"}, 2, 0, "", false},
      {"a sign", {"--scrollback=+5"}, 2, 0, "", false},
      {"no file", {"--text-log="}, 2, 0, "", false},
      {"without its value", {"--scrollback"}, 2, 0, "", false},
  };
  for (const auto& row : rows) {
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags(row.arguments, "1.0.0", out, err);
    EXPECT_EQ(run.exitStatus, row.exitStatus) << row.what;
    // No row holds a flag such as --help, so here the run ends exactly when a value was refused.
    EXPECT_EQ(run.exit, row.exitStatus != 0) << row.what;
    EXPECT_EQ(err.str().empty(), row.exitStatus == 0) << row.what << ": " << err.str();
    // Checked for refused values too: the field then still holds 0, as if the flag had not been
    // given.
    EXPECT_EQ(run.scrollback, row.scrollback) << row.what;
    EXPECT_EQ(run.textLog, row.textLog) << row.what;
    const bool colours = std::find(run.optionsOn.begin(), run.optionsOn.end(),
                                   &TUserOptions::DeviceColours) != run.optionsOn.end();
    EXPECT_EQ(colours, row.colours) << row.what;
    EXPECT_EQ(out.str(), "") << row.what;
  }
}

TEST(ProgramFlags, AScriptRunsWithTheWindowAndExitAfterScriptNeedsOne) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int exitStatus;  // of the flags; 0: the window opens
    std::string script;
    // True in the last row although the run fails: the flag is recorded first, and the missing
    // script is found afterwards. The check has to wait until all arguments are read, since the
    // second row gives --exit-after-script before its --script.
    bool exitAfter;
    std::string told;
  } rows[] = {
      {"a script", {"COM3", "--script=/lab/boot.lua"}, 0, "/lab/boot.lua", false, ""},
      {"and close after it", {"--exit-after-script", "--script=b.lua"}, 0, "b.lua", true, ""},
      {"no file",
       {"--script="},
       2,
       "",
       false,
       "vovaredu: --script needs a file name: --script=FILE\n"},
      {"closing after no script",
       {"--exit-after-script"},
       2,
       "",
       true,
       "vovaredu: --exit-after-script needs a script: --script=FILE\n"},
  };
  for (const auto& row : rows) {
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags(row.arguments, "1.0.0", out, err);
    EXPECT_EQ(run.exitStatus, row.exitStatus) << row.what;
    EXPECT_EQ(run.exit, row.exitStatus != 0) << row.what;
    EXPECT_EQ(run.script, row.script) << row.what;
    EXPECT_EQ(run.exitAfterScript, row.exitAfter) << row.what;
    EXPECT_EQ(err.str(), row.told) << row.what;
  }
}

TEST(ProgramFlags, HelpTellsTheOverridesAndTheFiles) {
  const std::string help = HelpText();
  // Only these pieces are looked for, so the wording around them is free, but a piece broken over
  // two lines would not be found.
  for (const char* fact :
       {"Usage: vovaredu", "COMn", "BAUD", "baud=BAUD parity=N data=8 stop=1",
        "a final 0 cancels it", "any other argument is ignored", "VOVAREDU_V2_SETTINGS.DAT",
        "IO/RECEIVED.DAT", "/dev/ttyS<n-1>", "such as ./DEV or /dev/ttyUSB0",
        "unknown option is an error", "--list-ports", "rfc2217://HOST:PORT", "tcp://HOST:PORT"}) {
    EXPECT_NE(help.find(fact), std::string::npos) << fact;
  }
}

TEST(ProgramFlags, OutputThatCannotBeWrittenFailsTheRun) {
  for (const char* flag : {"--help", "--version"}) {
    SCOPED_TRACE(flag);
    std::ostringstream out, err;
    // The bit stays set and makes each later write fail, so the run has to look at the stream's
    // state after printing to notice it.
    out.setstate(std::ios::badbit);  // as a closed or full standard output
    const ProgramRun run = ReadProgramFlags({flag}, "1.0.0", out, err);
    EXPECT_TRUE(run.exit);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(err.str().find("cannot write"), std::string::npos);
  }
}

}  // namespace
