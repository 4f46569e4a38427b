#pragma once
// What drives the device besides the user: the script that runs (script_host.h) and the rules
// on received lines (rules.h), with what they keep in the options file: the rules and the
// scripts run lately. The Terminal owns one, made at its first use, and the line highlighter
// whose rules it sets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/line_highlight.h"
#include "engine/received_tap.h"
#include "engine/rules.h"
#include "engine/script_host.h"

class Terminal;

inline constexpr std::size_t kScriptsKept = 10;
inline constexpr const char* kRulesKey = "Rules";
inline constexpr const char* kScriptsKey = "Scripts";

class Automation final : public ReceivedBytesWatcher {
 public:
  Automation(Terminal& terminal, LineHighlighter& highlighter);
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  ScriptHost& Script() { return script_; }
  const ScriptHost& Script() const { return script_; }

  // Reads the rules and the scripts run lately from the options file; a line that is no rule
  // is left out, and a pattern that does not compile is told on the action line.
  void Load();
  // Sets the rules (the dialog's choice) and stores them; the counters start again. False when
  // the options file could not be written (told).
  bool SetRules(std::vector<Rule> rules);
  const RuleSet& Rules() const { return rules_; }

  // Runs the script at `path` (script_host.h) and puts it first among the scripts run lately.
  bool RunScript(const std::string& path);
  // The scripts run lately, newest first, at most kScriptsKept.
  const std::vector<std::string>& RecentScripts() const { return recent_; }

  // A connection started: the line the rules waited to see end is let go, so that no line is
  // glued from the ends of two connections.
  void ConnectionStarted() override;
  // The rules' look at each received block: every line that ends in it is tested.
  void Received(std::string_view bytes, std::uint32_t tick) override;

 private:
  void Act(std::size_t index, std::string_view line, std::uint32_t tick);
  void FollowRules(const std::vector<std::string>& problems);

  Terminal* terminal_;
  ScriptHost script_;
  RuleSet rules_;
  LineHighlighter& highlighter_;  // the terminal's, which the received pane draws with
  std::vector<std::string> recent_;
};
