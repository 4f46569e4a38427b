#pragma once
// The highlight rules' look at what the received pane shows: the text of each packet (or piece
// of a long one) is cut where its lines end, and each line that a rule with a highlight matches
// is appended in that rule's colour (the first such rule in the list wins). A line cut across
// packets is matched when its end comes; the pane lines already showing its first pieces take
// the colour then too. Pure: the text comes in, its pieces and their colours go out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rules.h"
#include "platform/rtl/device_colours.h"

// A stretch of an appended text, to be appended in `colour` (rtl::kPaneColour: none), with the
// `before` pane lines before it (the earlier pieces of its first line) drawn in it too.
struct HighlightedPiece {
  std::size_t size = 0;
  std::int32_t colour = rtl::kPaneColour;
  int before = 0;
  bool operator==(const HighlightedPiece&) const = default;
};

class LineHighlighter {
 public:
  // Takes the rules that are on and have a known highlight colour; a pattern that does not
  // compile highlights nothing (the rules themselves tell it).
  void SetRules(const std::vector<Rule>& rules);
  bool Active() const { return !rules_.empty(); }
  // The pieces of `text` in order, their sizes adding up to its size (one empty piece for an
  // empty text). `continuing`: the text continues the pane's last line; otherwise it starts a
  // new pane line.
  std::vector<HighlightedPiece> Cut(std::string_view text, bool continuing);
  // Forgets the line that was open (the panes were emptied).
  void ForgetOpenLine();

 private:
  std::int32_t ColourOf(std::string_view line) const;
  struct Colouring {
    RuleMatcher matcher;
    std::int32_t colour;
  };
  std::vector<Colouring> rules_;
  RuleFilter filter_;  // which rules a line's bytes leave worth running
  std::string open_;   // the line not yet ended, up to kMostRuleLineBytes
  int openLines_ = 0;  // the pane lines that show pieces of it
  bool lastWasCr_ = false;
};
