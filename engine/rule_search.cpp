// The lines wholly inside a block, searched for each rule at once instead of tested one by one:
// on short lines, cutting each line, looking at its bytes and starting a pattern on it cost more
// than the pattern's look at the bytes, and a rule whose pair of bytes every line holds ("T=" on
// a line of readings) started on every line.

#include <algorithm>
#include <bit>

#include "engine/line_breaks.h"
#include "engine/rules.h"

namespace {

// Rules left by a block's bytes that are searched for at most; with more, the lines are tested
// one by one, where one look at a line's bytes serves every rule.
constexpr int kMostSearched = 4;
// The least text searched for instead of a pattern.
constexpr std::size_t kLeastSearchedText = 3;
// Blocks tested line by line at most, after a look at a whole one found too many rules left.
constexpr int kMostSkippedLooks = 16;

// The start of the line that holds `at`, looking back no further than `from` (a line's start).
std::size_t LineStart(std::string_view text, std::size_t at, std::size_t from) {
  while (at > from && !IsLineBreak(text[at - 1])) --at;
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
  for (std::size_t at = 0; at <= text.size();) {
    std::string_view piece = text.substr(at);
    std::size_t next = text.size() + 1;  // none: this piece is the last
    if (piece.size() >= kMostRuleLineBytes) {
      const std::size_t last = LastLineBreak(piece.substr(0, kMostRuleLineBytes));
      if (last == std::string_view::npos) {
        // A line that reaches its cap.
        TestLine(piece.substr(0, kMostRuleLineBytes), hit);
        const std::size_t end = NextLineBreak(text, at + kMostRuleLineBytes);
        if (end == text.size()) return;
        at = PastLineBreak(text, end);
        continue;
      }
      const bool crLf = piece[last] == '\n' && last > 0 && piece[last - 1] == '\r';
      piece = piece.substr(0, crLf ? last - 1 : last);
      next = PastLineBreak(text, at + last);
    }
    if (!SearchLines(piece, hit)) {
      lines_.clear();
      SplitLines(piece, lines_);
      for (const std::string_view line : lines_) TestLine(line, hit);
    }
    at = next;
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
        const std::size_t lineEnd = NextLineBreak(text, at);
        found_.push_back({at, lineEnd, index, true});
        if (lineEnd == text.size()) return;
        at = PastLineBreak(text, lineEnd);
      }
    }
    // A match that starts on a break tells that the line before holds none.
    if (IsLineBreak(text[start])) {
      from = PastLineBreak(text, start);
      continue;
    }
    const std::size_t lineStart = LineStart(text, start, from);
    const std::size_t lineEnd = NextLineBreak(text, start);
    // A match inside the line tells it matches; the text inside it, that its pattern may. The
    // text across its end says the line holds none; a match across it tells nothing of it.
    if (end <= lineEnd) {
      found_.push_back({lineStart, lineEnd, index, byText});
    } else if (!byText) {
      found_.push_back({lineStart, lineEnd, index, true});
    }
    if (lineEnd == text.size()) return;
    from = PastLineBreak(text, lineEnd);
  }
}
