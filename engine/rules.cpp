#include "engine/rules.h"

#include "engine/highlight_colours.h"
#include "engine/pattern_literals.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A pattern that backtracks without end gives up on a line after this many steps: one line
// must not hold up the receive loop.
constexpr std::uint32_t kMatchLimit = 200000;

constexpr std::string_view kFlagWords[] = {"stop-capture", "stop-connection", "tell"};

std::string Escaped(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    if (value[i] == '\\') {
      out += '\\';
    } else if (value[i] == 't') {
      out += '\t';
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = text.find('\t');
    fields.push_back(text.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    text.remove_prefix(tab + 1);
  }
}

}  // namespace

std::string RuleText(const Rule& rule) {
  std::string text = rule.On ? "on" : "off";
  text += rule.Regex ? "\tregex\t" : "\tplain\t";
  text += Escaped(rule.Pattern);
  if (!rule.Send.empty()) text += "\tsend=" + Escaped(rule.Send);
  if (!rule.Mark.empty()) text += "\tmark=" + Escaped(rule.Mark);
  if (rule.StopCapture) text += "\tstop-capture";
  if (rule.StopConnection) text += "\tstop-connection";
  if (rule.Tell) text += "\ttell";
  if (!rule.Highlight.empty()) text += "\thighlight=" + rule.Highlight;
  return text;
}

std::optional<Rule> RuleFromText(std::string_view text) {
  const std::vector<std::string_view> fields = Fields(text);
  if (fields.size() < 3) return std::nullopt;
  Rule rule;
  if (fields[0] != "on" && fields[0] != "off") return std::nullopt;
  if (fields[1] != "regex" && fields[1] != "plain") return std::nullopt;
  rule.On = fields[0] == "on";
  rule.Regex = fields[1] == "regex";
  const auto pattern = Unescaped(fields[2]);
  if (!pattern) return std::nullopt;
  rule.Pattern = *pattern;
  for (std::size_t i = 3; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    if (field.starts_with("send=") || field.starts_with("mark=")) {
      const auto value = Unescaped(field.substr(5));
      if (!value) return std::nullopt;
      (field[0] == 's' ? rule.Send : rule.Mark) = *value;
    } else if (field == kFlagWords[0]) {
      rule.StopCapture = true;
    } else if (field == kFlagWords[1]) {
      rule.StopConnection = true;
    } else if (field == kFlagWords[2]) {
      rule.Tell = true;
    } else if (field.starts_with("highlight=") && HighlightColourNamed(field.substr(10))) {
      rule.Highlight = field.substr(10);
    } else {
      return std::nullopt;
    }
  }
  return rule;
}

struct RuleMatcher::Compiled {
  PatternLiterals literals;  // what a matched line holds; a plain rule's text is its own
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  bool jit = false;  // compiled to machine code: matched without pcre2_match's checks
  ~Compiled() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

RuleMatcher::RuleMatcher(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
RuleMatcher::RuleMatcher(RuleMatcher&&) noexcept = default;
RuleMatcher& RuleMatcher::operator=(RuleMatcher&&) noexcept = default;
RuleMatcher::~RuleMatcher() = default;

std::optional<RuleMatcher> RuleMatcher::Compile(const Rule& rule, std::string& problem) {
  auto compiled = std::make_unique<Compiled>();
  compiled->literals = LiteralsOf(rule.Pattern, rule.Regex);
  if (!rule.Regex) return RuleMatcher(std::move(compiled));
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Lines need not be valid UTF-8: invalid bytes simply match nothing that needs a character.
  compiled->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rule.Pattern.data()), rule.Pattern.size(),
                    PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (compiled->code == nullptr) {
    PCRE2_UCHAR words[256];
    pcre2_get_error_message(error, words, sizeof words);
    problem =
        reinterpret_cast<const char*>(words) + std::string(" at ") + std::to_string(offset + 1);
    return std::nullopt;
  }
  // Without the JIT (a machine that has none) the interpreter matches the same.
  compiled->jit = pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE) == 0;
  compiled->data = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
  compiled->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  return RuleMatcher(std::move(compiled));
}

int RuleMatcher::Match(std::string_view line) const {
  const Compiled& c = *compiled_;
  if (c.code == nullptr) return line.find(c.literals.text) != std::string_view::npos ? 1 : 0;
  // A search for the text every match holds costs less than a start of the matcher; one of two
  // bytes tells little more than the rules' look at the line's pairs did.
  const std::string& text = c.literals.text;
  if (text.size() > 2 && line.find(text) == std::string_view::npos) return 0;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(line.data());
  // The compiled pattern takes invalid UTF-8 as it is: there is nothing to check first.
  const int result = c.jit ? pcre2_jit_match(c.code, subject, line.size(), 0, 0, c.data, c.context)
                           : pcre2_match(c.code, subject, line.size(), 0, 0, c.data, c.context);
  return result >= 0 ? 1 : result == PCRE2_ERROR_NOMATCH ? 0 : -1;
}

bool RuleMatcher::Matches(std::string_view line) const { return Match(line) > 0; }

namespace {

// A byte and, for an ASCII letter, its other case: what PCRE2 keeps of a caseless unit.
void SetEitherCase(std::bitset<256>& bytes, std::uint32_t unit) {
  bytes.reset();
  bytes.set(unit & 0xFF);
  if ((unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z')) bytes.set((unit ^ 0x20) & 0xFF);
}

}  // namespace

// PCRE2's own start-up facts, which it trusts to skip where no match can be: the unit (or set
// of units) a match starts with, the last unit every match holds, the least length in
// characters (each at least one byte). Caseless units are not marked as such: both cases count.
LineNeeds RuleMatcher::Needs() const {
  const Compiled& c = *compiled_;
  LineNeeds needs = LineNeeds::Any();
  needs.pairs = c.literals.pairs;
  if (c.code == nullptr) {
    if (c.literals.text.empty()) return needs;
    needs.startBytes.reset();
    needs.startBytes.set(static_cast<unsigned char>(c.literals.text.front()));
    needs.requiredBytes.reset();
    needs.requiredBytes.set(static_cast<unsigned char>(c.literals.text.back()));
    needs.leastBytes = c.literals.text.size();
    return needs;
  }
  std::uint32_t type = 0, unit = 0, least = 0;
  pcre2_pattern_info(c.code, PCRE2_INFO_FIRSTCODETYPE, &type);
  if (type == 1) {
    pcre2_pattern_info(c.code, PCRE2_INFO_FIRSTCODEUNIT, &unit);
    SetEitherCase(needs.startBytes, unit);
  } else if (type == 0) {
    const std::uint8_t* map = nullptr;
    pcre2_pattern_info(c.code, PCRE2_INFO_FIRSTBITMAP, &map);
    for (std::size_t byte = 0; map != nullptr && byte < 256; ++byte) {
      needs.startBytes[byte] = ((map[byte / 8] >> (byte % 8)) & 1) != 0;
    }
  }
  if (pcre2_pattern_info(c.code, PCRE2_INFO_LASTCODETYPE, &type) == 0 && type == 1) {
    pcre2_pattern_info(c.code, PCRE2_INFO_LASTCODEUNIT, &unit);
    SetEitherCase(needs.requiredBytes, unit);
  }
  if (pcre2_pattern_info(c.code, PCRE2_INFO_MINLENGTH, &least) == 0) needs.leastBytes = least;
  std::uint32_t options = 0;
  pcre2_pattern_info(c.code, PCRE2_INFO_ALLOPTIONS, &options);
  needs.atLineStart = (options & PCRE2_ANCHORED) != 0;
  return needs;
}

namespace {

// Where the next CR and the next LF are, each looked for with memchr (many bytes a step) and
// looked for again only once passed: each byte of a block is looked at about twice in all.
class LineEnds {
 public:
  explicit LineEnds(std::string_view bytes)
      : bytes_(bytes), cr_(Find('\r', 0)), lf_(Find('\n', 0)) {}
  // The first CR or LF from `at` (the end: none).
  std::size_t From(std::size_t at) {
    if (cr_ < at) cr_ = Find('\r', at);
    if (lf_ < at) lf_ = Find('\n', at);
    return std::min(cr_, lf_);
  }

 private:
  std::size_t Find(char c, std::size_t at) const {
    const void* found = std::memchr(bytes_.data() + at, c, bytes_.size() - at);
    return found == nullptr ? bytes_.size() : static_cast<const char*>(found) - bytes_.data();
  }
  std::string_view bytes_;
  std::size_t cr_, lf_;
};

}  // namespace

// Whole lines inside a block are handed on as views into it; only a line cut across blocks is
// copied, up to its cap.
void LineCutter::Feed(std::string_view bytes, const std::function<void(std::string_view)>& line) {
  LineEnds ends(bytes);
  std::size_t at = 0;
  while (at < bytes.size()) {
    // The LF of a CR LF split across blocks ends no second line.
    if (lastWasCr_ && bytes[at] == '\n') {
      lastWasCr_ = false;
      ++at;
      continue;
    }
    lastWasCr_ = false;
    const std::size_t end = ends.From(at);
    const std::string_view piece = bytes.substr(at, end - at);
    if (end == bytes.size()) {
      Hold(piece, line);
      return;
    }
    End(piece, line);
    lastWasCr_ = bytes[end] == '\r';
    at = end + 1;
  }
}

void LineCutter::Hold(std::string_view piece, const std::function<void(std::string_view)>& line) {
  if (overlong_) return;
  const std::size_t room = kMostRuleLineBytes - open_.size();
  if (piece.size() < room) {
    open_.append(piece);
    return;
  }
  open_.append(piece.substr(0, room));
  line(open_);
  open_.clear();
  overlong_ = true;
}

void LineCutter::End(std::string_view piece, const std::function<void(std::string_view)>& line) {
  if (overlong_) {
    overlong_ = false;
    return;
  }
  if (open_.empty()) {
    line(piece.substr(0, kMostRuleLineBytes));
    return;
  }
  const std::size_t room = kMostRuleLineBytes - open_.size();
  open_.append(piece.substr(0, room));
  line(open_);
  open_.clear();
}

void LineCutter::Reset() {
  open_.clear();
  overlong_ = lastWasCr_ = false;
}

void RuleSet::SetRules(std::vector<Rule> rules, std::vector<std::string>& problems) {
  if (rules.size() > kMostRules) rules.resize(kMostRules);
  rules_ = std::move(rules);
  matchers_.clear();
  anyOn_ = false;
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    std::string problem;
    matchers_.push_back(rules_[i].On ? RuleMatcher::Compile(rules_[i], problem) : std::nullopt);
    if (!problem.empty()) problems.push_back("rule " + std::to_string(i + 1) + ": " + problem);
    anyOn_ = anyOn_ || matchers_.back().has_value();
  }
  counters_.assign(rules_.size(), 0);
  sends_.assign(rules_.size(), {});
  std::vector<std::optional<LineNeeds>> needs;
  for (const auto& matcher : matchers_) {
    needs.push_back(matcher ? std::optional(matcher->Needs()) : std::nullopt);
  }
  filter_.Set(needs);
}

void RuleSet::Feed(std::string_view bytes,
                   const std::function<void(std::size_t, std::string_view)>& hit) {
  cutter_.Feed(bytes, [&](std::string_view line) {
    filter_.Pick(line, [&](std::size_t i) {
      if (matchers_[i]->Matches(line)) {
        ++counters_[i];
        hit(i, line);
      }
    });
  });
}

bool RuleSet::MaySend(std::size_t index, std::uint32_t now) {
  std::vector<std::uint32_t>& sent = sends_.at(index);
  std::erase_if(sent, [now](std::uint32_t at) { return now - at >= kSendWindowMs; });
  if (sent.size() >= kMostSendsPerWindow) return false;
  sent.push_back(now);
  return true;
}
