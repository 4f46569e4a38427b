#pragma once
// Internal to platform/forms: which of a pane's lines a filter lets through, on the stored line
// alone (no widget): those whose shown text holds a plain text or matches a regular expression,
// with or without regard to case.

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/line_store.h"

namespace forms {

class LineFilter {
 public:
  // A filter for `text` (a regular expression when `regex`); nullopt, with the reason in
  // `error`, for an expression that does not compile. An empty text lets every line through.
  static std::optional<LineFilter> Make(const QString& text, bool regex, bool caseSensitive,
                                        std::string* error);
  bool Passes(const StoredLine& line) const;
  // The same filter again, sharing nothing with this one: for another thread.
  LineFilter Copy() const;

 private:
  LineFilter() = default;
  QString text_;
  std::string ascii_;  // text_ as bytes when it is printable ASCII (lower case without case)
  bool caseSensitive_ = false;
  bool markable_ = false;  // a mark's name could hold ascii_
  std::optional<QRegularExpression> regex_;
  // The same expression compiled by PCRE2 itself (what Qt's class wraps), matched with data
  // made once: a match through Qt's class costs more than the match itself on short lines.
  struct Pcre;
  std::shared_ptr<Pcre> pcre_;  // never shared across threads: Copy() compiles its own
  mutable QString shown_;       // a line's shown text, its room kept from line to line
};

// The numbers (`firstNumber` + index) of the lines of `store` from `from` on that `filter` lets
// through, in order. Many lines are shared out over the machine's cores, each with a copy of the
// filter; the store must not change until this returns.
std::vector<std::uint64_t> FilterLines(const LineStore& store, std::size_t from,
                                       std::uint64_t firstNumber, const LineFilter& filter);

}  // namespace forms
