#include "platform/forms/line_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace forms {

namespace {

// Lines share blocks of this size; a longer line has a block of its own.
constexpr std::size_t kBlockBytes = 256 * 1024;

// The runs of `runs` over the bytes from `begin` to `end`, counted from `begin`; none when the
// pane's own style holds all of them.
std::vector<rtl::StyleRun> RunsBetween(std::span<const rtl::StyleRun> runs, std::size_t begin,
                                       std::size_t end) {
  std::vector<rtl::StyleRun> part;
  if (runs.empty()) return part;
  // The last run that starts at or before `begin` is in force there.
  auto run = std::upper_bound(runs.begin(), runs.end(), begin,
                              [](std::size_t at, const rtl::StyleRun& r) { return at < r.start; });
  if (run != runs.begin()) --run;
  part.push_back({0, run->style});
  for (++run; run != runs.end() && run->start < end; ++run) {
    part.push_back({run->start - begin, run->style});
  }
  if (part.size() == 1 && part[0].style == rtl::TextStyle{}) part.clear();
  return part;
}

// Where each line of `bytes` from `from` on begins and ends, found a break at a time (memchr is
// many times faster than a look at every byte, and a stream's packet can be megabytes).
std::vector<std::pair<std::size_t, std::size_t>> LineSpans(std::string_view bytes,
                                                           std::size_t from = 0) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  // Lines of a pane's text run to some dozens of bytes: room for that many is made at once, not
  // grown a doubling at a time over thousands of lines.
  spans.reserve((bytes.size() - std::min(from, bytes.size())) / 64 + 1);
  auto next = [&](char c, std::size_t at) {
    const void* found =
        at < bytes.size() ? std::memchr(bytes.data() + at, c, bytes.size() - at) : nullptr;
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data())
                 : bytes.size();
  };
  std::size_t begin = from;
  std::size_t lf = next('\n', begin), cr = next('\r', begin);
  for (;;) {
    const std::size_t end = std::min(lf, cr);
    spans.emplace_back(begin, end);
    if (end >= bytes.size()) break;
    begin = end + 1;
    if (bytes[end] == '\r' && begin < bytes.size() && bytes[begin] == '\n') ++begin;  // one break
    if (lf < begin) lf = next('\n', begin);
    if (cr < begin) cr = next('\r', begin);
  }
  return spans;
}

}  // namespace

std::string_view LineStore::BytesOf(const Line& line) const {
  const Block& block = blocks_[static_cast<std::size_t>(line.block - firstBlock_)];
  if (block.lazy) return block.lazy->Line(line.offset);
  const std::string_view bytes = block.adopted ? std::string_view(*block.adopted) : block.own;
  return bytes.substr(line.offset, line.length);
}

StoredLine LineStore::operator[](std::size_t index) const {
  const Line& line = lines_[index];
  StoredLine stored{BytesOf(line), {}};
  if (line.runs) stored.runs = *line.runs;
  return stored;
}

void LineStore::Keep(std::string_view bytes, std::vector<rtl::StyleRun> runs) {
  if (blocks_.empty() || blocks_.back().Shared() ||
      (!blocks_.back().own.empty() && blocks_.back().own.size() + bytes.size() > kBlockBytes)) {
    blocks_.emplace_back();
    if (bytes.size() <= kBlockBytes) std::swap(blocks_.back().own, spareBlock_);
    blocks_.back().own.reserve(std::max(kBlockBytes, bytes.size()));
  }
  std::string& block = blocks_.back().own;
  Line line;
  line.block = firstBlock_ + blocks_.size() - 1;
  line.offset = block.size();
  line.length = bytes.size();
  if (!runs.empty()) line.runs = std::make_unique<std::vector<rtl::StyleRun>>(std::move(runs));
  block.append(bytes);
  lines_.push_back(std::move(line));
}

std::size_t LineStore::Add(std::string_view bytes, std::span<const rtl::StyleRun> runs,
                           std::size_t newest) {
  if (newest == 0) return 0;
  endsInCr_ = !bytes.empty() && bytes.back() == '\r';
  const auto spans = LineSpans(bytes);
  const std::size_t first = spans.size() > newest ? spans.size() - newest : 0;
  return KeepNewest(bytes, runs, spans, first);
}

std::size_t LineStore::Adopt(std::shared_ptr<const std::string> text, std::size_t newest) {
  if (newest == 0 || !text) return 0;
  const std::string_view bytes = *text;
  endsInCr_ = !bytes.empty() && bytes.back() == '\r';
  const auto spans = LineSpans(bytes);
  const std::size_t first = spans.size() > newest ? spans.size() - newest : 0;
  blocks_.push_back({{}, std::move(text)});
  const std::uint64_t block = firstBlock_ + blocks_.size() - 1;
  for (std::size_t i = first; i < spans.size(); ++i) {
    Line& line = lines_.emplace_back();
    line.block = block;
    line.offset = spans[i].first;
    line.length = spans[i].second - spans[i].first;
  }
  return spans.size() - first;
}

std::size_t LineStore::AdoptLazy(std::shared_ptr<const rtl::LazyLines> lines, std::size_t newest) {
  if (newest == 0 || !lines || lines->Count() == 0) return 0;
  endsInCr_ = false;  // no line holds a break
  const std::size_t count = lines->Count();
  const std::size_t first = count > newest ? count - newest : 0;
  blocks_.push_back({{}, nullptr, std::move(lines)});
  const std::uint64_t block = firstBlock_ + blocks_.size() - 1;
  for (std::size_t i = first; i < count; ++i) {
    Line& line = lines_.emplace_back();
    line.block = block;
    line.offset = i;
  }
  return count - first;
}

std::size_t LineStore::Continue(std::string_view bytes, std::span<const rtl::StyleRun> runs,
                                std::size_t newest) {
  if (lines_.empty()) return Add(bytes, runs, newest);
  if (newest == 0) return 0;
  std::size_t skip = 0;
  if (endsInCr_ && !bytes.empty() && bytes.front() == '\n') skip = 1;  // the CR's own LF
  if (!bytes.empty()) endsInCr_ = skip < bytes.size() && bytes.back() == '\r';
  const auto spans = LineSpans(bytes, skip);
  // The first line is the last one continued, unless it is older than the newest kept.
  if (spans.size() > newest) return KeepNewest(bytes, runs, spans, spans.size() - newest);
  const auto [from, to] = spans.front();
  Extend(bytes.substr(from, to - from), RunsBetween(runs, from, to));
  return KeepNewest(bytes, runs, spans, 1);
}

std::size_t LineStore::KeepNewest(std::string_view bytes, std::span<const rtl::StyleRun> runs,
                                  const std::vector<std::pair<std::size_t, std::size_t>>& spans,
                                  std::size_t first) {
  for (std::size_t i = first; i < spans.size(); ++i) {
    const auto [from, to] = spans[i];
    Keep(bytes.substr(from, to - from), RunsBetween(runs, from, to));
  }
  return spans.size() - first;
}

void LineStore::Extend(std::string_view bytes, std::vector<rtl::StyleRun> runs) {
  if (bytes.empty()) return;  // the styles of no bytes show nowhere
  Line& line = lines_.back();
  const std::string_view was = BytesOf(line);
  const std::size_t before = was.size();
  // The styles of both parts: a part without runs is in the pane's own style.
  std::vector<rtl::StyleRun> joined;
  if (line.runs || !runs.empty()) {
    if (before > 0) {
      if (line.runs) {
        joined = *line.runs;
      } else {
        joined.push_back({0, rtl::TextStyle{}});
      }
    }
    if (runs.empty()) runs.push_back({0, rtl::TextStyle{}});
    for (const rtl::StyleRun& run : runs) {
      if (!joined.empty() && joined.back().style == run.style) continue;
      joined.push_back({run.start + before, run.style});
    }
    if (joined.size() == 1 && joined[0].style == rtl::TextStyle{}) joined.clear();
  }
  Block& lineBlock = blocks_[static_cast<std::size_t>(line.block - firstBlock_)];
  std::string& block = lineBlock.own;
  // A line in an adopted text is copied into a block of the store's own to grow.
  if (!lineBlock.Shared() && &lineBlock == &blocks_.back() &&
      line.offset + before == block.size()) {
    // The last line ends its block (as it does unless a line after it was erased): it grows in
    // place, so a line continued many times is not copied each time.
    block.append(bytes);
    line.length += bytes.size();
    line.runs = joined.empty() ? nullptr : std::make_unique<std::vector<rtl::StyleRun>>(joined);
    return;
  }
  std::string whole(was);
  whole.append(bytes);
  lines_.pop_back();
  Keep(whole, std::move(joined));
}

void LineStore::SetStyle(std::size_t index, const rtl::TextStyle& style) {
  Line& line = lines_[index];
  if (style == rtl::TextStyle{}) {
    line.runs.reset();
  } else {
    line.runs = std::make_unique<std::vector<rtl::StyleRun>>(1, rtl::StyleRun{0, style});
  }
}

void LineStore::FreeUnusedBlocks() {
  // Blocks before the oldest line's are no one's; the newest block stays for the next lines.
  const std::uint64_t oldestUsed =
      lines_.empty() ? firstBlock_ + blocks_.size() - 1 : lines_.front().block;
  while (blocks_.size() > 1 && firstBlock_ < oldestUsed) {
    if (!blocks_.front().Shared() && blocks_.front().own.capacity() == kBlockBytes) {
      spareBlock_ = std::move(blocks_.front().own);
      spareBlock_.clear();
    }
    blocks_.pop_front();
    ++firstBlock_;
  }
  if (!lines_.empty() || blocks_.empty()) return;
  // An adopted text no line is in is let go of, so that its owner may use its memory again.
  if (blocks_.back().Shared()) {
    blocks_.pop_back();
    ++firstBlock_;
    return;
  }
  blocks_.back().own.clear();
}

void LineStore::DropOldest(std::size_t count) {
  lines_.erase(lines_.begin(),
               lines_.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines_.size())));
  FreeUnusedBlocks();
}

void LineStore::Erase(std::size_t index) {
  if (index >= lines_.size()) return;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
  FreeUnusedBlocks();
}

void LineStore::Clear() {
  lines_.clear();
  endsInCr_ = false;
  firstBlock_ += blocks_.size();
  blocks_.clear();
  spareBlock_ = {};
}

std::size_t LineStore::BlockBytes() const {
  std::size_t bytes = 0;
  for (const Block& block : blocks_) bytes += block.Capacity();
  return bytes;
}

}  // namespace forms
