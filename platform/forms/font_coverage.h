#pragma once
// Internal to platform/forms: which characters no installed font can draw. Qt, meeting such a
// character, tries every installed font in turn on the window's thread (tens of milliseconds a
// script); the panes show such a character as a mark instead. Fontconfig knows each font's
// coverage: it is read once, on a thread of its own, from the first call on.

namespace forms {

// Whether no installed font has a glyph for `codePoint`. False until the coverage is known (the
// character is then drawn as it always was).
bool NoFontDraws(char32_t codePoint);
// Starts finding the coverage out, if that has not begun; returns at once.
void LearnFontCoverage();
// Waits until the coverage is known; for tests.
void WaitForFontCoverageForTesting();

}  // namespace forms
