/*
 * Narrows the rules to those that may match, with bit tables indexed by byte value in which each
 * rule has one bit. Set builds the tables and sizes the scratch; until it has run, nothing is
 * picked. RulesWithPairsIn weighs a text by its pairs alone, while Look leaves one line's
 * candidates in picked_ for Pick to walk. Look writes shared scratch although const, as does
 * RulesWithPairsIn beyond 64 rules, so calls on one filter must not overlap.
 */
#include "engine/rule_filter.h"

#include <algorithm>

namespace {

// The rules (of one word) whose pairs the bytes hold, from the tables of the bytes that start
// and that end them.
std::uint64_t PairRules(const std::uint64_t* firsts, const std::uint64_t* seconds,
                        const unsigned char* bytes, std::size_t size) {
  std::uint64_t rules = 0, before = 0;
  std::size_t i = 0;
  // Four bytes a step: the loop's own count and test cost as much as a byte's look.
  for (; i + 4 <= size; i += 4) {
    const unsigned a = bytes[i], b = bytes[i + 1], c = bytes[i + 2], d = bytes[i + 3];
    // A rule survives an AND only if one byte starts a pair of its own and the next ends one: in
    // "xok!" a rule asking for "ok" shows up in firsts[b] & seconds[c].
    rules |= (before & seconds[a]) | (firsts[a] & seconds[b]) | (firsts[b] & seconds[c]) |
             (firsts[c] & seconds[d]);
    // Carried over so that a pair split between two steps, or between the last step and the tail
    // loop, is still found.
    before = firsts[d];
  }
  for (; i < size; ++i) {
    rules |= before & seconds[bytes[i]];
    before = firsts[bytes[i]];
  }
  return rules;
}

}  // namespace

void RuleFilter::Set(const std::vector<std::optional<LineNeeds>>& rules) {
  // Rounded up: 64 rules take one word, 65 take two.
  words_ = (rules.size() + 63) / 64;
  starts_.assign(256 * words_, 0);
  required_.assign(256 * words_, 0);
  lineStarts_.assign(256 * words_, 0);
  pairFirsts_.assign(256 * words_, 0);
  pairSeconds_.assign(256 * words_, 0);
  anyStart_.assign(words_, 0);
  anyRequired_.assign(words_, 0);
  anyPair_.assign(words_, 0);
  able_.assign(words_, 0);
  leastBytes_.assign(rules.size(), 0);
  picked_.assign(words_, 0);
  seenStart_.assign(words_, 0);
  seenRequired_.assign(words_, 0);
  seenPair_.assign(words_, 0);
  before_.assign(words_, 0);
  for (std::size_t index = 0; index < rules.size(); ++index) {
    if (!rules[index]) continue;
    const LineNeeds& needs = *rules[index];
    const std::size_t word = index / 64;
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    able_[word] |= bit;
    leastBytes_[index] = needs.leastBytes;
    // An empty line shows no byte, so without this bit it would lose even a rule that asks
    // nothing.
    if (needs.startBytes.all()) anyStart_[word] |= bit;
    if (needs.requiredBytes.all()) anyRequired_[word] |= bit;
    if (needs.pairs.empty()) anyPair_[word] |= bit;
    for (std::size_t byte = 0; byte < 256; ++byte) {
      // With two words, rule 70 is bit 6 of word 1: for byte 65 it goes into entry 65 * 2 + 1 =
      // 131.
      if (needs.startBytes[byte]) starts_[byte * words_ + word] |= bit;
      if (needs.requiredBytes[byte]) required_[byte * words_ + word] |= bit;
      if (!needs.atLineStart || needs.startBytes[byte]) lineStarts_[byte * words_ + word] |= bit;
    }
    for (const BytePair pair : needs.pairs) {
      pairFirsts_[static_cast<std::size_t>(pair >> 8) * words_ + word] |= bit;
      pairSeconds_[static_cast<std::size_t>(pair & 0xFFu) * words_ + word] |= bit;
    }
  }
}

void RuleFilter::RulesWithPairsIn(std::string_view text, std::vector<std::uint64_t>& rules) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  rules.assign(words_, 0);
  if (words_ == 1) {
    rules[0] =
        (PairRules(pairFirsts_.data(), pairSeconds_.data(), bytes, text.size()) | anyPair_[0]) &
        able_[0];
    return;
  }
  // Left as it was, the last text's final byte could form a false pair with this one's first.
  std::fill(before_.begin(), before_.end(), 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = bytes[i] * words_;
    for (std::size_t word = 0; word < words_; ++word) {
      rules[word] |= before_[word] & pairSeconds_[at + word];
      before_[word] = pairFirsts_[at + word];
    }
  }
  for (std::size_t word = 0; word < words_; ++word) {
    rules[word] = (rules[word] | anyPair_[word]) & able_[word];
  }
}

// The pairs first, on their own. A rule's pair says more than its single bytes, which are looked
// at only for the rules that ask for no pair: most lines need no second look.
void RuleFilter::Look(std::string_view line) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t size = line.size();
  // Up to 64 rules, the common case, in registers.
  if (words_ == 1) {
    const std::uint64_t pair = PairRules(pairFirsts_.data(), pairSeconds_.data(), bytes, size);
    picked_[0] = (pair | anyPair_[0]) & able_[0];
    // An empty line has no first byte to look up.
    if (size != 0) picked_[0] &= lineStarts_[bytes[0]];
    if ((picked_[0] & anyPair_[0]) == 0) return;
    std::uint64_t start = 0, required = 0;
    for (std::size_t i = 0; i < size; ++i) {
      start |= starts_[bytes[i]];
      required |= required_[bytes[i]];
    }
    // OR with ~anyPair_ keeps the rules picked by a pair, whatever their single bytes.
    picked_[0] &= ((start | anyStart_[0]) & (required | anyRequired_[0])) | ~anyPair_[0];
    return;
  }
  std::fill(seenStart_.begin(), seenStart_.end(), 0);
  std::fill(seenRequired_.begin(), seenRequired_.end(), 0);
  std::fill(seenPair_.begin(), seenPair_.end(), 0);
  std::fill(before_.begin(), before_.end(), 0);
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t at = bytes[i] * words_;
    for (std::size_t word = 0; word < words_; ++word) {
      seenStart_[word] |= starts_[at + word];
      seenRequired_[word] |= required_[at + word];
      seenPair_[word] |= before_[word] & pairSeconds_[at + word];
      before_[word] = pairFirsts_[at + word];
    }
  }
  const std::size_t first = size == 0 ? 0 : bytes[0] * words_;
  for (std::size_t word = 0; word < words_; ++word) {
    // Here single bytes count for rules with pairs too, so this path may pick fewer than the
    // one-word path would.
    picked_[word] = (seenStart_[word] | anyStart_[word]) &
                    (seenRequired_[word] | anyRequired_[word]) &
                    (seenPair_[word] | anyPair_[word]) & able_[word];
    if (size != 0) picked_[word] &= lineStarts_[first + word];
  }
}
