#include "engine/rule_filter.h"

#include <algorithm>

namespace {

constexpr std::size_t kPairs = 65536;

}  // namespace

void RuleFilter::Set(const std::vector<std::optional<LineNeeds>>& rules) {
  words_ = (rules.size() + 63) / 64;
  starts_.assign(256 * words_, 0);
  required_.assign(256 * words_, 0);
  lineStarts_.assign(256 * words_, 0);
  anyStart_.assign(words_, 0);
  anyRequired_.assign(words_, 0);
  anyPair_.assign(words_, 0);
  able_.assign(words_, 0);
  leastBytes_.assign(rules.size(), 0);
  picked_.assign(words_, 0);
  seenStart_.assign(words_, 0);
  seenRequired_.assign(words_, 0);
  seenPair_.assign(words_, 0);
  pairSeen_.assign(kPairs / 64, 0);
  pairs_.clear();
  for (const auto& needs : rules) {
    if (needs) pairs_.insert(pairs_.end(), needs->pairs.begin(), needs->pairs.end());
  }
  std::sort(pairs_.begin(), pairs_.end());
  pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
  pairRules_.assign(pairs_.size() * words_, 0);
  for (std::size_t index = 0; index < rules.size(); ++index) {
    if (!rules[index]) continue;
    const LineNeeds& needs = *rules[index];
    const std::size_t word = index / 64;
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    able_[word] |= bit;
    leastBytes_[index] = needs.leastBytes;
    if (needs.startBytes.all()) anyStart_[word] |= bit;
    if (needs.requiredBytes.all()) anyRequired_[word] |= bit;
    if (needs.pairs.empty()) anyPair_[word] |= bit;
    for (std::size_t byte = 0; byte < 256; ++byte) {
      if (needs.startBytes[byte]) starts_[byte * words_ + word] |= bit;
      if (needs.requiredBytes[byte]) required_[byte * words_ + word] |= bit;
      if (!needs.atLineStart || needs.startBytes[byte]) lineStarts_[byte * words_ + word] |= bit;
    }
    for (const BytePair pair : needs.pairs) {
      pairSeen_[pair / 64] |= std::uint64_t{1} << (pair % 64);
      const auto at = std::lower_bound(pairs_.begin(), pairs_.end(), pair) - pairs_.begin();
      pairRules_[static_cast<std::size_t>(at) * words_ + word] |= bit;
    }
  }
}

const std::uint64_t* RuleFilter::RulesOfPair(unsigned pair) const {
  const auto at = std::lower_bound(pairs_.begin(), pairs_.end(), pair) - pairs_.begin();
  return &pairRules_[static_cast<std::size_t>(at) * words_];
}

// The pairs first, on their own: on most lines they rule out every rule that asks for one, and
// the single bytes need not be looked at.
void RuleFilter::Look(std::string_view line) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t size = line.size();
  const std::size_t first = size == 0 ? 0 : bytes[0] * words_;
  // Up to 64 rules, the common case, in registers.
  if (words_ == 1) {
    std::uint64_t pair = 0;
    for (std::size_t i = 1; i < size; ++i) {
      const unsigned two = static_cast<unsigned>(bytes[i - 1]) << 8 | bytes[i];
      if (((pairSeen_[two / 64] >> (two % 64)) & 1) != 0) pair |= *RulesOfPair(two);
    }
    picked_[0] = (pair | anyPair_[0]) & able_[0];
    if (size != 0) picked_[0] &= lineStarts_[first];
    if (picked_[0] == 0) return;
    std::uint64_t start = 0, required = 0;
    for (std::size_t i = 0; i < size; ++i) {
      start |= starts_[bytes[i]];
      required |= required_[bytes[i]];
    }
    picked_[0] &= (start | anyStart_[0]) & (required | anyRequired_[0]);
    return;
  }
  std::fill(seenStart_.begin(), seenStart_.end(), 0);
  std::fill(seenRequired_.begin(), seenRequired_.end(), 0);
  std::fill(seenPair_.begin(), seenPair_.end(), 0);
  for (std::size_t i = 1; i < size; ++i) {
    const unsigned two = static_cast<unsigned>(bytes[i - 1]) << 8 | bytes[i];
    if (((pairSeen_[two / 64] >> (two % 64)) & 1) == 0) continue;
    const std::uint64_t* rules = RulesOfPair(two);
    for (std::size_t word = 0; word < words_; ++word) seenPair_[word] |= rules[word];
  }
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t at = bytes[i] * words_;
    for (std::size_t word = 0; word < words_; ++word) {
      seenStart_[word] |= starts_[at + word];
      seenRequired_[word] |= required_[at + word];
    }
  }
  for (std::size_t word = 0; word < words_; ++word) {
    picked_[word] = (seenStart_[word] | anyStart_[word]) &
                    (seenRequired_[word] | anyRequired_[word]) &
                    (seenPair_[word] | anyPair_[word]) & able_[word];
    if (size != 0) picked_[word] &= lineStarts_[first + word];
  }
}
