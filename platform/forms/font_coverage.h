#pragma once
// Internal to platform/forms: which characters no installed font can draw. Qt, meeting such a
// character, tries every installed font in turn on the window's thread (tens of milliseconds a
// script); the panes show such a character as a mark instead. Fontconfig knows each font's
// coverage: it is read once, on a thread of its own, from the first call on.

#include <QString>
#include <QStringView>

#include <functional>

namespace forms {

// Whether no installed font has a glyph for `codePoint`. False until the coverage is known (the
// character is then drawn as it always was).
bool NoFontDraws(char32_t codePoint);
// Whether `codePoint` shows as a mark of its number (‹U+XXXX›) because no installed font draws
// it; the code points below U+00A0 and the invisible format and space characters are left to
// whoever shows the text.
bool ShownAsCodePointMark(char32_t codePoint);
// Walks `text`, handing on the stretches between such characters (`plain`, possibly empty) and
// each such character's mark (`mark`), in order.
void SplitAtUndrawn(const QString& text, const std::function<void(QStringView)>& plain,
                    const std::function<void(const QString&)>& mark);
// `text` with every such character shown as its mark: for a label, which would otherwise make Qt
// try every installed font for it.
QString WithUndrawnMarked(const QString& text);

// Starts finding the coverage out, if that has not begun; returns at once.
void LearnFontCoverage();
// Waits until the coverage is known; for tests.
void WaitForFontCoverageForTesting();

}  // namespace forms
