#pragma once
// Rules on received lines: each rule a pattern (a plain text, or a regular expression through
// PCRE2 with its JIT) tested on every line the device sends, and what to do when it matches.
// Pure: the bytes come in, the matches go out; automation.h acts on them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rule_filter.h"

// A line longer than this is tested on its first kMostRuleLineBytes; the rest waits for its end.
inline constexpr std::size_t kMostRuleLineBytes = 4096;
// A rule sends at most this many times in any kSendWindowMs of TickCount.
inline constexpr std::size_t kMostSendsPerWindow = 10;
inline constexpr std::uint32_t kSendWindowMs = 1000;
// Rules kept; more are not read.
inline constexpr std::size_t kMostRules = 100;

struct Rule {
  bool On = true;
  bool Regex = false;   // else a plain text found anywhere in the line
  std::string Pattern;  // PCRE2 syntax, UTF-8 when the line is
  std::string Send;     // sent on a match (escapes allowed); empty: nothing
  std::string Mark;     // written to the text log on a match; empty: nothing
  bool StopCapture = false;
  bool StopConnection = false;
  bool Tell = false;  // on the action line
  // The colour (highlight_colours.h, by name) the line shows in, in the received pane; empty:
  // its own. Rules kept before there were highlights have none.
  std::string Highlight;
  bool operator==(const Rule&) const = default;
};

// A rule as one line of the options file ("on\tregex\tERROR.*\tsend=..."; a tab or backslash in a
// value is escaped) and back; nullopt for a line that is no rule.
std::string RuleText(const Rule& rule);
std::optional<Rule> RuleFromText(std::string_view text);

// One rule's compiled pattern.
class RuleMatcher {
 public:
  // Compiles the pattern (a plain one as a literal); nullopt with `problem` set ("missing ) at
  // 4") when PCRE2 refuses it. An empty pattern matches every line.
  static std::optional<RuleMatcher> Compile(const Rule& rule, std::string& problem);
  RuleMatcher(RuleMatcher&&) noexcept;
  RuleMatcher& operator=(RuleMatcher&&) noexcept;
  ~RuleMatcher();
  bool Matches(std::string_view line) const;
  // What a line must hold for the pattern to match it.
  LineNeeds Needs() const;
  // Whether the pattern may be searched for in many lines at once (line_bound_patterns.h): its
  // matches are never empty, and one inside a line tells that line matches.
  bool SearchesLines() const;
  // The text every match holds, byte for byte (a plain rule's own); empty when none is known.
  const std::string& Text() const;
  // The first match in `text` that starts at `from` or after: 1 with [start, end) set, 0 for
  // none, -1 when the search gave up (the match limit); `start` and `end` stay unchanged then.
  int Search(std::string_view text, std::size_t from, std::size_t& start, std::size_t& end) const;

 private:
  int Match(std::string_view line) const;  // 1 a match, 0 none, -1 gave up
  struct Compiled;
  explicit RuleMatcher(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

// A block cut into lines, in order: a line begun in an earlier block and ended in this one; the
// lines wholly inside the block, as one text with their breaks (CR, LF or CR LF) between them
// and the last one's left off; and a line cut at its cap, which ends the block.
struct CutLines {
  std::optional<std::string_view> before;
  std::optional<std::string_view> inside;
  std::optional<std::string_view> capped;
};

// Cuts received bytes into lines (ended by CR, LF or CR LF, across blocks) for the rules.
class LineCutter {
 public:
  // Cuts `bytes`; a line begun in an earlier block and one cut at its cap are the cutter's own,
  // valid until the next Cut, Feed or Reset, the others views into `bytes`. A line longer than
  // kMostRuleLineBytes is given once, at its cap (the inside text holds such lines whole).
  void Cut(std::string_view bytes, CutLines& cut);
  // Appends to `lines` each line that ends in `bytes`, without its ending, and a line that
  // reaches kMostRuleLineBytes once, at its cap.
  void Feed(std::string_view bytes, std::vector<std::string_view>& lines);
  void Reset();

 private:
  void Hold(std::string_view piece, CutLines& cut);
  void End(std::string_view piece, CutLines& cut);
  std::string open_;
  // The lines made of open_ in the last Cut: the first line of a block, and the last (cut at
  // its cap).
  std::string ended_, capped_;
  bool overlong_ = false;  // the open line was tested already at its cap
  bool lastWasCr_ = false;
};

// Appends the lines of `text` (breaks CR, LF or CR LF between them, as CutLines::inside has
// them; an empty text is one empty line) to `lines`, each cut at kMostRuleLineBytes.
void SplitLines(std::string_view text, std::vector<std::string_view>& lines);

// The rules with their compiled patterns, counters and send allowance.
class RuleSet {
 public:
  // Compiles the rules that are on; `problems` gets "rule N: ..." for each refused pattern (that
  // rule then never matches).
  void SetRules(std::vector<Rule> rules, std::vector<std::string>& problems);
  const std::vector<Rule>& Rules() const { return rules_; }
  // Matches of rule `index` since the rules were set.
  std::uint64_t Matches(std::size_t index) const { return counters_.at(index); }
  bool AnyOn() const { return anyOn_; }

  // Tests every line ending in `bytes` against every rule that is on, in order; `hit` gets the
  // rule's index and the line (lines in order, and each line's rules in order).
  void Feed(std::string_view bytes, const std::function<void(std::size_t, std::string_view)>& hit);
  // Whether rule `index` may send at TickCount `now`, counting the send when it may.
  bool MaySend(std::size_t index, std::uint32_t now);
  void ForgetOpenLine() { cutter_.Reset(); }

  // How the lines wholly inside a block are tested: each alone, after a look at its bytes; or,
  // where the look at the whole block leaves only rules that allow it, and few of them, each
  // of those searched for once in the block (rule_search.cpp). Both find the same lines; the
  // search costs less where lines are short. Always searches however many rules are left;
  // Always and Never are for tests and benchmarks.
  enum class BlockSearch { WhenFew, Always, Never };
  void SetBlockSearch(BlockSearch how) { blockSearch_ = how; }

 private:
  // One line tested alone against the rules its bytes leave.
  void TestLine(std::string_view line,
                const std::function<void(std::size_t, std::string_view)>& hit);
  // The lines of CutLines::inside, in pieces of whole lines each shorter than a line's cap.
  void TestInside(std::string_view text,
                  const std::function<void(std::size_t, std::string_view)>& hit);
  // Searches whole lines shorter than a line's cap for the rules the look at their bytes leaves;
  // false (nothing done) where that is not the way for them.
  bool SearchLines(std::string_view text,
                   const std::function<void(std::size_t, std::string_view)>& hit);
  // Rule `index` searched for in `text` (SearchLines): a line found to match, or that holds the
  // text the rule's matches hold, or that a search gave up on, goes to found_.
  void SearchRule(std::size_t index, std::string_view text);
  // Whether rule `index` is searched for by the text its matches hold rather than by its
  // pattern: a text of a few bytes is found at a fraction of the cost of a pattern's start.
  bool SearchableText(std::size_t index) const;

  std::vector<Rule> rules_;
  std::vector<std::optional<RuleMatcher>> matchers_;
  std::vector<std::uint64_t> counters_;
  std::vector<std::vector<std::uint32_t>> sends_;  // each rule's sends in the last window
  RuleFilter filter_;
  LineCutter cutter_;
  bool anyOn_ = false;
  BlockSearch blockSearch_ = BlockSearch::WhenFew;
  // The rules that may be searched for in a block; whether a rule that may not is looked for
  // in every block (it asks for no pair of bytes), which leaves no block to a search.
  std::vector<std::uint64_t> searchable_;
  bool unsearchableEverywhere_ = false;
  // Pieces of blocks to test line by line before the next look at a whole one, and how many
  // after the next look that finds too many rules left.
  int skippedLooks_ = 0;
  int nextSkippedLooks_ = 1;
  // Scratch of SearchLines: the rules the block's bytes leave, and the lines found, each with
  // its rule, as [start, end) in the searched text; `alone`: to be tested alone first.
  struct FoundLine {
    std::size_t start, end, rule;
    bool alone;
  };
  std::vector<std::uint64_t> left_;
  std::vector<FoundLine> found_;
  std::vector<std::string_view> lines_;
};
