/*
 * Decides which stored lines pass a text or regular expression filter, and runs that test over a
 * whole store. Make prepares the cheapest forms of the test; Passes tries the raw bytes first and
 * builds the shown text only when they cannot decide. FilterLines splits the store into
 * consecutive parts, one per thread. Passes writes to buffers inside the filter, so each helper
 * thread works on a copy.
 */
#include "platform/forms/line_filter.h"

// Has to stand before the include: it makes the header's generic names mean the 16-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QByteArray>

#include <algorithm>
#include <string_view>
#include <thread>

#include "platform/forms/line_layout.h"
#include "platform/forms/pane_find.h"
#include "platform/forms/qt_support.h"

namespace forms {

struct LineFilter::Pcre {
  struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  struct DataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };
  std::unique_ptr<pcre2_code, CodeFree> code;
  std::unique_ptr<pcre2_match_data, DataFree> data;
  bool jit = false;

  // Compiled as Qt's class compiles it (UTF-16, UTF); nullptr when PCRE2 will not take it.
  static std::shared_ptr<Pcre> Compile(const QString& pattern, bool caseSensitive) {
    auto made = std::make_shared<Pcre>();
    int error = 0;
    PCRE2_SIZE offset = 0;
    made->code.reset(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), static_cast<PCRE2_SIZE>(pattern.size()),
        PCRE2_UTF | (caseSensitive ? 0 : PCRE2_CASELESS), &error, &offset, nullptr));
    if (!made->code) return nullptr;
    made->data.reset(pcre2_match_data_create_from_pattern(made->code.get(), nullptr));
    if (!made->data) return nullptr;
    // Failure here is no error; Match then uses the interpreter.
    made->jit = pcre2_jit_compile(made->code.get(), PCRE2_JIT_COMPLETE) == 0;
    return made;
  }

  // 1 on a match, 0 on none, -1 when PCRE2 could not tell (a limit reached).
  int Match(const QString& text) const {
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.utf16());
    const auto length = static_cast<PCRE2_SIZE>(text.size());
    // Neither call checks the UTF-16, so the subject must have its surrogates in pairs.
    const int found =
        jit ? pcre2_jit_match(code.get(), subject, length, 0, 0, data.get(), nullptr)
            : pcre2_match(code.get(), subject, length, 0, PCRE2_NO_UTF_CHECK, data.get(), nullptr);
    if (found >= 0) return 1;
    return found == PCRE2_ERROR_NOMATCH ? 0 : -1;
  }
};

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Without case only `bytes` is folded, so `wanted` must already be lower case: "Error" holds
// "error", but a wanted "Error" would never be found.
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
    // May be null where Qt accepted the expression; Passes then matches through regex_.
    filter.pcre_ = Pcre::Compile(text, caseSensitive);
    return filter;
  }
  const QByteArray utf8 = text.toUtf8();
  // For other text ascii_ stays empty, which sends Passes to the shown text.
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
    ShownTextOf(line, shown_);
    if (pcre_) {
      // An undecided match (-1) falls through to Qt's class.
      const int found = pcre_->Match(shown_);
      if (found >= 0) return found == 1;
    }
    // The shown text is whole UTF-16 (surrogates in pairs): no need to check it again.
    return regex_
        ->match(shown_, 0, QRegularExpression::NormalMatch,
                QRegularExpression::DontCheckSubjectStringMatchOption)
        .hasMatch();
  }
  if (!ascii_.empty()) {
    // Shown text that holds an ASCII text has it in its bytes, unless a mark's name holds part.
    const bool inBytes = HoldsAscii(line.bytes, ascii_, caseSensitive_);
    // On a plain line the bytes settle it either way. On another line a miss settles it only if no
    // mark could hold the text, and a hit is confirmed on the shown text.
    if (plain || (!inBytes && !markable_)) return inBytes;
  }
  ShownTextOf(line, shown_);
  return shown_.contains(text_, caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

LineFilter LineFilter::Copy() const {
  // The text compiled once before with the same options, so the result is dereferenced unchecked.
  return *Make(text_, regex_.has_value(), caseSensitive_, nullptr);
}

std::vector<std::uint64_t> FilterLines(const LineStore& store, std::size_t from,
                                       std::uint64_t firstNumber, const LineFilter& filter) {
  // Below this many lines a thread costs more than it saves.
  constexpr std::size_t kLinesForAThread = 20000;
  const std::size_t count = store.Count() > from ? store.Count() - from : 0;
  // 50,000 lines on eight cores give two threads. hardware_concurrency() may return 0, and the
  // inner max keeps the upper bound at 1 or more.
  const std::size_t threads = std::clamp<std::size_t>(
      count / kLinesForAThread, 1, std::max(1U, std::thread::hardware_concurrency()));
  std::vector<std::vector<std::uint64_t>> found(threads);
  const auto filterPart = [&](std::size_t part, const LineFilter& own) {
    // Each part ends where the next begins, so rounding loses no line: 50,001 lines in two parts
    // split into 25,000 and 25,001.
    const std::size_t begin = from + count * part / threads;
    const std::size_t end = from + count * (part + 1) / threads;
    for (std::size_t line = begin; line < end; ++line) {
      if (own.Passes(store[line])) found[part].push_back(firstNumber + line);
    }
  };
  {
    // The helpers join at the end of this block, before their results are read. Each writes only
    // its own element of `found`, which is not resized meanwhile.
    std::vector<std::jthread> helpers;
    for (std::size_t part = 1; part < threads; ++part) {
      // The copy is made on the helper's thread while part 0 uses the original; Copy reads only
      // members that Passes leaves unchanged.
      helpers.emplace_back([&, part] { filterPart(part, filter.Copy()); });
    }
    filterPart(0, filter);
  }
  std::vector<std::uint64_t> numbers = std::move(found[0]);
  // Appending in part order keeps the numbers ascending without a sort.
  for (std::size_t part = 1; part < threads; ++part) {
    numbers.insert(numbers.end(), found[part].begin(), found[part].end());
  }
  return numbers;
}

}  // namespace forms
