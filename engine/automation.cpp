/*
 * Carries out what the user's rules ask for when a received line matches, and starts scripts. Load
 * and SetRules both end in FollowRules, which passes the rules to the highlighter and decides
 * whether the terminal hands received bytes over at all. While it does, Received feeds them to the
 * rule set, and Act runs for each match reported back.
 */
#include "engine/automation.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/send_text.h"
#include "engine/terminal.h"

namespace {

// What the action line shows of a matched line.
constexpr std::size_t kToldLineBytes = 80;

}  // namespace

Automation& Terminal::Automate() {
  if (!automation_) automation_ = std::make_shared<Automation>(*this, highlighter_);
  return *automation_;
}

Automation::Automation(Terminal& terminal, LineHighlighter& highlighter)
    : terminal_(&terminal), script_(terminal), highlighter_(highlighter) {}

void Automation::Load() {
  const OptionsFile& file = terminal_->UserOptionsFile();
  std::vector<Rule> rules;
  for (const std::string& text : file.ReadList(kRulesKey)) {
    if (auto rule = RuleFromText(text)) rules.push_back(std::move(*rule));
  }
  std::vector<std::string> problems;
  rules_.SetRules(std::move(rules), problems);
  FollowRules(problems);
  recent_ = file.ReadList(kScriptsKey);
  if (recent_.size() > kScriptsKept) recent_.resize(kScriptsKept);
}

bool Automation::SetRules(std::vector<Rule> rules) {
  std::vector<std::string> texts;
  // The texts are made first: the move below leaves `rules` without its contents.
  for (const Rule& rule : rules) texts.push_back(RuleText(rule));
  std::vector<std::string> problems;
  rules_.SetRules(std::move(rules), problems);
  FollowRules(problems);
  const bool written = terminal_->UserOptionsFile().Write({.lists = {{kRulesKey, texts}}});
  terminal_->TellIfOptionsNotSaved(written);
  return written;
}

// The rules look at received bytes only while one of them is on.
void Automation::FollowRules(const std::vector<std::string>& problems) {
  // The start of a line gathered under the old rules is not finished under the new ones.
  rules_.ForgetOpenLine();
  highlighter_.SetRules(rules_.Rules());
  if (rules_.AnyOn()) {
    terminal_->WatchReceived(*this);
  } else {
    terminal_->StopWatchingReceived(*this);
  }
  if (!problems.empty()) terminal_->View().ShowAction("rules not used: " + problems.front());
}

bool Automation::RunScript(const std::string& path) {
  // Taken out before it is put in front, so a path is listed once: running c with "a, b, c" kept
  // gives "c, a, b".
  std::erase(recent_, path);
  recent_.insert(recent_.begin(), path);
  if (recent_.size() > kScriptsKept) recent_.resize(kScriptsKept);
  // Stored before the run, so a script that fails is remembered too.
  terminal_->TellIfOptionsNotSaved(
      terminal_->UserOptionsFile().Write({.lists = {{kScriptsKey, recent_}}}));
  return script_.Run(path);
}

void Automation::ConnectionStarted() { rules_.ForgetOpenLine(); }

void Automation::Received(std::string_view bytes, std::uint32_t tick) {
  rules_.Feed(bytes, [&](std::size_t index, std::string_view line) { Act(index, line, tick); });
}

void Automation::Act(std::size_t index, std::string_view line, std::uint32_t tick) {
  const Rule& rule = rules_.Rules()[index];
  Terminal& t = *terminal_;
  // What a rule before it set off (a stop) leaves nothing to act on.
  if (!t.ConnectionState.Running) return;
  const std::string name = "rule " + std::to_string(index + 1);
  if (rule.Tell) {
    t.View().ShowAction(name + ": " + std::string(line.substr(0, kToldLineBytes)));
  }
  if (!rule.Mark.empty()) t.LogNote(rule.Mark);
  // A send under way makes the rule skip its own, not queue it.
  if (!rule.Send.empty() && !t.ConnectionState.Sending && rules_.MaySend(index, tick)) {
    const SendBytes bytes = DecodeEscapes(rule.Send);
    if (bytes.ok()) t.SendMacroBytes(bytes.bytes, rule.Send);
  }
  if (rule.StopCapture && t.Settings.WriteAllReceived) {
    // The packet that holds the line is captured still: the capture stops after it.
    if (t.ConnectionState.PacketPending()) t.FlushPacket();
    t.Settings.WriteAllReceived = false;
    t.View().ShowAction(name + " stopped the capture");
  }
  // Last, because it ends Running: further matches in the same block then return at the check
  // above.
  if (rule.StopConnection) t.StopConnection();
}
