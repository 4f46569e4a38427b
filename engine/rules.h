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

 private:
  int Match(std::string_view line) const;  // 1 a match, 0 none, -1 gave up
  struct Compiled;
  explicit RuleMatcher(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

// Cuts received bytes into lines (ended by CR, LF or CR LF, across blocks) for the rules.
class LineCutter {
 public:
  // Calls `line` for each line that ends in `bytes`, without its ending, and once for a line
  // that reaches kMostRuleLineBytes.
  void Feed(std::string_view bytes, const std::function<void(std::string_view)>& line);
  void Reset();

 private:
  void Hold(std::string_view piece, const std::function<void(std::string_view)>& line);
  void End(std::string_view piece, const std::function<void(std::string_view)>& line);
  std::string open_;
  bool overlong_ = false;  // the open line was tested already at its cap
  bool lastWasCr_ = false;
};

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
  // rule's index and the line.
  void Feed(std::string_view bytes, const std::function<void(std::size_t, std::string_view)>& hit);
  // Whether rule `index` may send at TickCount `now`, counting the send when it may.
  bool MaySend(std::size_t index, std::uint32_t now);
  void ForgetOpenLine() { cutter_.Reset(); }

 private:
  std::vector<Rule> rules_;
  std::vector<std::optional<RuleMatcher>> matchers_;
  std::vector<std::uint64_t> counters_;
  std::vector<std::vector<std::uint32_t>> sends_;  // each rule's sends in the last window
  RuleFilter filter_;
  LineCutter cutter_;
  bool anyOn_ = false;
};
