// Rules on received lines, without a device: how a rule is kept, which lines match, how lines
// are cut across blocks, and how often a rule may send.

#include "engine/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/highlight_colours.h"
#include "platform/rtl/readable_colour.h"

namespace {

using Lines = std::vector<std::string>;

// RuleText writes the on/off word, the kind, the pattern and the actions that are set, parted by
// tabs. The rows hold values that clash with this form: a mark with a real tab, a send text whose
// backslash and r must not come back as a carriage return, and texts that end in backslashes.
TEST(Rules, ARuleIsKeptAsOneLineAndReadBackTheSame) {
  const struct {
    const char* name;
    Rule rule;
  } rows[] = {
      {"a plain rule that tells", {.Pattern = "ERROR", .Tell = true}},
      {"an off regex with every action",
       {.On = false,
        .Regex = true,
        .Pattern = R"(^\d+ (FAIL|ERR)\t.*$)",
        .Send = "reset\\r",
        .Mark = "failure\there",
        .StopCapture = true,
        .StopConnection = true,
        .Tell = true}},
      {"backslashes at the end", {.Regex = true, .Pattern = "a\\\\", .Mark = "\\"}},
      {"an empty pattern", {.Pattern = "", .Tell = true}},
      {"a highlight", {.Regex = true, .Pattern = "^E", .Tell = true, .Highlight = "orange"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = RuleText(row.rule);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const auto back = RuleFromText(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, row.rule) << text;
  }
  // The pattern holds a real tab, which would otherwise part two fields, so it is written as a
  // backslash and a t. Actions that are not set leave no field: there is no mark= here.
  EXPECT_EQ(RuleText({.Regex = true, .Pattern = "E\tR", .Send = "x", .Tell = true}),
            "on\tregex\tE\\tR\tsend=x\ttell");
}

// Refused are too few fields, an unknown first word, kind, action or colour, and a backslash that
// ends a text or stands before an unknown letter. A missing pattern field is refused, yet an empty
// one makes a rule, as the round trip above shows.
TEST(Rules, ALineThatIsNoRuleIsRefused) {
  for (const char* text :
       {"", "on", "on\tplain", "yes\tplain\tx", "on\tglob\tx", "on\tplain\tx\tbeep",
        "on\tplain\tx\\", "on\tplain\tx\\q", "on\tplain\tx\tsend=a\\",
        "on\tplain\tx\thighlight=mauve", "on\tplain\tx\thighlight="}) {
    EXPECT_FALSE(RuleFromText(text).has_value()) << text;
  }
}

// Rules kept before there were highlights read as they were, with none.
TEST(Rules, ARuleKeptBeforeHighlightsReadsWithoutOne) {
  const auto rule = RuleFromText("on\tregex\tERR [0-9]\tsend=x\tmark=m\tstop-capture\ttell");
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(*rule, (Rule{.Regex = true,
                         .Pattern = "ERR [0-9]",
                         .Send = "x",
                         .Mark = "m",
                         .StopCapture = true,
                         .Tell = true}));
  EXPECT_EQ(RuleText({.Pattern = "ERROR", .Highlight = "red"}), "on\tplain\tERROR\thighlight=red");
}

// The pane draws a colour that is not readable on its ground in a lighter shade: a highlight
// colour must need none, so the line shows in the colour the user chose.
TEST(Rules, EveryHighlightColourReadsOnTheNavyPaneAsItIs) {
  constexpr std::int32_t kNavy = 0x000080;
  std::vector<std::string_view> names;
  for (const HighlightColour& colour : kHighlightColours) {
    SCOPED_TRACE(std::string(colour.name));
    EXPECT_GE(rtl::ContrastRatio(colour.rgb, kNavy), rtl::kReadableContrast);
    // ReadableOn gives a colour back unchanged when it needs no lighter shade, so equality here
    // means the pane draws the table's own value.
    EXPECT_EQ(rtl::ReadableOn(colour.rgb, kNavy), colour.rgb);
    EXPECT_EQ(HighlightColourNamed(colour.name), colour.rgb);
    EXPECT_EQ(std::count(names.begin(), names.end(), colour.name), 0);
    names.push_back(colour.name);
  }
  EXPECT_FALSE(HighlightColourNamed("none").has_value());
}

// Both kinds search anywhere in the line; a regex is tied to the start or end by its own ^ or $.
// The backtracking row ends in b, so (a+)+$ cannot match and false is right anyway. What the row
// guards is that Matches comes back soon, since the ways to split the run double with each further
// a.
TEST(Rules, PatternsMatchTheLinesTheyShould) {
  const struct {
    const char* name;
    Rule rule;
    const char* line;
    bool matches;
  } rows[] = {
      {"plain text anywhere", {.Pattern = "ERR"}, "12 ERROR here", true},
      {"plain text is case-sensitive", {.Pattern = "ERR"}, "12 error here", false},
      {"plain text takes regex characters as they are", {.Pattern = "a.c"}, "abc", false},
      {"plain text with regex characters", {.Pattern = "a.c"}, "x a.c y", true},
      {"a regex", {.Regex = true, .Pattern = R"(^T=(\d+)C$)"}, "T=41C", true},
      {"a regex anchored at the line", {.Regex = true, .Pattern = "^ERR"}, "an ERR", false},
      {"a regex without case", {.Regex = true, .Pattern = "(?i)error"}, "Error 5", true},
      {"UTF-8 in the pattern and the line", {.Regex = true, .Pattern = "°C$"}, "21.5 °C", true},
      {"a line that is no UTF-8 still matches its text",
       {.Regex = true, .Pattern = "ERR \\d"},
       "\xff\xfe ERR 7 \xc3",
       true},
      {"an empty pattern matches every line", {.Pattern = ""}, "anything", true},
      {"a pattern that backtracks without end gives up",
       {.Regex = true, .Pattern = "(a+)+$"},
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string problem;
    const auto matcher = RuleMatcher::Compile(row.rule, problem);
    ASSERT_TRUE(matcher.has_value()) << problem;
    EXPECT_EQ(matcher->Matches(row.line), row.matches);
  }
}

// Places count from 1 and may lie one past the end: ab(c has four characters and its parenthesis
// is missed at 5. Rules in the messages count from 1 as well, while Matches and the callbacks
// count from 0.
TEST(Rules, APatternPcre2RefusesIsToldWithWhere) {
  std::string problem;
  EXPECT_FALSE(RuleMatcher::Compile({.Regex = true, .Pattern = "ab(c"}, problem).has_value());
  EXPECT_EQ(problem, "missing closing parenthesis at 5");
  std::vector<std::string> problems;
  RuleSet rules;
  rules.SetRules({{.Pattern = "ok", .Tell = true}, {.Regex = true, .Pattern = "[", .Tell = true}},
                 problems);
  EXPECT_EQ(problems, (Lines{"rule 2: missing terminating ] for character class at 2"}));
  EXPECT_TRUE(rules.AnyOn()) << "the first rule still works";
}

// Blocks as the port gives them, and the lines the rules see.
TEST(Rules, LinesAreCutAcrossBlocksAtEveryKindOfEnding) {
  // Ten bytes over the cap, for the last row: the excess must neither lengthen the line nor come
  // out as a line of its own, and the next line must start clean.
  const std::string longLine(kMostRuleLineBytes + 10, 'x');
  const struct {
    const char* name;
    std::vector<std::string> blocks;
    Lines lines;
  } rows[] = {
      {"CR LF, LF and a lone CR", {"a\r\nb\nc\rd\r\n"}, {"a", "b", "c", "d"}},
      {"a line cut across blocks", {"ERR", "OR 5", "\r\n"}, {"ERROR 5"}},
      {"CR LF cut between two blocks is one ending", {"a\r", "\nb\n"}, {"a", "b"}},
      {"an empty line between two", {"a\n\nb\n"}, {"a", "", "b"}},
      {"a line not ended yet is not tested", {"a\nhalf"}, {"a"}},
      {"endings at every place of an eight-byte word, the block cut inside a line",
       {"\n0\n01\r\n012\r0123\n01234\n012345\r\n0123456\n0123", "4567\n012345678\r"},
       {"", "0", "01", "012", "0123", "01234", "012345", "0123456", "01234567", "012345678"}},
      {"a long line is tested once at its cap",
       {longLine.substr(0, 3000), longLine.substr(3000), "\nnext\n"},
       {std::string(kMostRuleLineBytes, 'x'), "next"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh cutter for each row, because it carries state between blocks: the bytes of a line
    // not ended yet, and whether the last block closed with a CR. Without the latter, the LF that
    // opens the next block would give an empty line between a and b.
    LineCutter cutter;
    Lines seen;
    for (const std::string& block : row.blocks) {
      std::vector<std::string_view> lines;
      cutter.Feed(block, lines);
      seen.insert(seen.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(seen, row.lines);
  }
}

// A set looks at each line's bytes before it runs a pattern: on lines where what PCRE2 tells of
// a pattern (its first unit, a unit it requires, its least length) is easy to get wrong, the set
// must find what the pattern alone finds.
TEST(Rules, TheSetFindsEveryLineItsRulesMatchAlone) {
  // A look at bytes could wrongly pass over lines like these. The Kelvin sign is three UTF-8
  // bytes, none of them k or K, and three é take six bytes where the pattern asks for three
  // characters.
  const struct {
    const char* name;
    Rule rule;
    const char* line;
  } rows[] = {
      {"a caseless first unit in the other case", {.Regex = true, .Pattern = "(?i)error"}, "ERROR"},
      {"a caseless required unit", {.Regex = true, .Pattern = "a(?i)b"}, "aB"},
      {"an anchored pattern", {.Regex = true, .Pattern = "^ab"}, "ab c"},
      {"anchored alternatives", {.Regex = true, .Pattern = "^a|^b"}, "b"},
      {"a first unit among others", {.Regex = true, .Pattern = "[xy]z|q"}, "..yz"},
      {"a first unit that is part of a UTF-8 character", {.Regex = true, .Pattern = "°C"}, "21°C"},
      {"a caseless k meets the Kelvin sign", {.Regex = true, .Pattern = "(?i)k"}, "\u212A"},
      {"a caseless s meets the long s", {.Regex = true, .Pattern = "(?i)sx"}, "\u017Fx"},
      {"the least length counts characters, not bytes",
       {.Regex = true, .Pattern = "^.{3}$"},
       "\u00e9\u00e9\u00e9"},
      {"a look behind", {.Regex = true, .Pattern = "(?<=x)y"}, "xy"},
      {"a match start moved by \\K", {.Regex = true, .Pattern = "a\\Kb"}, "ab"},
      {"an empty pattern on an empty line", {.Pattern = ""}, ""},
      {"a pattern that may match no byte, on an empty line", {.Regex = true, .Pattern = "x?"}, ""},
      {"a plain pattern", {.Pattern = "a.c"}, "xa.c"},
      {"a plain pattern of one byte", {.Pattern = "#"}, "#"},
      {"text after bytes that are no UTF-8", {.Regex = true, .Pattern = "(?i)err"}, "\xff\xfe ERR"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string problem;
    const auto alone = RuleMatcher::Compile(row.rule, problem);
    ASSERT_TRUE(alone.has_value()) << problem;
    ASSERT_TRUE(alone->Matches(row.line)) << "the row's line matches its pattern";
    std::vector<std::string> problems;
    RuleSet rules;
    // A rule that matches none of the lines comes first, so the row's rule must be reported as
    // index 1 and not merely as the first hit.
    rules.SetRules({{.Pattern = "never", .Tell = true}, row.rule}, problems);
    Lines hits;
    rules.Feed(std::string(row.line) + "\n", [&](std::size_t index, std::string_view line) {
      EXPECT_EQ(index, 1u);
      hits.emplace_back(line);
    });
    EXPECT_EQ(hits, Lines{row.line});
  }
  // More rules than one 64-bit word of the set's tables holds.
  std::vector<Rule> many;
  // Indices 0 to 69 are plain rules and 70 is the regex, so 64, 69 and 70 fall beyond the first
  // word. The semicolon keeps the numbers apart: "rule 6;" is not found in "rule 64;".
  for (int i = 0; i < 70; ++i) many.push_back({.Pattern = "rule " + std::to_string(i) + ";"});
  many.push_back({.Regex = true, .Pattern = "^(?i)last"});
  std::vector<std::string> problems;
  RuleSet rules;
  rules.SetRules(many, problems);
  std::vector<std::size_t> hits;
  rules.Feed("rule 3; rule 64; rule 69;\nLAST rule 0;\n",
             [&](std::size_t index, std::string_view) { hits.push_back(index); });
  // Hits come line by line and, within a line, in rule order: the second line gives 0 before 70
  // although LAST stands first in it.
  EXPECT_EQ(hits, (std::vector<std::size_t>{3, 64, 69, 0, 70}));
}

TEST(Rules, EachRuleOnCountsItsMatchesAndOffRulesNone) {
  std::vector<std::string> problems;
  RuleSet rules;
  rules.SetRules({{.Pattern = "ERR", .Tell = true},
                  {.On = false, .Pattern = "ERR", .Tell = true},
                  {.Regex = true, .Pattern = "^OK$", .Tell = true}},
                 problems);
  std::vector<std::pair<std::size_t, std::string>> hits;
  // The closing ERR has no line ending yet, so it gives no hit in this call. The set keeps it, and
  // the next block completes it to "ERR 2".
  rules.Feed("ERR 1\r\nOK\r\nERR",
             [&](std::size_t rule, std::string_view line) { hits.emplace_back(rule, line); });
  rules.Feed(" 2\r\n",
             [&](std::size_t rule, std::string_view line) { hits.emplace_back(rule, line); });
  EXPECT_EQ(hits, (std::vector<std::pair<std::size_t, std::string>>{
                      {0, "ERR 1"}, {2, "OK"}, {0, "ERR 2"}}));
  // The off rule has the same pattern as rule 0 but counts nothing. It still takes up index 1, so
  // the regex after it is reported as 2.
  EXPECT_EQ(rules.Matches(0), 2u);
  EXPECT_EQ(rules.Matches(1), 0u);
  EXPECT_EQ(rules.Matches(2), 1u);
  // New rules start with new counts: rule 0 had two matches before this call.
  rules.SetRules({{.On = false, .Pattern = "x", .Tell = true}}, problems);
  EXPECT_FALSE(rules.AnyOn());
  EXPECT_EQ(rules.Matches(0), 0u);
}

TEST(Rules, ARuleSendsAtMostTenTimesInAnySecond) {
  std::vector<std::string> problems;
  RuleSet rules;
  rules.SetRules({{.Pattern = "a", .Send = "x"}, {.Pattern = "b", .Send = "y"}}, problems);
  int allowed = 0;
  // The calls run from 1000 to 1095; the ten from 1000 to 1045 are allowed. The refused ones must
  // not count as sends, or the call at 2000 below would still find ten within its second.
  for (std::uint32_t t = 0; t < 100; t += 5) allowed += rules.MaySend(0, 1000 + t);
  EXPECT_EQ(allowed, 10) << "20 matches within 100 ms";
  EXPECT_TRUE(rules.MaySend(1, 1100)) << "each rule has its own allowance";
  // At 1999 the first send is 999 ms old and still counts; at 2000 it is 1000 ms old and frees one
  // place. That place is used at once, and the send at 1005 is then only 995 ms old.
  EXPECT_FALSE(rules.MaySend(0, 1999));
  EXPECT_TRUE(rules.MaySend(0, 2000)) << "a second after the first send";
  EXPECT_FALSE(rules.MaySend(0, 2000)) << "the one after it was at 1005";
  // Across the wrap of the 32-bit tick count.
  RuleSet wrapped;
  wrapped.SetRules({{.Pattern = "a", .Send = "x"}}, problems);
  // In unsigned arithmetic 0x10 lies 0x110, or 272 ms, after these ten sends, so it is refused;
  // 0x300 lies 0x400, or 1024 ms, after them, so it is allowed. A plain comparison would take both
  // for earlier times.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(wrapped.MaySend(0, 0xFFFFFF00u));
  EXPECT_FALSE(wrapped.MaySend(0, 0x00000010u));
  EXPECT_TRUE(wrapped.MaySend(0, 0x00000300u));
}

}  // namespace
