#include "engine/rule_filter.h"

#include <algorithm>

void RuleFilter::Set(const std::vector<std::optional<LineNeeds>>& rules) {
  words_ = (rules.size() + 63) / 64;
  starts_.assign(256 * words_, 0);
  required_.assign(256 * words_, 0);
  lineStarts_.assign(256 * words_, 0);
  anyStart_.assign(words_, 0);
  anyRequired_.assign(words_, 0);
  able_.assign(words_, 0);
  leastBytes_.assign(rules.size(), 0);
  picked_.assign(words_, 0);
  seenStart_.assign(words_, 0);
  seenRequired_.assign(words_, 0);
  for (std::size_t index = 0; index < rules.size(); ++index) {
    if (!rules[index]) continue;
    const LineNeeds& needs = *rules[index];
    const std::size_t word = index / 64;
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    able_[word] |= bit;
    leastBytes_[index] = needs.leastBytes;
    if (needs.startBytes.all()) anyStart_[word] |= bit;
    if (needs.requiredBytes.all()) anyRequired_[word] |= bit;
    for (std::size_t byte = 0; byte < 256; ++byte) {
      if (needs.startBytes[byte]) starts_[byte * words_ + word] |= bit;
      if (needs.requiredBytes[byte]) required_[byte * words_ + word] |= bit;
      if (!needs.atLineStart || needs.startBytes[byte]) lineStarts_[byte * words_ + word] |= bit;
    }
  }
}

void RuleFilter::Look(std::string_view line) const {
  // Up to 64 rules, the common case, in registers.
  if (words_ == 1) {
    std::uint64_t start = 0, required = 0;
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      start |= starts_[byte];
      required |= required_[byte];
    }
    picked_[0] = (start | anyStart_[0]) & (required | anyRequired_[0]) & able_[0];
    if (!line.empty()) picked_[0] &= lineStarts_[static_cast<unsigned char>(line[0])];
    return;
  }
  std::fill(seenStart_.begin(), seenStart_.end(), 0);
  std::fill(seenRequired_.begin(), seenRequired_.end(), 0);
  for (const char c : line) {
    const std::size_t at = static_cast<unsigned char>(c) * words_;
    for (std::size_t word = 0; word < words_; ++word) {
      seenStart_[word] |= starts_[at + word];
      seenRequired_[word] |= required_[at + word];
    }
  }
  const std::size_t first = line.empty() ? 0 : static_cast<unsigned char>(line[0]) * words_;
  for (std::size_t word = 0; word < words_; ++word) {
    picked_[word] = (seenStart_[word] | anyStart_[word]) &
                    (seenRequired_[word] | anyRequired_[word]) & able_[word];
    if (!line.empty()) picked_[word] &= lineStarts_[first + word];
  }
}
