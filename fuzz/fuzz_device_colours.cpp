// The device-colour filter: the text out is the bytes in with sequences taken out (in order,
// never a byte made up), no ESC left unless a sequence grew too long to hold, well-formed runs,
// and the same text and styles whether the bytes come in one call or split in two.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/device_colours.h"

namespace {

using rtl::StyledBytes;
using rtl::TextStyle;

// The style of every byte of `out`.
std::vector<TextStyle> ByteStyles(const StyledBytes& out) {
  std::vector<TextStyle> styles(out.bytes.size());
  for (std::size_t r = 0; r < out.runs.size(); ++r) {
    const std::size_t end = r + 1 < out.runs.size() ? out.runs[r + 1].start : out.bytes.size();
    for (std::size_t i = out.runs[r].start; i < end; ++i) styles[i] = out.runs[r].style;
  }
  return styles;
}

void CheckRuns(const StyledBytes& out) {
  if (out.runs.empty()) return;
  if (out.runs.front().start != 0) std::abort();
  for (std::size_t r = 1; r < out.runs.size(); ++r) {
    if (out.runs[r].start <= out.runs[r - 1].start) std::abort();
  }
  if (out.runs.back().start >= out.bytes.size()) std::abort();
}

bool Subsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (const char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the rest is split in two calls.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);

  rtl::DeviceColours whole;
  const StyledBytes once = whole.Filter(bytes);
  CheckRuns(once);
  if (!Subsequence(once.bytes, bytes)) std::abort();
  if (bytes.size() <= rtl::kLongestSequence && once.bytes.find('\x1b') != std::string::npos) {
    std::abort();
  }

  rtl::DeviceColours parts;
  const StyledBytes first = parts.Filter(bytes.substr(0, split));
  const StyledBytes second = parts.Filter(bytes.substr(split));
  CheckRuns(first);
  CheckRuns(second);
  if (first.bytes + second.bytes != once.bytes) std::abort();
  std::vector<TextStyle> styles = ByteStyles(first);
  const std::vector<TextStyle> after = ByteStyles(second);
  styles.insert(styles.end(), after.begin(), after.end());
  if (styles != ByteStyles(once)) std::abort();
  if (!(parts.Style() == whole.Style())) std::abort();
  return 0;
}
