#include "engine/line_highlight.h"

#include <algorithm>
#include <optional>

#include "engine/highlight_colours.h"
#include "platform/rtl/device_colours.h"

namespace {

// A line that never ends is followed over at most this many pane lines.
constexpr int kMostOpenLines = 4096;

std::size_t LineEnd(std::string_view text, std::size_t from) {
  const std::size_t end = text.find_first_of("\r\n", from);
  return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

void LineHighlighter::SetRules(const std::vector<Rule>& rules) {
  rules_.clear();
  ForgetOpenLine();
  for (const Rule& rule : rules) {
    const auto colour = HighlightColourNamed(rule.Highlight);
    if (!rule.On || !colour) continue;
    std::string problem;
    if (auto matcher = RuleMatcher::Compile(rule, problem)) {
      rules_.push_back({std::move(*matcher), *colour});
    }
  }
  std::vector<std::optional<LineNeeds>> needs;
  for (const Colouring& rule : rules_) needs.emplace_back(rule.matcher.Needs());
  filter_.Set(needs);
}

void LineHighlighter::ForgetOpenLine() {
  open_.clear();
  openLines_ = 0;
  lastWasCr_ = false;
}

// The first rule in the list that matches, among those the line's bytes leave.
std::int32_t LineHighlighter::ColourOf(std::string_view line) const {
  std::int32_t colour = rtl::kPaneColour;
  bool found = false;
  filter_.Pick(line, [&](std::size_t index) {
    if (found || !rules_[index].matcher.Matches(line)) return;
    colour = rules_[index].colour;
    found = true;
  });
  return colour;
}

// Lines are cut as the rules cut them (rules.h: CR, LF or CR LF, a CR LF split between two texts
// being one break, the first kMostRuleLineBytes of a line tested), so a line is highlighted
// exactly when its rule matched it.
std::vector<HighlightedPiece> LineHighlighter::Cut(std::string_view text, bool continuing) {
  std::vector<HighlightedPiece> pieces;
  std::size_t cut = 0;  // where the next piece starts
  auto close = [&](std::size_t end, std::int32_t colour, int before) {
    if (!pieces.empty() && pieces.back().colour == colour && before == 0) {
      pieces.back().size += end - cut;
    } else {
      pieces.push_back({end - cut, colour, before});
    }
    cut = end;
  };
  auto hold = [this](std::string_view piece) {
    open_.append(piece.substr(0, kMostRuleLineBytes - open_.size()));
  };
  // The pane lines before this text that show pieces of the open line; a text that continues
  // the last line has that line as its own first.
  int earlier = continuing ? std::max(openLines_ - 1, 0) : openLines_;
  bool ended = false;
  std::size_t at = 0;
  while (at < text.size()) {
    if (lastWasCr_ && text[at] == '\n') {  // the LF of a CR LF cut between two texts
      lastWasCr_ = false;
      ++at;
      continue;
    }
    lastWasCr_ = false;
    const std::size_t end = LineEnd(text, at);
    const std::string_view piece = text.substr(at, end - at);
    if (end == text.size()) {
      hold(piece);
      break;
    }
    std::string_view line = piece.substr(0, kMostRuleLineBytes);
    if (!open_.empty()) {
      hold(piece);
      line = open_;
    }
    const std::int32_t colour = ColourOf(line);
    open_.clear();
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    lastWasCr_ = text[end] == '\r' && next == end + 1 && next == text.size();
    close(next, colour, colour == rtl::kPaneColour ? 0 : earlier);
    earlier = 0;
    ended = true;
    at = next;
  }
  if (cut < text.size() || pieces.empty()) close(text.size(), rtl::kPaneColour, 0);
  if (ended) {
    openLines_ = open_.empty() ? 0 : 1;
  } else {
    openLines_ = continuing ? std::max(openLines_, 1) : std::min(openLines_ + 1, kMostOpenLines);
  }
  return pieces;
}
