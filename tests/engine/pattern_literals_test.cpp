// The literal text read out of a rule's pattern: what every match must hold, or nothing where
// the syntax goes beyond what is read. A pair promised wrongly would hide a match, so each row
// is a pattern whose reading could go wrong.

#include "engine/pattern_literals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A pair keeps its first byte in the high 8 bits and its second in the low 8: 0x4F52 becomes "OR".
// Turning pairs into two-character strings lets a failed comparison print readable text.
std::vector<std::string> PairsText(const std::vector<BytePair>& pairs) {
  std::vector<std::string> texts;
  for (const BytePair pair : pairs) {
    texts.push_back({static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)});
  }
  return texts;
}

using Texts = std::vector<std::string>;

// Two results are checked for each pattern. The pairs are alternatives: a match holds at least one
// of them, so "ERR|WARN" needs RR or RN. The text is one run that every match holds. Both stay
// empty where nothing can be promised, which is the safe answer: it hides no match, whereas a
// wrong pair would.
TEST(PatternLiterals, EachPatternPromisesOnlyWhatEveryMatchHolds) {
  const struct {
    const char* name;
    // The pattern with the degree sign is written as two adjacent literals because C is a hex
    // digit and would otherwise be read as part of the escape \xb0.
    const char* pattern;
    // False takes the pattern as plain text, so the bracket in "a(b" is an ordinary byte; read as
    // a regex, an open group such as "(ab" gives nothing.
    bool regex;
    // An empty list promises nothing; it does not mean that no line can match. A repeat decides
    // what may be paired: in "abc+d" one c must follow b, so "bc" holds, while in "abc*" the c may
    // be missing and only "ab" is left.
    Texts pairs;
    // Caseless patterns and alternatives have no text, since no single spelling is in every match.
    // A lone character counts as text only in a plain pattern: "#" gives "#", but the colon in
    // "\d\d:\d\d" gives nothing.
    const char* text;
  } rows[] = {
      {"a plain text, its rarest pair the last of equals", "ERROR 42", false, {"OR"}, "ERROR 42"},
      {"a plain text of one byte holds no pair", "#", false, {}, "#"},
      {"a plain text is not read as a pattern", "a(b", false, {"(b"}, "a(b"},
      {"a literal before a class escape", "ERROR \\d+", true, {"OR"}, "ERROR "},
      {"caseless: each letter in either case, no text",
       "(?i)error",
       true,
       {"or", "oR", "Or", "OR"},
       ""},
      {"caseless k and s meet other bytes (Kelvin sign, long s)",
       "(?i)mask",
       true,
       {"ma", "mA", "Ma", "MA"},
       ""},
      {"an optional character ends the run before it", "ab?c", true, {}, ""},
      {"a character repeated once or more ends the run after it", "abc+d", true, {"bc"}, "abc"},
      {"a count of at least one ends the run after it", "x{2}yz", true, {"yz"}, "yz"},
      {"a count from none leaves the character out", "ab{0,3}cd", true, {"cd"}, "cd"},
      {"a lazy repeat", "ab+?c", true, {"ab"}, "ab"},
      {"a possessive repeat", "ab++c", true, {"ab"}, "ab"},
      {"a repeated last character", "abc*", true, {"ab"}, "ab"},
      {"braces PCRE2 versions read differently are not read", "ab{,3}cd", true, {}, ""},
      {"braces that are no count are not read", "ab{x}cd", true, {}, ""},
      {"alternatives: a pair from each", "ERR|WARN", true, {"RR", "RN"}, ""},
      {"an alternative without a pair leaves the pattern without any", "ERR|", true, {}, ""},
      {"alternatives in a group are skipped", "(ERR|WARN)x", true, {}, ""},
      {"a group between literals splits them", "a(bc)de", true, {"de"}, "de"},
      {"a class is skipped, an escaped dot is a literal", "[ab]cd\\.e", true, {".e"}, "cd.e"},
      {"a class holding a bracket first", "[]x]yz", true, {"yz"}, "yz"},
      {"a class holding a POSIX class is not read", "[[:alpha:]ab]cd", true, {}, ""},
      {"hex and escaped brackets", "\\x1b\\[31m", true, {"\x1b["}, "\x1b[31m"},
      {"hex beyond ASCII is not read", "\\xe9ab", true, {}, ""},
      {"named control escapes", "a\\tb", true, {"\tb"}, "a\tb"},
      {"a character beyond ASCII breaks the run",
       "\xc2\xb0"
       "C",
       true,
       {},
       ""},
      {"\\Q...\\E is not read", "a\\Qb.c\\E", true, {}, ""},
      {"the extended option is not read", "(?x) a b", true, {}, ""},
      {"the extended option set in a group is not read", "(a(?x) b)cd", true, {}, ""},
      {"an option set halfway is not read", "a(?i)bc", true, {}, ""},
      {"an option set in a group is skipped with it", "(?i:ab)cd", true, {"cd"}, "cd"},
      {"a comment is not read", "(?#a)b)cd", true, {}, ""},
      {"a verb is not read", "(*CR)ab", true, {}, ""},
      {"a back reference is not read", "(a)\\1bc", true, {}, ""},
      {"\\K is not read", "ab\\Kcd", true, {}, ""},
      {"a look ahead is skipped", "ab(?=cd)", true, {"ab"}, "ab"},
      {"a recursion is not read", "ab(?R)", true, {}, ""},
      {"word boundaries split nothing but the run", "\\bwarn\\b", true, {"rn"}, "warn"},
      {"an anchor", "^login:", true, {"n:"}, "login:"},
      {"single characters between classes", "\\d\\d:\\d\\d", true, {}, ""},
      {"a closing bracket alone", "a]b", true, {}, ""},
      {"an unbalanced group", "(ab", true, {}, ""},
  };
  for (const auto& row : rows) {
    // Names the row in the failures of both checks below, so they need no message of their own.
    SCOPED_TRACE(row.name);
    const PatternLiterals literals = LiteralsOf(row.pattern, row.regex);
    // The lists are compared in order, so the four caseless pairs must come as the row lists them:
    // or, oR, Or, OR.
    EXPECT_EQ(PairsText(literals.pairs), row.pairs);
    EXPECT_EQ(literals.text, row.text);
  }
}

}  // namespace
