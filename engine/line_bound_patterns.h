#pragma once
// Whether a pattern may be searched for in a text of many lines at once: a match found there
// that lies inside one line must mean the pattern matches that line alone, and a line the
// pattern matches alone must give a match that starts in it (or before, in an earlier line).
// That holds when the pattern is searched for with ^ and $ at the ends of each line (multiline,
// with CR, LF and CR LF as line ends), and it looks at nothing else outside the text it matches
// and tries every way it can match:
// - no other anchor (\A \z \Z \G), no lookaround, no \K;
// - no atomic group, possessive repeat, verb (*...), callout, recursion or conditional: each
//   may give up a way that would have held in a shorter text;
// - nothing that changes how the rest reads (\Q...\E is read through; the extended option is
//   refused), and no option but i, n, s, U and J (m would undo the line ends).
// \b and \B may stay: a line's ends and the CR or LF beside them are both no word character.
// A match that crosses a line end is not taken for either line (rules.h looks at such lines
// alone). Only the syntax read here is allowed: anything else says no.

#include <string_view>

bool MayBeSearchedAcrossLines(std::string_view pattern);
