#pragma once
// The lines of a pane, kept as the bytes that came (not as laid-out text), so that adding a
// line costs a copy and a pane can hold many more lines than it shows. Pure: no widget is
// touched; the pane converts only the lines it draws or searches (pane_text.h).
//
// The bytes of many lines share one block of memory (lines are not allocated one by one), so a
// store of 100000 short lines costs little more than their bytes, and adding or dropping
// thousands of lines at once stays cheap.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/device_colours.h"
#include "platform/rtl/lazy_lines.h"

namespace forms {

// One line's bytes, without its break, and its styles (none: the pane's own). Valid until the
// store changes.
struct StoredLine {
  std::string_view bytes;
  std::span<const rtl::StyleRun> runs;
};

class LineStore {
 public:
  std::size_t Count() const { return lines_.size(); }
  // The line at `index` (0 is the oldest); the index must be below Count().
  StoredLine operator[](std::size_t index) const;

  // Adds the lines of `bytes` as pane_text.h splits them (CR LF, a lone CR, a lone LF; k breaks
  // give k + 1 lines, so an empty text adds one empty line), of which only the newest `newest`
  // are kept. Each line keeps the styles of `runs` (device_colours.h) in force over its bytes.
  // Returns how many were added.
  std::size_t Add(std::string_view bytes, std::span<const rtl::StyleRun> runs = {},
                  std::size_t newest = std::numeric_limits<std::size_t>::max());
  std::size_t Add(const rtl::StyledBytes& text,
                  std::size_t newest = std::numeric_limits<std::size_t>::max()) {
    return Add(text.bytes, text.runs, newest);
  }
  // As Add, but the first line of `bytes` continues the last line (a long packet that comes in
  // pieces); a break split between the two adds, CR then LF, is one break. Returns how many
  // lines were added after the last one. An empty store adds as Add does.
  std::size_t Continue(std::string_view bytes, std::span<const rtl::StyleRun> runs = {},
                       std::size_t newest = std::numeric_limits<std::size_t>::max());
  std::size_t Continue(const rtl::StyledBytes& text,
                       std::size_t newest = std::numeric_limits<std::size_t>::max()) {
    return Continue(text.bytes, text.runs, newest);
  }
  // As Add in the pane's own style, but the lines' bytes stay in `text` itself, shared with
  // whoever else holds it, rather than a copy: a decoder's text of thousands of lines a tick is
  // not copied again. `text` is never changed while held; it is let go of with its last line.
  std::size_t Adopt(std::shared_ptr<const std::string> text,
                    std::size_t newest = std::numeric_limits<std::size_t>::max());
  // As Adopt, for lines whose text is made when first read (lazy_lines.h): their bytes are
  // asked for only when a line is read.
  std::size_t AdoptLazy(std::shared_ptr<const rtl::LazyLines> lines,
                        std::size_t newest = std::numeric_limits<std::size_t>::max());
  // Draws the line at `index` (below Count()) in `style` whole, whatever styles it had.
  void SetStyle(std::size_t index, const rtl::TextStyle& style);
  // Drops the `count` oldest lines (all of them when fewer).
  void DropOldest(std::size_t count);
  // Drops the line at `index`; an index at or past Count() does nothing.
  void Erase(std::size_t index);
  void Clear();
  // The memory the lines' bytes hold now (whole blocks), for tests and benchmarks.
  std::size_t BlockBytes() const;

 private:
  struct Line {
    std::uint64_t block = 0;  // counted from the first block ever made
    std::size_t offset = 0;   // in a block of lazy lines: the line's index among them
    std::size_t length = 0;
    std::unique_ptr<std::vector<rtl::StyleRun>> runs;  // null: the pane's own style
  };
  // Lines' bytes: a block the store fills, a text it adopted (which it never changes), or lazy
  // lines, whose lines are counted by their index rather than by their bytes' place.
  struct Block {
    std::string own;
    std::shared_ptr<const std::string> adopted;
    std::shared_ptr<const rtl::LazyLines> lazy;
    bool Shared() const { return adopted || lazy; }
    std::size_t Capacity() const {
      return lazy ? lazy->Capacity() : adopted ? adopted->capacity() : own.capacity();
    }
  };
  std::string_view BytesOf(const Line& line) const;
  void Keep(std::string_view bytes, std::vector<rtl::StyleRun> runs);
  void Extend(std::string_view bytes, std::vector<rtl::StyleRun> runs);
  std::size_t KeepNewest(std::string_view bytes, std::span<const rtl::StyleRun> runs,
                         const std::vector<std::pair<std::size_t, std::size_t>>& spans,
                         std::size_t first);
  void FreeUnusedBlocks();

  std::deque<Line> lines_;
  std::deque<Block> blocks_;
  std::uint64_t firstBlock_ = 0;  // the number of blocks_.front()
  // The oldest block let go of, kept for the next one: a pane at full speed fills a block every
  // few ms, and fresh memory for each cost more in page faults than the bytes' copy.
  std::string spareBlock_;
  bool endsInCr_ = false;  // the last add ended in a CR, which an LF may complete
};

}  // namespace forms
