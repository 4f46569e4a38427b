#pragma once
// The literal text a pattern's matches hold: "ERROR \d+" matches no line without "ERROR ". The
// rules look for it before a pattern runs (rule_filter.h, rules.h): on a line of random bytes or
// of other text, two given bytes side by side are rare where any one byte is common, and a
// search for a text costs less than a start of the matcher.
//
// Only the plainest syntax is read: literal characters (ASCII, some escaped), quantifiers,
// groups and classes skipped whole, alternatives at the top, one leading "(?i)". Anything else
// (an option set halfway, \Q...\E, a verb, a back reference, a character beyond ASCII when
// caseless) makes the answer "cannot tell": a literal is promised only where it is sure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Two bytes side by side, as first byte << 8 | second.
using BytePair = std::uint16_t;

struct PatternLiterals {
  // Every match holds one of these pairs; empty: cannot tell (or a match may be shorter).
  std::vector<BytePair> pairs;
  // Every match holds this text, byte for byte; empty: cannot tell.
  std::string text;
};

// `regex`: PCRE2 syntax, compiled as UTF; else a plain text found as it is.
PatternLiterals LiteralsOf(std::string_view pattern, bool regex);
