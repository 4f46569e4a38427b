#pragma once
// Internal to platform/forms: find in a pane's lines, on the store alone (no widget).

#include <QString>

#include <optional>
#include <string>

#include "platform/forms/line_layout.h"
#include "platform/forms/line_store.h"

namespace forms {

// Where `wanted` next shows in the lines' shown text, ignoring case: the first place at or
// after `start` (backward: the last that starts before it), going round the end once.
// A mark is found by its name (‹ESC›). Returns the place where the text starts; nullopt when
// no line shows it or `wanted` is empty.
std::optional<PanePlace> FindInLines(const LineStore& store, const QString& wanted, PanePlace start,
                                     bool backward);

// Whether `lower` (printable ASCII in lower case) could be found inside a mark's name alone
// (‹ESC›, ‹xFF›, ‹U+0085›, ‹U+F0000›), ignoring case.
bool CouldBeInAMark(const std::string& lower);

}  // namespace forms
