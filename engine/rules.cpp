#include "engine/rules.h"

#include "engine/highlight_colours.h"
#include "engine/line_bound_patterns.h"
#include "engine/line_breaks.h"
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

namespace {

// A pattern compiled one way, with the JIT where the machine has one (without it the interpreter
// matches the same), and its match data.
struct Program {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  bool jit = false;  // compiled to machine code: matched without pcre2_match's checks
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }
  // false with `error` and `offset` set when PCRE2 refuses the pattern. `lineEnds`: the breaks
  // ^ and $ see (PCRE2_NEWLINE_...; 0: PCRE2's own).
  bool Compile(std::string_view pattern, std::uint32_t options, std::uint32_t lineEnds, int& error,
               PCRE2_SIZE& offset) {
    pcre2_compile_context* context = nullptr;
    if (lineEnds != 0) {
      context = pcre2_compile_context_create(nullptr);
      pcre2_set_newline(context, lineEnds);
    }
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                         &error, &offset, context);
    pcre2_compile_context_free(context);
    if (code == nullptr) return false;
    jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    data = pcre2_match_data_create_from_pattern(code, nullptr);
    return true;
  }
  int Run(std::string_view text, std::size_t from, pcre2_match_context* context) const {
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    // The compiled pattern takes invalid UTF-8 as it is: there is nothing to check first.
    return jit ? pcre2_jit_match(code, subject, text.size(), from, 0, data, context)
               : pcre2_match(code, subject, text.size(), from, 0, data, context);
  }
};

// Lines need not be valid UTF-8: invalid bytes simply match nothing that needs a character.
constexpr std::uint32_t kLineOptions = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
// Many lines searched at once: ^ and $ at each line's ends, whichever break ends it.
constexpr std::uint32_t kLinesOptions = kLineOptions | PCRE2_MULTILINE;
constexpr std::uint32_t kLinesEnds = PCRE2_NEWLINE_ANYCRLF;

}  // namespace

struct RuleMatcher::Compiled {
  PatternLiterals literals;  // what a matched line holds; a plain rule's text is its own
  Program line;              // a regex, as it runs on one line
  Program lines;             // the same, for many lines at once (none: it may not)
  pcre2_match_context* context = nullptr;
  bool searchesLines = false;
  ~Compiled() { pcre2_match_context_free(context); }
};

RuleMatcher::RuleMatcher(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
RuleMatcher::RuleMatcher(RuleMatcher&&) noexcept = default;
RuleMatcher& RuleMatcher::operator=(RuleMatcher&&) noexcept = default;
RuleMatcher::~RuleMatcher() = default;

std::optional<RuleMatcher> RuleMatcher::Compile(const Rule& rule, std::string& problem) {
  auto compiled = std::make_unique<Compiled>();
  compiled->literals = LiteralsOf(rule.Pattern, rule.Regex);
  if (!rule.Regex) {
    compiled->searchesLines = !rule.Pattern.empty();
    return RuleMatcher(std::move(compiled));
  }
  int error = 0;
  PCRE2_SIZE offset = 0;
  if (!compiled->line.Compile(rule.Pattern, kLineOptions, 0, error, offset)) {
    PCRE2_UCHAR words[256];
    pcre2_get_error_message(error, words, sizeof words);
    problem =
        reinterpret_cast<const char*>(words) + std::string(" at ") + std::to_string(offset + 1);
    return std::nullopt;
  }
  compiled->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  std::uint32_t least = 0;
  compiled->searchesLines =
      MayBeSearchedAcrossLines(rule.Pattern) &&
      pcre2_pattern_info(compiled->line.code, PCRE2_INFO_MINLENGTH, &least) == 0 && least > 0 &&
      compiled->lines.Compile(rule.Pattern, kLinesOptions, kLinesEnds, error, offset);
  return RuleMatcher(std::move(compiled));
}

int RuleMatcher::Match(std::string_view line) const {
  const Compiled& c = *compiled_;
  if (c.line.code == nullptr) {
    return line.find(c.literals.text) != std::string_view::npos ? 1 : 0;
  }
  // A search for the text every match holds costs less than a start of the matcher; one of two
  // bytes tells little more than the rules' look at the line's pairs did.
  const std::string& text = c.literals.text;
  if (text.size() > 2 && line.find(text) == std::string_view::npos) return 0;
  const int result = c.line.Run(line, 0, c.context);
  return result >= 0 ? 1 : result == PCRE2_ERROR_NOMATCH ? 0 : -1;
}

bool RuleMatcher::Matches(std::string_view line) const { return Match(line) > 0; }

bool RuleMatcher::SearchesLines() const { return compiled_->searchesLines; }

const std::string& RuleMatcher::Text() const { return compiled_->literals.text; }

int RuleMatcher::Search(std::string_view text, std::size_t from, std::size_t& start,
                        std::size_t& end) const {
  const Compiled& c = *compiled_;
  if (c.line.code == nullptr) {
    const std::size_t at = text.find(c.literals.text, from);
    if (at == std::string_view::npos) return 0;
    start = at;
    end = at + c.literals.text.size();
    return 1;
  }
  const int result = c.lines.Run(text, from, c.context);
  if (result == PCRE2_ERROR_NOMATCH) return 0;
  if (result < 0) return -1;
  const PCRE2_SIZE* span = pcre2_get_ovector_pointer(c.lines.data);
  start = span[0];
  end = span[1];
  return 1;
}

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
  if (c.line.code == nullptr) {
    if (c.literals.text.empty()) return needs;
    needs.startBytes.reset();
    needs.startBytes.set(static_cast<unsigned char>(c.literals.text.front()));
    needs.requiredBytes.reset();
    needs.requiredBytes.set(static_cast<unsigned char>(c.literals.text.back()));
    needs.leastBytes = c.literals.text.size();
    return needs;
  }
  std::uint32_t type = 0, unit = 0, least = 0;
  pcre2_pattern_info(c.line.code, PCRE2_INFO_FIRSTCODETYPE, &type);
  if (type == 1) {
    pcre2_pattern_info(c.line.code, PCRE2_INFO_FIRSTCODEUNIT, &unit);
    SetEitherCase(needs.startBytes, unit);
  } else if (type == 0) {
    const std::uint8_t* map = nullptr;
    pcre2_pattern_info(c.line.code, PCRE2_INFO_FIRSTBITMAP, &map);
    for (std::size_t byte = 0; map != nullptr && byte < 256; ++byte) {
      needs.startBytes[byte] = ((map[byte / 8] >> (byte % 8)) & 1) != 0;
    }
  }
  if (pcre2_pattern_info(c.line.code, PCRE2_INFO_LASTCODETYPE, &type) == 0 && type == 1) {
    pcre2_pattern_info(c.line.code, PCRE2_INFO_LASTCODEUNIT, &unit);
    SetEitherCase(needs.requiredBytes, unit);
  }
  if (pcre2_pattern_info(c.line.code, PCRE2_INFO_MINLENGTH, &least) == 0) needs.leastBytes = least;
  std::uint32_t options = 0;
  pcre2_pattern_info(c.line.code, PCRE2_INFO_ALLOPTIONS, &options);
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

// Only a line begun in an earlier block is copied (up to its cap): the lines inside the block,
// most of them, are not even cut here.
void LineCutter::Cut(std::string_view bytes, CutLines& cut) {
  cut = {};
  if (bytes.empty()) return;
  // The LF of a CR LF split across blocks ends no second line.
  const std::size_t at = lastWasCr_ && bytes[0] == '\n' ? 1 : 0;
  lastWasCr_ = false;
  const std::size_t last = LastLineBreak(bytes.substr(at));
  if (last == std::string_view::npos) {
    Hold(bytes.substr(at), cut);
    return;
  }
  const std::size_t lastAt = at + last;
  std::size_t inside = at;
  if (!open_.empty() || overlong_) {
    const std::size_t first = NextLineBreak(bytes, at);
    End(bytes.substr(at, first - at), cut);
    inside = PastLineBreak(bytes, first);
  }
  if (lastAt >= inside) {
    // The last break's CR LF are one.
    const bool crLf = bytes[lastAt] == '\n' && lastAt > inside && bytes[lastAt - 1] == '\r';
    cut.inside = bytes.substr(inside, lastAt - (crLf ? 1 : 0) - inside);
  }
  lastWasCr_ = bytes[lastAt] == '\r' && lastAt + 1 == bytes.size();
  Hold(bytes.substr(lastAt + 1), cut);
}

void LineCutter::Feed(std::string_view bytes, std::vector<std::string_view>& lines) {
  CutLines cut;
  Cut(bytes, cut);
  if (cut.before) lines.push_back(*cut.before);
  if (cut.inside) SplitLines(*cut.inside, lines);
  if (cut.capped) lines.push_back(*cut.capped);
}

void LineCutter::Hold(std::string_view piece, CutLines& cut) {
  if (overlong_) return;
  const std::size_t room = kMostRuleLineBytes - open_.size();
  if (piece.size() < room) {
    open_.append(piece);
    return;
  }
  overlong_ = true;
  if (open_.empty()) {
    cut.capped = piece.substr(0, room);
    return;
  }
  open_.append(piece.substr(0, room));
  capped_.swap(open_);
  open_.clear();
  cut.capped = capped_;
}

void LineCutter::End(std::string_view piece, CutLines& cut) {
  if (overlong_) {
    overlong_ = false;
    return;
  }
  const std::size_t room = kMostRuleLineBytes - open_.size();
  open_.append(piece.substr(0, room));
  ended_.swap(open_);
  open_.clear();
  cut.before = ended_;
}

void LineCutter::Reset() {
  open_.clear();
  overlong_ = lastWasCr_ = false;
}

void SplitLines(std::string_view text, std::vector<std::string_view>& lines) {
  LineEnds ends(text);
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = ends.From(at);
    lines.push_back(text.substr(at, std::min(end - at, kMostRuleLineBytes)));
    if (end == text.size()) return;
    at = PastLineBreak(text, end);
  }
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
  searchable_.assign((rules_.size() + 63) / 64, 0);
  unsearchableEverywhere_ = false;
  skippedLooks_ = 0;
  nextSkippedLooks_ = 1;
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    if (!matchers_[i]) continue;
    if (SearchableText(i) || matchers_[i]->SearchesLines()) {
      searchable_[i / 64] |= std::uint64_t{1} << (i % 64);
    } else if (needs[i]->pairs.empty()) {
      unsearchableEverywhere_ = true;
    }
  }
}

void RuleSet::Feed(std::string_view bytes,
                   const std::function<void(std::size_t, std::string_view)>& hit) {
  CutLines cut;
  cutter_.Cut(bytes, cut);
  if (cut.before) TestLine(*cut.before, hit);
  if (cut.inside) TestInside(*cut.inside, hit);
  if (cut.capped) TestLine(*cut.capped, hit);
}

void RuleSet::TestLine(std::string_view line,
                       const std::function<void(std::size_t, std::string_view)>& hit) {
  filter_.Pick(line, [&](std::size_t i) {
    if (!matchers_[i]->Matches(line)) return;
    ++counters_[i];
    hit(i, line);
  });
}

bool RuleSet::MaySend(std::size_t index, std::uint32_t now) {
  std::vector<std::uint32_t>& sent = sends_.at(index);
  std::erase_if(sent, [now](std::uint32_t at) { return now - at >= kSendWindowMs; });
  if (sent.size() >= kMostSendsPerWindow) return false;
  sent.push_back(now);
  return true;
}
