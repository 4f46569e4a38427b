// The rule set looks at a line's bytes, pairs and literal text before it runs a pattern, and
// cuts lines with memchr: none of it may change a rule's outcome. Each case compares the set,
// fed in blocks cut anywhere, with each rule run plainly on each line of the whole text (PCRE2
// given the pattern and the line, nothing looked at first).

#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/highlight_colours.h"
#include "engine/line_highlight.h"
#include "engine/rules.h"

namespace {

using Hits = std::vector<std::pair<std::size_t, std::string>>;

// One rule matched as plainly as it can be.
class PlainRule {
 public:
  explicit PlainRule(const Rule& rule) : rule_(rule) {
    if (!rule.On || !rule.Regex) return;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rule.Pattern.data()), rule.Pattern.size(),
                          PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (code_ == nullptr) return;
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context_, 200000);  // as the rules give up
  }
  PlainRule(const PlainRule&) = delete;
  PlainRule& operator=(const PlainRule&) = delete;
  ~PlainRule() {
    pcre2_match_data_free(data_);
    pcre2_match_context_free(context_);
    pcre2_code_free(code_);
  }
  bool Matches(std::string_view line) const {
    if (!rule_.On) return false;
    if (!rule_.Regex) return line.find(rule_.Pattern) != std::string_view::npos;
    if (code_ == nullptr) return false;
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0, data_,
                       context_) >= 0;
  }

 private:
  Rule rule_;
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  pcre2_match_context* context_ = nullptr;
};

// The lines of a whole text, ended by CR, LF or CR LF, each tested up to the rules' cap.
std::vector<std::string> PlainLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string open;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      open += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(open.substr(0, kMostRuleLineBytes));
    open.clear();
  }
  return lines;
}

// What each rule, run on each line in turn, finds; and how many lines each matched.
Hits PlainHits(const std::vector<Rule>& rules, std::string_view text,
               std::vector<std::uint64_t>& counts) {
  std::vector<std::unique_ptr<PlainRule>> plain;
  for (const Rule& rule : rules) plain.push_back(std::make_unique<PlainRule>(rule));
  counts.assign(rules.size(), 0);
  Hits hits;
  for (const std::string& line : PlainLines(text)) {
    for (std::size_t i = 0; i < plain.size(); ++i) {
      if (!plain[i]->Matches(line)) continue;
      hits.emplace_back(i, line);
      ++counts[i];
    }
  }
  return hits;
}

// The set fed the text in blocks cut at `cuts` (ascending), and its counters.
Hits SetHits(const std::vector<Rule>& rules, std::string_view text,
             const std::vector<std::size_t>& cuts, std::vector<std::uint64_t>& counts,
             RuleSet::BlockSearch search) {
  RuleSet set;
  std::vector<std::string> problems;
  set.SetRules(rules, problems);
  set.SetBlockSearch(search);
  Hits hits;
  std::size_t from = 0;
  auto feed = [&](std::size_t to) {
    set.Feed(text.substr(from, to - from),
             [&](std::size_t index, std::string_view line) { hits.emplace_back(index, line); });
    from = to;
  };
  for (const std::size_t cut : cuts) feed(cut);
  feed(text.size());
  counts.clear();
  for (std::size_t i = 0; i < rules.size(); ++i) counts.push_back(set.Matches(i));
  return hits;
}

// Whichever way the set takes a block's lines: searched for each rule at once where the rule
// allows it (when few rules are left, or always) or tested one by one.
void ExpectSameAsPlain(const std::vector<Rule>& rules, std::string_view text,
                       const std::vector<std::size_t>& cuts) {
  std::vector<std::uint64_t> plainCounts, setCounts;
  const Hits plain = PlainHits(rules, text, plainCounts);
  for (const auto search :
       {RuleSet::BlockSearch::WhenFew, RuleSet::BlockSearch::Always, RuleSet::BlockSearch::Never}) {
    SCOPED_TRACE("block search " + std::to_string(static_cast<int>(search)));
    EXPECT_EQ(SetHits(rules, text, cuts, setCounts, search), plain);
    EXPECT_EQ(setCounts, plainCounts);
  }
}

// Rows where reading a literal out of the pattern could go wrong: each line matches plainly.
TEST(RuleSetReference, CraftedLinesMatchAsThePatternAloneMatches) {
  const struct {
    const char* name;
    Rule rule;
    const char* line;
  } rows[] = {
      {"caseless k and s as the Kelvin sign and the long s",
       {.Regex = true, .Pattern = "(?i)mask"},
       "MA\u017F\u212A"},
      {"a count from none", {.Regex = true, .Pattern = "ab{0,3}cd"}, "acd"},
      {"a count of two", {.Regex = true, .Pattern = "x{2}yz"}, "xxyz"},
      {"a repeat inside the literal", {.Regex = true, .Pattern = "abc+d"}, "abcccd"},
      {"the second alternative", {.Regex = true, .Pattern = "ERR|WARN"}, "a WARN"},
      {"caseless alternatives", {.Regex = true, .Pattern = "(?i)timeout|timed out"}, "TIMED OUT"},
      {"a class holding a bracket first", {.Regex = true, .Pattern = "[]x]yz"}, "]yz"},
      {"an escape sequence by hex", {.Regex = true, .Pattern = "\\x1b\\[31m"}, "\x1b[31mred"},
      {"a tab by its escape", {.Regex = true, .Pattern = "a\\tb"}, "a\tb"},
      {"a group between literals", {.Regex = true, .Pattern = "a(bc)?de"}, "ade"},
      {"an option in a group", {.Regex = true, .Pattern = "(?i:ab)cd"}, "ABcd"},
      {"an option halfway", {.Regex = true, .Pattern = "a(?i)BC"}, "abc"},
      {"quoted text", {.Regex = true, .Pattern = "a\\Q.b\\E"}, "a.b"},
      {"spaces of the extended option", {.Regex = true, .Pattern = "(?x) a b"}, "ab"},
      {"a line after bytes that are no UTF-8", {.Regex = true, .Pattern = "T=\\d"}, "\xff\xfeT=4"},
      {"a plain text with pattern signs", {.Pattern = "a(b"}, "xa(b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(PlainRule(row.rule).Matches(row.line)) << "the row's line matches plainly";
    const std::string text = std::string("before\r\n") + row.line + "\r\nafter\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      ExpectSameAsPlain({{.Pattern = "never"}, row.rule}, text, {cut});
    }
  }
}

// Pieces the random patterns are made of: literals, escapes, classes, groups, options and the
// syntax a literal is not read from.
constexpr const char* kAtoms[] = {
    "a",      "b",        "k",     "S",      "E",     "R",        ":",    "=",    "#",
    " ",      "\xc3\xa9", "\\.",   "\\x41",  "\\x6b", "\\t",      "\\d",  "\\w",  "\\s",
    "\\b",    "\\B",      ".",     "^",      "$",     "[a-c]",    "[^a]", "[]a]", "(ab|c)",
    "(?:ab)", "(?i:ab)",  "(?=a)", "(?<=b)", "(?i)",  "\\Qa.\\E", "(?x)", "\\K",  "(a)",
    "\\1",    "{",        "}",     "]",      "|",
};
constexpr const char* kRepeats[] = {"?",    "*",    "+",  "{2}", "{0,1}",
                                    "{1,}", "{,2}", "+?", "??",  "*+"};
// Pieces the random lines are made of, besides pieces of the patterns themselves.
constexpr const char* kLineBytes[] = {"a",      "b",      "k",  "K",    "s", "S",        "E",
                                      "R",      ":",      "=",  "#",    " ", "\xc3\xa9", "\xc3\x89",
                                      "\u212A", "\u017F", "\t", ".",    "A", "c",        "\xff",
                                      "ab",     "ER",     "1",  "\x1b", "]", "\r",       "\n"};

std::string RandomPattern(std::mt19937& random) {
  std::string pattern = random() % 6 == 0 ? "(?i)" : "";
  const std::size_t atoms = 1 + random() % 7;
  for (std::size_t i = 0; i < atoms; ++i) {
    pattern += kAtoms[random() % std::size(kAtoms)];
    if (random() % 4 == 0) pattern += kRepeats[random() % std::size(kRepeats)];
  }
  return pattern;
}

std::string RandomText(std::mt19937& random, const std::vector<Rule>& rules) {
  std::string text;
  const std::size_t pieces = 100 + random() % 400;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (random() % 3 == 0) {
      // A piece of a pattern: its literal text shows up in the lines.
      const std::string& pattern = rules[random() % rules.size()].Pattern;
      const std::size_t from = random() % (pattern.size() + 1);
      text += pattern.substr(from, random() % 6);
    } else {
      text += kLineBytes[random() % std::size(kLineBytes)];
    }
  }
  return text + "\n";
}

std::vector<std::size_t> RandomCuts(std::mt19937& random, std::size_t size) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = random() % 40; at < size; at += 1 + random() % 40) cuts.push_back(at);
  return cuts;
}

// Random patterns, alone (plain and as a pattern) and a hundred at once (more than one 64-bit
// word of the set's tables), on random text and on random bytes.
TEST(RuleSetReference, RandomRulesOnRandomTextMatchAsEachAloneMatches) {
  std::mt19937 random(38);
  for (int round = 0; round < 300; ++round) {
    const std::string pattern = RandomPattern(random);
    SCOPED_TRACE("pattern " + pattern);
    const std::vector<Rule> rules{{.Regex = true, .Pattern = pattern},
                                  {.Pattern = pattern.substr(0, 3)}};
    const std::string text = RandomText(random, rules);
    ExpectSameAsPlain(rules, text, RandomCuts(random, text.size()));
  }
  std::vector<Rule> many;
  for (std::size_t i = 0; i < kMostRules; ++i) {
    many.push_back({.On = i % 10 != 3, .Regex = i % 7 != 0, .Pattern = RandomPattern(random)});
  }
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string text = RandomText(random, many);
    if (round % 2 == 1) {
      for (char& c : text) c = static_cast<char>(random());
    }
    ExpectSameAsPlain(many, text, RandomCuts(random, text.size()));
  }
}

// Patterns that would find more, or less, in many lines searched at once than in each line
// alone: the text around the row's line makes the difference, and the set must still find what
// each line alone gives.
TEST(RuleSetReference, PatternsThatLookBeyondTheirLineMatchAsOnTheLineAlone) {
  const struct {
    const char* name;
    const char* pattern;
    const char* text;
  } rows[] = {
      {"an atomic group that takes the break", "(?>ab\\s|a)b", "x\r\nab\r\nab\n"},
      {"a possessive repeat that takes the break", "a[^x]*+", "a\r\nb\n"},
      {"a look ahead at the break", "b(?!\\r)", "ab\r\nb\n"},
      {"a look behind at the break", "(?<!\\n)a", "x\na\r\n"},
      {"the subject's end", "b\\z", "ab\r\nab\n"},
      {"the subject's end or a final break", "b\\Z", "ab\r\nab\n"},
      {"the subject's start", "\\Aa", "x\na\n"},
      {"the last match's end", "\\Gb", "a\nb\nbb\n"},
      {"a match's start reset", "a\\Kb", "a\r\nb\nab\n"},
      {"the line's start and end", "^ab$", "x\r\nab\r\n\rab\nabc\r\n"},
      {"a line end between CR and LF", "^\\s*$x", "\r\n\r\n"},
      {"the end of a line before CR LF", "b$", "ab\r\nb\rx\n"},
      {"an option that undoes the line ends", "(?-m)^b", "a\nb\n"},
      {"a space class across the break", "a\\s+b", "xa\r\nb\na b\n"},
      {"not a letter across the break", "a\\W+b", "a\r\nb\n"},
      {"any character with dot-all across the break", "(?s)a.b", "a\nb\na\rb\n"},
      {"a line break class", "a\\Rb", "a\r\nb\n"},
      {"a back reference to a group across the break", "(a\\s)\\1", "a\na\nx\n"},
      {"a word boundary at the line's ends", "\\bab\\b", "ab\r\nxab\nab\n"},
      {"a verb that commits", "a(*COMMIT)b|c", "ax\nc\n"},
      {"a recursion", "(a(?1)?b)", "aab\nab\n"},
      {"a conditional on a look ahead", "(?(?=a)ab|cd)", "ab\ncd\n"},
      {"the extended option hiding a class", "(?x)a#[\n^b", "a\nb\n"},
      {"quoted anchors", "\\Q^a$\\E", "^a$\n"},
      {"a match that may be empty", "x*", "\n\nab\n"},
      {"a text every match holds, across the break", "ab\\s*c", "xa\r\nb c\nabc\n"},
      {"bytes that are no UTF-8 before the break", "\\x{e9}", "\xc3\r\n\xa9\n\xc3\xa9\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = row.text;
    const std::vector<Rule> rules{{.Regex = true, .Pattern = row.pattern}};
    for (std::size_t cut = 0; cut <= text.size(); ++cut) ExpectSameAsPlain(rules, text, {cut});
  }
}

// Blocks as a fast line gives them, thousands of bytes, with lines around the cap: a search
// looks only at whole lines shorter than it, and the set still tests a longer line at its cap.
TEST(RuleSetReference, LongBlocksWithLinesAtTheCapMatchAsEachLineAloneMatches) {
  std::mt19937 random(4096);
  const std::vector<Rule> rules{{.Regex = true, .Pattern = "T=(\\d{6,})"},
                                {.Regex = true, .Pattern = "V=40\\d\\d [^O]"},
                                {.Regex = true, .Pattern = "^!{3,}"},
                                {.Regex = true, .Pattern = "x\\b"},
                                {.Pattern = "ERR"}};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string text;
    while (text.size() < 40000) {
      const std::size_t size =
          random() % 5 == 0 ? kMostRuleLineBytes - 2 + random() % 5 : random() % 40;
      std::string line;
      while (line.size() < size) {
        const char* pieces[] = {"T=1234567", "V=4012 x", "!!!", "x", "ERR", " ", "y", "T=12"};
        line += pieces[random() % std::size(pieces)];
      }
      line.resize(size);
      text += line + (random() % 3 == 0 ? "\r\n" : random() % 2 == 0 ? "\n" : "\r");
    }
    std::vector<std::size_t> cuts;
    for (std::size_t at = random() % 9000; at < text.size(); at += 1 + random() % 9000) {
      cuts.push_back(at);
    }
    ExpectSameAsPlain(rules, text, cuts);
  }
}

// The highlights look at a line's bytes before their patterns run too: each line shows in the
// colour of the first rule in the list that matches it plainly.
TEST(RuleSetReference, EachLineShowsInTheColourOfTheFirstRuleThatMatchesItPlainly) {
  std::mt19937 random(16);
  for (int round = 0; round < 40; ++round) {
    std::vector<Rule> rules;
    for (int i = 0; i < 8; ++i) {
      rules.push_back({.Regex = i % 3 != 0,
                       .Pattern = RandomPattern(random),
                       .Highlight = std::string(kHighlightColours[i % 6].name)});
    }
    std::vector<std::unique_ptr<PlainRule>> plain;
    for (const Rule& rule : rules) plain.push_back(std::make_unique<PlainRule>(rule));
    LineHighlighter highlighter;
    highlighter.SetRules(rules);
    for (const std::string& line : PlainLines(RandomText(random, rules))) {
      std::int32_t expected = rtl::kPaneColour;
      for (std::size_t i = 0; i < rules.size(); ++i) {
        if (!plain[i]->Matches(line)) continue;
        expected = *HighlightColourNamed(rules[i].Highlight);
        break;
      }
      const std::vector<HighlightedPiece> pieces = highlighter.Cut(line + "\n", false);
      ASSERT_EQ(pieces.size(), 1u);
      EXPECT_EQ(pieces[0].colour, expected) << "line " << line;
    }
  }
}

}  // namespace
