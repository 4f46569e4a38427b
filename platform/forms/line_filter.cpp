#include "platform/forms/line_filter.h"

#include <QByteArray>

#include <algorithm>
#include <string_view>

#include "platform/forms/line_layout.h"
#include "platform/forms/pane_find.h"
#include "platform/forms/qt_support.h"

namespace forms {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool HoldsAscii(std::string_view bytes, const std::string& wanted, bool caseSensitive) {
  if (caseSensitive) return bytes.find(wanted) != std::string_view::npos;
  return std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end(),
                     [](char a, char b) { return AsciiLower(a) == b; }) != bytes.end();
}

}  // namespace

std::optional<LineFilter> LineFilter::Make(const QString& text, bool regex, bool caseSensitive,
                                           std::string* error) {
  LineFilter filter;
  filter.text_ = text;
  filter.caseSensitive_ = caseSensitive;
  if (regex) {
    QRegularExpression expression(text, caseSensitive ? QRegularExpression::NoPatternOption
                                                      : QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
      if (error != nullptr) {
        *error = FromQt(expression.errorString()) + " at " +
                 std::to_string(expression.patternErrorOffset());
      }
      return std::nullopt;
    }
    expression.optimize();
    filter.regex_ = std::move(expression);
    return filter;
  }
  const QByteArray utf8 = text.toUtf8();
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    for (const char c : utf8) filter.ascii_ += caseSensitive ? c : AsciiLower(c);
    std::string lower;
    for (const char c : utf8) lower += AsciiLower(c);
    filter.markable_ = CouldBeInAMark(lower);
  }
  return filter;
}

bool LineFilter::Passes(const StoredLine& line) const {
  if (text_.isEmpty()) return true;
  // Most lines show as their bytes: they are looked at as they are.
  const bool plain = line.runs.size() <= 1 && ShowsAsItsBytes(line.bytes);
  if (regex_) {
    const QString shown =
        plain ? QString::fromLatin1(line.bytes.data(), static_cast<qsizetype>(line.bytes.size()))
              : ShowStoredLine(line).text;
    return regex_->match(shown).hasMatch();
  }
  if (!ascii_.empty()) {
    // Shown text that holds an ASCII text has it in its bytes, unless a mark's name holds part.
    const bool inBytes = HoldsAscii(line.bytes, ascii_, caseSensitive_);
    if (plain || (!inBytes && !markable_)) return inBytes;
  }
  return ShowStoredLine(line).text.contains(
      text_, caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

}  // namespace forms
