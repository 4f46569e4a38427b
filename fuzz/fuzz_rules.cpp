// Rule patterns against received text: any pattern compiles or is refused with a reason, any
// rule is kept and read back the same, the lines the rules see do not depend on how the bytes
// were cut into blocks nor on whether a block's lines are searched at once or tested one by one,
// a plain pattern matches the lines its quoted regular expression matches, and every line a
// pattern matches, run plainly through PCRE2, holds the literal text read out of the pattern
// (pattern_literals.h).
//
// The input: a byte of switches, the pattern up to the first zero byte, then the received text;
// the switches' high bits pick where the text is cut into two blocks.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/pattern_literals.h"
#include "engine/rules.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

void Check(bool fact) {
  if (!fact) std::abort();
}

bool Ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

using Hits = std::vector<std::pair<std::size_t, std::string>>;

Hits Feed(RuleSet& rules, const std::vector<std::string_view>& blocks) {
  Hits hits;
  for (std::string_view block : blocks) {
    rules.Feed(block, [&](std::size_t index, std::string_view line) {
      Check(line.size() <= kMostRuleLineBytes);
      Check(line.find_first_of("\r\n") == std::string_view::npos);
      hits.emplace_back(index, line);
    });
  }
  return hits;
}

// Whether the pattern, given to PCRE2 as the rules give it but with nothing looked at first,
// matches the line; nullopt when it does not compile or gives up.
class PlainPattern {
 public:
  explicit PlainPattern(const std::string& pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (code_ == nullptr) return;
    // Through the JIT, as the rules run it: PCRE2's interpreter differs from it on some bytes
    // that are no UTF-8 (\z before them at a line's end).
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context_, 200000);
  }
  ~PlainPattern() {
    pcre2_match_data_free(data_);
    pcre2_match_context_free(context_);
    pcre2_code_free(code_);
  }
  std::optional<bool> Matches(std::string_view line) const {
    if (code_ == nullptr) return std::nullopt;
    const int result = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0,
                                   0, data_, context_);
    if (result >= 0) return true;
    if (result == PCRE2_ERROR_NOMATCH) return false;
    return std::nullopt;
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  pcre2_match_context* context_ = nullptr;
};

bool HoldsAPair(std::string_view line, const std::vector<BytePair>& pairs) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    const auto pair = static_cast<BytePair>(static_cast<unsigned char>(line[i - 1]) << 8 |
                                            static_cast<unsigned char>(line[i]));
    for (const BytePair wanted : pairs) {
      if (pair == wanted) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t switches = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t zero = rest.find('\0');
  const std::string pattern(rest.substr(0, zero));
  const std::string_view text = zero == std::string_view::npos ? "" : rest.substr(zero + 1);

  const Rule rule{.On = (switches & 1) == 0,
                  .Regex = (switches & 2) != 0,
                  .Pattern = pattern,
                  .Send = (switches & 4) != 0 ? pattern : "",
                  .Tell = true};
  const auto back = RuleFromText(RuleText(rule));
  Check(back.has_value() && *back == rule);

  std::string problem;
  const auto matcher = RuleMatcher::Compile(rule, problem);
  Check(matcher.has_value() == problem.empty());

  // The same rules fed the text whole, and cut in two.
  const Rule plain{.Pattern = pattern, .Tell = true};
  std::vector<Rule> list{rule, plain};
  const bool quotable = Ascii(pattern) && pattern.find("\\E") == std::string::npos;
  if (quotable) list.push_back({.Regex = true, .Pattern = "\\Q" + pattern + "\\E", .Tell = true});
  std::vector<std::string> problems;
  RuleSet whole, cut, searched, alone;
  whole.SetRules(list, problems);
  cut.SetRules(list, problems);
  // A block's lines searched for each rule at once wherever the rule allows it, and each line
  // tested alone: the same lines.
  searched.SetRules(list, problems);
  searched.SetBlockSearch(RuleSet::BlockSearch::Always);
  alone.SetRules(list, problems);
  alone.SetBlockSearch(RuleSet::BlockSearch::Never);
  const std::size_t at = text.empty() ? 0 : (switches >> 3) % (text.size() + 1);
  const Hits once = Feed(whole, {text});
  const Hits twice = Feed(cut, {text.substr(0, at), text.substr(at)});
  Check(once == twice);
  Check(Feed(searched, {text.substr(0, at), text.substr(at)}) == once);
  Check(Feed(alone, {text}) == once);

  // The set, which runs a pattern only on the lines whose bytes meet its needs, finds what each
  // rule run on every line finds.
  Hits each;
  LineCutter cutter;
  std::vector<std::optional<RuleMatcher>> matchers;
  for (const Rule& one : list) {
    std::string refused;
    matchers.push_back(one.On ? RuleMatcher::Compile(one, refused) : std::nullopt);
  }
  std::vector<std::string_view> lines;
  cutter.Feed(text, lines);
  for (const std::string_view line : lines) {
    for (std::size_t i = 0; i < matchers.size(); ++i) {
      if (matchers[i] && matchers[i]->Matches(line)) each.emplace_back(i, line);
    }
  }
  Check(each == once);

  // The literal text read out of the pattern is in every line the pattern matches plainly, and
  // the rule's matcher, which looks for it first, matches the lines the pattern does.
  const PlainPattern plainPattern(pattern);
  const PatternLiterals literals = LiteralsOf(pattern, true);
  std::string refused;
  const auto regex = RuleMatcher::Compile({.Regex = true, .Pattern = pattern}, refused);
  for (const std::string_view line : lines) {
    const std::optional<bool> plainly = plainPattern.Matches(line);
    if (!plainly || !*plainly) continue;
    Check(regex && regex->Matches(line));
    Check(literals.pairs.empty() || HoldsAPair(line, literals.pairs));
    Check(line.find(literals.text) != std::string_view::npos);
  }

  if (quotable) {
    // Each line the plain rule (index 1) matched, the quoted one (index 2) matched too, on an
    // ASCII line where one byte is one character.
    for (const auto& [index, line] : once) {
      if (index != 1 || !Ascii(line)) continue;
      bool quoted = false;
      for (const auto& [other, same] : once) quoted = quoted || (other == 2 && same == line);
      Check(quoted);
    }
  }
  return 0;
}
