#include "engine/rules.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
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
    } else {
      return std::nullopt;
    }
  }
  return rule;
}

struct RuleMatcher::Compiled {
  std::string literal;  // a plain rule's text
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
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
  if (!rule.Regex) {
    compiled->literal = rule.Pattern;
    return RuleMatcher(std::move(compiled));
  }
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
  pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
  compiled->data = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
  compiled->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  return RuleMatcher(std::move(compiled));
}

bool RuleMatcher::Matches(std::string_view line) const {
  const Compiled& c = *compiled_;
  if (c.code == nullptr) return line.find(c.literal) != std::string_view::npos;
  const int result = pcre2_match(c.code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0,
                                 0, c.data, c.context);
  return result >= 0;
}

void LineCutter::Feed(std::string_view bytes, const std::function<void(std::string_view)>& line) {
  for (const char c : bytes) {
    const bool cr = c == '\r';
    if (cr || c == '\n') {
      // The LF of a CR LF split across blocks ends no second line.
      if (!(c == '\n' && lastWasCr_)) {
        if (!overlong_) line(open_);
        open_.clear();
        overlong_ = false;
      }
      lastWasCr_ = cr;
      continue;
    }
    lastWasCr_ = false;
    if (overlong_) continue;
    open_ += c;
    if (open_.size() == kMostRuleLineBytes) {
      line(open_);
      overlong_ = true;
      open_.clear();
    }
  }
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
}

void RuleSet::Feed(std::string_view bytes,
                   const std::function<void(std::size_t, std::string_view)>& hit) {
  cutter_.Feed(bytes, [&](std::string_view line) {
    for (std::size_t i = 0; i < matchers_.size(); ++i) {
      if (matchers_[i] && matchers_[i]->Matches(line)) {
        ++counters_[i];
        hit(i, line);
      }
    }
  });
}

bool RuleSet::MaySend(std::size_t index, std::uint32_t now) {
  std::vector<std::uint32_t>& sent = sends_.at(index);
  std::erase_if(sent, [now](std::uint32_t at) { return now - at >= kSendWindowMs; });
  if (sent.size() >= kMostSendsPerWindow) return false;
  sent.push_back(now);
  return true;
}
