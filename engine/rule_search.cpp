// The lines wholly inside a block, searched for each rule at once instead of tested one by one:
// on short lines, cutting each line, looking at its bytes and starting a pattern on it cost more
// than the pattern's look at the bytes, and a rule whose pair of bytes every line holds ("T=" on
// a line of readings) started on every line.

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/rules.h"

namespace {

// Rules left by a block's bytes that are searched for at most; with more, the lines are tested
// one by one, where one look at a line's bytes serves every rule.
constexpr int kMostSearched = 4;
// The least text searched for instead of a pattern.
constexpr std::size_t kLeastSearchedText = 3;
// Blocks tested line by line at most, after a look at a whole one found too many rules left.
constexpr int kMostSkippedLooks = 16;

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

std::size_t PastBreak(std::string_view text, std::size_t at) {
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

// The first CR or LF from `at`, or the end.
std::size_t NextBreak(std::string_view text, std::size_t at) {
  const std::size_t end = text.find_first_of("\r\n", at);
  return end == std::string_view::npos ? text.size() : end;
}

// The start of the line that holds `at`, looking back no further than `from` (a line's start).
std::size_t LineStart(std::string_view text, std::size_t at, std::size_t from) {
  while (at > from && !IsBreak(text[at - 1])) --at;
  return at;
}

}  // namespace

bool RuleSet::SearchableText(std::size_t index) const {
  return rules_[index].Regex && matchers_[index]->Text().size() >= kLeastSearchedText;
}

// Pieces of whole lines, each shorter than a line's cap: no line in them is cut, so a search
// sees each line as a test alone would. A longer line is tested alone, at its cap.
void RuleSet::TestInside(std::string_view text,
                         const std::function<void(std::size_t, std::string_view)>& hit) {
  std::size_t at = 0;
  for (;;) {
    std::string_view piece = text.substr(at);
    if (piece.size() >= kMostRuleLineBytes) {
      const std::string_view window = piece.substr(0, kMostRuleLineBytes);
      const std::size_t last = window.find_last_of("\r\n");
      if (last == std::string_view::npos) {
        // A line that reaches its cap.
        TestLine(window, hit);
        const std::size_t end = NextBreak(text, at + kMostRuleLineBytes);
        if (end == text.size()) return;
        at = PastBreak(text, end);
        continue;
      }
      const bool crLf = piece[last] == '\n' && last > 0 && piece[last - 1] == '\r';
      piece = piece.substr(0, crLf ? last - 1 : last);
      at = PastBreak(text, at + last);
    } else {
      at = text.size() + 1;
    }
    if (!SearchLines(piece, hit)) {
      lines_.clear();
      SplitLines(piece, lines_);
      for (const std::string_view line : lines_) TestLine(line, hit);
    }
    if (at > text.size()) return;
  }
}

bool RuleSet::SearchLines(std::string_view text,
                          const std::function<void(std::size_t, std::string_view)>& hit) {
  if (blockSearch_ == BlockSearch::Never || unsearchableEverywhere_) return false;
  // Where blocks leave many rules, the look at a whole block only adds to the look at each line:
  // it is skipped for a while, longer each time it finds too many.
  if (blockSearch_ == BlockSearch::WhenFew && skippedLooks_ > 0) {
    --skippedLooks_;
    return false;
  }
  filter_.RulesWithPairsIn(text, left_);
  int count = 0;
  bool searchable = true;
  for (std::size_t word = 0; word < left_.size(); ++word) {
    searchable = searchable && (left_[word] & ~searchable_[word]) == 0;
    count += std::popcount(left_[word]);
  }
  if (!searchable || (count > kMostSearched && blockSearch_ != BlockSearch::Always)) {
    skippedLooks_ = nextSkippedLooks_;
    nextSkippedLooks_ = std::min(nextSkippedLooks_ * 2, kMostSkippedLooks);
    return false;
  }
  nextSkippedLooks_ = 1;
  found_.clear();
  for (std::size_t word = 0; word < left_.size(); ++word) {
    for (std::uint64_t bits = left_[word]; bits != 0; bits &= bits - 1) {
      SearchRule(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)), text);
    }
  }
  // In the order a test line by line gives them: by line, then by rule.
  std::ranges::sort(found_, [](const FoundLine& a, const FoundLine& b) {
    return a.start != b.start ? a.start < b.start : a.rule < b.rule;
  });
  for (const FoundLine& found : found_) {
    const std::string_view line = text.substr(found.start, found.end - found.start);
    if (found.alone && !matchers_[found.rule]->Matches(line)) continue;
    ++counters_[found.rule];
    hit(found.rule, line);
  }
  return true;
}

// The search goes on from the line after each one found: a line's first match is enough. The
// lines before the one a match starts in hold none, as a match inside one of them would have been
// found first (the pattern looks at nothing outside its match, line_bound_patterns.h).
void RuleSet::SearchRule(std::size_t index, std::string_view text) {
  const RuleMatcher& matcher = *matchers_[index];
  const bool byText = SearchableText(index);
  const std::string_view wanted = matcher.Text();
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t start = 0, end = 0;
    int result = 0;
    if (byText) {
      start = text.find(wanted, from);
      end = start + wanted.size();
      result = start == std::string_view::npos ? 0 : 1;
    } else {
      result = matcher.Search(text, from, start, end);
    }
    if (result == 0) return;
    if (result < 0) {
      // Given up: the lines left are tested alone, each within the limit of its own.
      for (std::size_t at = from;;) {
        const std::size_t lineEnd = NextBreak(text, at);
        found_.push_back({at, lineEnd, index, true});
        if (lineEnd == text.size()) return;
        at = PastBreak(text, lineEnd);
      }
    }
    // A match that starts on a break tells that the line before holds none.
    if (IsBreak(text[start])) {
      from = PastBreak(text, start);
      continue;
    }
    const std::size_t lineStart = LineStart(text, start, from);
    const std::size_t lineEnd = NextBreak(text, start);
    // A match inside the line tells it matches; the text inside it, that its pattern may. The
    // text across its end says the line holds none; a match across it tells nothing of it.
    if (end <= lineEnd) {
      found_.push_back({lineStart, lineEnd, index, byText});
    } else if (!byText) {
      found_.push_back({lineStart, lineEnd, index, true});
    }
    if (lineEnd == text.size()) return;
    from = PastBreak(text, lineEnd);
  }
}
