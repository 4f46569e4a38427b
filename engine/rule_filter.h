#pragma once
// A quick look at a line before the rules' patterns run on it. Each compiled pattern tells what
// any line it matches must hold (PCRE2 keeps this to skip where no match can start: the byte a
// match starts with, a byte it must contain, its least length); one pass over the line's bytes
// picks the rules whose needs it meets, and only their patterns run. Most lines need none. A
// pattern's literal text (pattern_literals.h) adds two bytes side by side it must find: single
// bytes are common on a line, and such a pair is not.

#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/pattern_literals.h"

// What a line must hold for one pattern to match it. A set with every byte asks nothing.
struct LineNeeds {
  std::bitset<256> startBytes;     // a match starts with one of these
  std::bitset<256> requiredBytes;  // a match holds one of these
  std::size_t leastBytes = 0;      // a match is at least this long
  bool atLineStart = false;        // a match starts at the line's start
  std::vector<BytePair> pairs;     // a match holds one of these; none: asks for none
  static LineNeeds Any() {
    LineNeeds needs;
    needs.startBytes.set();
    needs.requiredBytes.set();
    return needs;
  }
};

class RuleFilter {
 public:
  // One entry per rule, in order; nullopt for a rule that never matches (off or refused).
  void Set(const std::vector<std::optional<LineNeeds>>& rules);
  // The rules (words of 64, as many as the rules need) that ask for no pair, or whose pairs
  // `text` holds: the only rules that may match a line of it.
  void RulesWithPairsIn(std::string_view text, std::vector<std::uint64_t>& rules) const;
  // Calls `pick(index)`, in order, for each rule whose needs `line` meets.
  template <typename Each>
  void Pick(std::string_view line, Each&& pick) const {
    Look(line);
    for (std::size_t word = 0; word < picked_.size(); ++word) {
      for (std::uint64_t bits = picked_[word]; bits != 0; bits &= bits - 1) {
        const std::size_t index = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        if (line.size() >= leastBytes_[index]) pick(index);
      }
    }
  }

 private:
  void Look(std::string_view line) const;
  std::size_t words_ = 0;  // 64 rules to a word
  // For each byte value, the rules whose start (or required) bytes hold it, words_ words each.
  std::vector<std::uint64_t> starts_, required_;
  // For each byte value, the rules a line starting with it may match (all but the ones that
  // start at the line's start with another byte).
  std::vector<std::uint64_t> lineStarts_;
  // The rules that ask nothing of the start (or of the required byte); the rules that can match.
  std::vector<std::uint64_t> anyStart_, anyRequired_, able_;
  std::vector<std::size_t> leastBytes_;
  // For each byte value, the rules that ask for a pair starting (or ending) with it; the rules
  // that ask for no pair. A byte that starts one of a rule's pairs followed by one that ends one
  // of them is taken as one of its pairs: both cases of "ok" are four pairs, and all are met.
  std::vector<std::uint64_t> pairFirsts_, pairSeconds_, anyPair_;
  // The last look's rules, and the scratch it was worked out in.
  mutable std::vector<std::uint64_t> picked_, seenStart_, seenRequired_, seenPair_, before_;
};
