/*
 * Builds the fixed rule list from a table of patterns, giving each the same flags, so a new
 * pattern needs only a new row.
 */
#include "bench/fault_rules.h"

namespace bench {

std::vector<Rule> FaultRules() {
  // Raw strings keep the backslashes for the regex engine. Case counts except where a pattern
  // starts with (?i).
  const char* patterns[] = {
      R"(^ERROR\b)",
      R"((?i)\bwarn(ing)?:)",
      R"(\bfail(ed|ure)?\b)",
      R"(^\[\s*\d+\.\d+\] BUG)",
      R"(Kernel panic)",
      R"(T=(\d{6,}))",
      R"(V=40\d\d [^O])",
      R"(\bassert(ion)?\b)",
      R"((?i)timeout|timed out)",
      R"(^login:)",
      R"(# $)",
      R"(\bOOPS\b)",
      R"(segfault at [0-9a-f]+)",
      R"(^Call Trace:)",
      R"(\bCRC\b.*\bbad\b)",
      R"(^E/[A-Za-z]+\()",
      R"(brown-?out)",
      R"(watchdog (reset|expired))",
      R"(^!{3,})",
      R"(\x1b\[31m)",
  };
  std::vector<Rule> rules;
  for (const char* pattern : patterns) {
    rules.push_back({.Regex = true, .Pattern = pattern, .Tell = true});
  }
  return rules;
}

}  // namespace bench
