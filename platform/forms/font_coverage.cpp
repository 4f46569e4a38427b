/*
 * Builds a bitmap of the code points that the installed fonts cover and uses it to swap undrawable
 * characters for marks. LearnFontCoverage fills the map once on another thread and publishes it
 * through an atomic pointer, so the lookups take no lock. While that pointer is null, no character
 * counts as undrawn. SplitAtUndrawn cuts a text at such characters, and WithUndrawnMarked joins
 * the pieces into one string.
 */
#include "platform/forms/font_coverage.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace forms {
namespace {

constexpr char32_t kCodePoints = 0x110000;

// One bit per code point: set when some installed font draws it.
using Coverage = std::vector<std::uint64_t>;

std::unique_ptr<Coverage> ReadCoverage() {
  auto covered = std::make_unique<Coverage>(kCodePoints / 64);
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  bool any = false;
  for (int f = 0; fonts != nullptr && f < fonts->nfont; ++f) {
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(fonts->fonts[f], FC_CHARSET, 0, &charset) != FcResultMatch) continue;
    any = true;
    // The set's pages of 256 code points, each a map of 8 words of 32 bits.
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 base = FcCharSetFirstPage(charset, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(charset, map, &next)) {
      // The limit is a multiple of 256, so a page that starts below it fits the bitmap whole.
      if (base >= kCodePoints) break;
      for (int word = 0; word < FC_CHARSET_MAP_SIZE; ++word) {
        const std::uint64_t bits = map[word];
        // Word 3 of the page at 0x100 starts at 352, which is bit 32 of element 5. The shift is 0
        // or 32, so the widened 32 bits fit in one element.
        const std::size_t first = base + static_cast<std::size_t>(word) * 32;
        (*covered)[first / 64] |= bits << (first % 64);
      }
    }
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  if (!any) return nullptr;  // nothing known: every character is drawn as it always was
  return covered;
}

std::atomic<const Coverage*> known{nullptr};
std::once_flag started;
std::shared_future<void> learning;

}  // namespace

void LearnFontCoverage() {
  std::call_once(started, [] {
    // The future is kept because the last one from std::async blocks in its destructor; dropped
    // here, it would make the caller wait for the whole read.
    learning = std::async(std::launch::async, [] {
                 if (std::unique_ptr<Coverage> coverage = ReadCoverage()) {
                   // Pairs with the acquire load in NoFontDraws: a thread that sees the pointer
                   // also sees the finished bits.
                   known.store(coverage.release(), std::memory_order_release);  // kept to the end
                 }
               }).share();
  });
}

bool NoFontDraws(char32_t codePoint) {
  const Coverage* coverage = known.load(std::memory_order_acquire);
  if (coverage == nullptr || codePoint >= kCodePoints) return false;
  // U+0416 is 1046, so its bit is number 22 of element 16.
  return ((*coverage)[codePoint / 64] >> (codePoint % 64) & 1) == 0;
}

bool ShownAsCodePointMark(char32_t codePoint) {
  if (codePoint < 0xA0 || !NoFontDraws(codePoint)) return false;
  const QChar::Category category = QChar::category(codePoint);
  return category != QChar::Other_Format && category != QChar::Separator_Space;
}

void SplitAtUndrawn(const QString& text, const std::function<void(QStringView)>& plain,
                    const std::function<void(const QString&)>& mark) {
  qsizetype done = 0;
  for (qsizetype i = 0; i < text.size();) {
    const char32_t c = text[i].isHighSurrogate() && i + 1 < text.size()
                           ? QChar::surrogateToUcs4(text[i], text[i + 1])
                           : text[i].unicode();
    const qsizetype units = c > 0xFFFF ? 2 : 1;
    if (ShownAsCodePointMark(c)) {
      plain(QStringView(text).mid(done, i - done));
      // At least four digits, so U+00A0 gives 00A0 and U+1F600 keeps its five.
      mark(QStringLiteral("\u2039U+%1\u203A")
               .arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0'))
               .toUpper());
      done = i + units;
    }
    i += units;
  }
  plain(QStringView(text).mid(done));
}

QString WithUndrawnMarked(const QString& text) {
  QString shown;
  SplitAtUndrawn(
      text, [&shown](QStringView part) { shown += part; },
      [&shown](const QString& mark) { shown += mark; });
  return shown;
}

void WaitForFontCoverageForTesting() {
  LearnFontCoverage();
  learning.wait();
}

}  // namespace forms
