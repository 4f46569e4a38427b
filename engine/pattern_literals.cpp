#include "engine/pattern_literals.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace {

// One character of a literal: a byte, or an ASCII letter in either case.
struct Unit {
  unsigned char bytes[2] = {};
  int count = 1;
};
using Run = std::vector<Unit>;  // characters every match holds one after the other

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHex(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// How often a byte turns up in the text devices send: a pair of rarer bytes is looked for.
int Commonness(unsigned char byte) {
  if (byte == ' ') return 4;
  if ((byte >= 'a' && byte <= 'z') || IsDigit(static_cast<char>(byte))) return 3;
  if (byte >= 'A' && byte <= 'Z') return 2;
  for (const char c : std::string_view("=:,.-/_")) {
    if (byte == static_cast<unsigned char>(c)) return 2;
  }
  return 1;
}

// Syntax that changes how the rest reads, found anywhere: \Q...\E quotes, and the extended
// option (spaces and # comments) set in any group.
bool ChangesTheReading(std::string_view pattern) {
  if (pattern.find("\\Q") != std::string_view::npos) return true;
  for (std::size_t at = pattern.find("(?"); at != std::string_view::npos;
       at = pattern.find("(?", at + 1)) {
    for (std::size_t i = at + 2; i < pattern.size(); ++i) {
      const char c = pattern[i];
      if (c == 'x') return true;
      if (!IsLetter(c) && c != '-' && c != '^') break;
    }
  }
  return false;
}

class Reader {
 public:
  Reader(std::string_view pattern, bool caseless) : p_(pattern), caseless_(caseless) {}

  // Reads the top-level alternative from here to its '|' or the end: the literal runs it holds.
  // nullopt when it cannot tell.
  std::optional<std::vector<Run>> Branch() {
    std::vector<Run> runs(1);
    for (;;) {
      Unit unit;
      const Atom atom = Next(unit);
      if (atom == Atom::End) return runs;
      if (atom == Atom::Unknown) return std::nullopt;
      const Times times = Quantifier();
      if (times == Times::Unknown) return std::nullopt;
      if (atom == Atom::Literal && times != Times::MaybeNone) runs.back().push_back(unit);
      // A character that repeats ends its run: what follows comes after its last repeat.
      if (atom != Atom::Literal || times != Times::Once) runs.emplace_back();
    }
  }
  // Past the '|' that ended a branch; false at the end.
  bool NextBranch() {
    if (at_ == p_.size()) return false;
    ++at_;
    return true;
  }

 private:
  enum class Atom { Literal, Other, End, Unknown };
  enum class Times { Once, AtLeastOnce, MaybeNone, Unknown };

  char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < p_.size() ? p_[at_ + ahead] : '\0';
  }
  bool More(std::size_t ahead = 0) const { return at_ + ahead < p_.size(); }

  Atom Literal(char c, Unit& unit) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return Atom::Other;  // part of a character: not read further
    unit.bytes[0] = byte;
    if (caseless_ && IsLetter(c)) {
      // A caseless k or s meets the Kelvin sign and the long s too, which are other bytes.
      const char lower = static_cast<char>(c | 0x20);
      if (lower == 'k' || lower == 's') return Atom::Other;
      unit.bytes[1] = static_cast<unsigned char>(byte ^ 0x20);
      unit.count = 2;
    }
    return Atom::Literal;
  }

  Atom Next(Unit& unit) {
    if (!More() || Peek() == '|') return Atom::End;
    const char c = p_[at_];
    switch (c) {
      case '\\': return Escape(unit);
      case '(': return Group();
      case '[': return SkipClass() ? Atom::Other : Atom::Unknown;
      case '.':
      case '^':
      case '$':
      case ']':
      case '}': ++at_; return Atom::Other;
      case ')':
      case '?':
      case '*':
      case '+':
      case '{': return Atom::Unknown;
      default: ++at_; return Literal(c, unit);
    }
  }

  Atom Escape(Unit& unit) {
    if (!More(1)) return Atom::Unknown;
    const char e = p_[at_ + 1];
    at_ += 2;
    if (static_cast<unsigned char>(e) >= 0x80) return Atom::Unknown;
    if (!IsLetter(e) && !IsDigit(e)) return Literal(e, unit);
    for (const char shorthand : std::string_view("dDwWsShHvVRXbBAzZG")) {
      if (e == shorthand) return Atom::Other;
    }
    const std::string_view named = "nrtefa", bytes = "\n\r\t\x1b\f\a";
    if (const std::size_t i = named.find(e); i != std::string_view::npos) {
      return Literal(bytes[i], unit);
    }
    // \xhh of an ASCII character; \x{...} and the rest are not read.
    if (e == 'x' && IsHex(Peek()) && IsHex(Peek(1))) {
      const int value = HexValue(Peek()) * 16 + HexValue(Peek(1));
      at_ += 2;
      return value < 0x80 ? Literal(static_cast<char>(value), unit) : Atom::Unknown;
    }
    return Atom::Unknown;
  }

  Atom Group() {
    if (Peek(1) == '*') return Atom::Unknown;  // a verb, or a setting for the whole pattern
    if (Peek(1) == '?') {
      // (?i) and the like set options for what follows; (?R) recurses: not read here.
      std::size_t i = 2;
      while (More(i) && (IsLetter(Peek(i)) || Peek(i) == '-' || Peek(i) == '^')) ++i;
      if (i > 2 && Peek(i) == ')') return Atom::Unknown;
    }
    return SkipGroup() ? Atom::Other : Atom::Unknown;
  }

  // From '(' past its ')'.
  bool SkipGroup() {
    int depth = 0;
    while (More()) {
      const char c = p_[at_];
      if (c == '\\') {
        if (!More(1)) return false;
        at_ += 2;
      } else if (c == '[') {
        if (!SkipClass()) return false;
      } else if (c == '(') {
        if (Peek(1) == '?' && Peek(2) == '#') return false;  // a comment may hold a ')'
        ++depth;
        ++at_;
      } else {
        ++at_;
        if (c == ')' && --depth == 0) return true;
      }
    }
    return false;
  }

  // From '[' past its ']'.
  bool SkipClass() {
    ++at_;
    if (Peek() == '^') ++at_;
    if (Peek() == ']') ++at_;  // a ']' first is one of the class
    while (More()) {
      const char c = p_[at_];
      if (c == '[') return false;  // [:alpha:] and the like
      if (c == '\\') {
        if (!More(1)) return false;
        at_ += 2;
        continue;
      }
      ++at_;
      if (c == ']') return true;
    }
    return false;
  }

  Times Quantifier() {
    Times times = Times::Once;
    const char c = Peek();
    if (c == '?' || c == '*') {
      times = Times::MaybeNone;
      ++at_;
    } else if (c == '+') {
      times = Times::AtLeastOnce;
      ++at_;
    } else if (c == '{') {
      // Only {n}, {n,} and {n,m}: other braces read differently from one PCRE2 to the next.
      std::size_t i = 1;
      while (IsDigit(Peek(i))) ++i;
      if (i == 1) return Times::Unknown;
      const bool none = p_.substr(at_ + 1, i - 1).find_first_not_of('0') == std::string_view::npos;
      if (Peek(i) == ',') {
        ++i;
        while (IsDigit(Peek(i))) ++i;
      }
      if (Peek(i) != '}') return Times::Unknown;
      at_ += i + 1;
      times = none ? Times::MaybeNone : Times::AtLeastOnce;
    } else {
      return times;
    }
    if (Peek() == '?' || Peek() == '+') ++at_;  // lazy or possessive: the same characters
    return times;
  }

  std::string_view p_;
  std::size_t at_ = 0;
  bool caseless_;
};

// The rarest adjacent pair of the runs, each case of it; empty when no run is two long.
std::vector<BytePair> RarestPair(const std::vector<Run>& runs) {
  const Unit* best = nullptr;
  int bestCost = 0;
  for (const Run& run : runs) {
    for (std::size_t i = 1; i < run.size(); ++i) {
      const Unit& a = run[i - 1];
      const Unit& b = run[i];
      // A letter's other case is seldom the one a device sends: it costs little.
      const int cost =
          (a.count * b.count > 1 ? 1 : 0) + Commonness(a.bytes[0]) + Commonness(b.bytes[0]);
      // The later of equals: a run's start is the part patterns most often share.
      if (best == nullptr || cost <= bestCost) {
        best = &a;
        bestCost = cost;
      }
    }
  }
  if (best == nullptr) return {};
  const Unit& a = best[0];
  const Unit& b = best[1];
  std::vector<BytePair> pairs;
  for (int i = 0; i < a.count; ++i) {
    for (int j = 0; j < b.count; ++j) {
      pairs.push_back(static_cast<BytePair>(a.bytes[i] << 8 | b.bytes[j]));
    }
  }
  return pairs;
}

// The longest of the runs, as bytes (each unit of one case).
std::string LongestText(const std::vector<Run>& runs) {
  const Run* longest = nullptr;
  for (const Run& run : runs) {
    if (longest == nullptr || run.size() > longest->size()) longest = &run;
  }
  std::string text;
  for (const Unit& unit : *longest) text += static_cast<char>(unit.bytes[0]);
  return text;
}

}  // namespace

PatternLiterals LiteralsOf(std::string_view pattern, bool regex) {
  if (!regex) {
    Run run;
    for (const char c : pattern) run.push_back({{static_cast<unsigned char>(c)}, 1});
    return {RarestPair({run}), std::string(pattern)};
  }
  if (ChangesTheReading(pattern)) return {};
  constexpr std::string_view kCaseless = "(?i)";
  const bool caseless = pattern.starts_with(kCaseless);
  Reader reader(caseless ? pattern.substr(kCaseless.size()) : pattern, caseless);
  PatternLiterals literals;
  std::vector<std::vector<Run>> branches;
  do {
    auto runs = reader.Branch();
    if (!runs) return {};
    const std::vector<BytePair> pairs = RarestPair(*runs);
    if (pairs.empty()) return {};  // this alternative holds no pair
    literals.pairs.insert(literals.pairs.end(), pairs.begin(), pairs.end());
    branches.push_back(std::move(*runs));
  } while (reader.NextBranch());
  if (branches.size() == 1 && !caseless) literals.text = LongestText(branches.front());
  return literals;
}
