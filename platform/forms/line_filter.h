#pragma once
// Internal to platform/forms: which of a pane's lines a filter lets through, on the stored line
// alone (no widget): those whose shown text holds a plain text or matches a regular expression,
// with or without regard to case.

#include <QRegularExpression>
#include <QString>

#include <optional>
#include <string>

#include "platform/forms/line_store.h"

namespace forms {

class LineFilter {
 public:
  // A filter for `text` (a regular expression when `regex`); nullopt, with the reason in
  // `error`, for an expression that does not compile. An empty text lets every line through.
  static std::optional<LineFilter> Make(const QString& text, bool regex, bool caseSensitive,
                                        std::string* error);
  bool Passes(const StoredLine& line) const;

 private:
  LineFilter() = default;
  QString text_;
  std::string ascii_;  // text_ as bytes when it is printable ASCII (lower case without case)
  bool caseSensitive_ = false;
  bool markable_ = false;  // a mark's name could hold ascii_
  std::optional<QRegularExpression> regex_;
};

}  // namespace forms
