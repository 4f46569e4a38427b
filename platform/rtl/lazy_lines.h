#pragma once
// Lines whose text is made only when first read, their number known before: a decoder's lines
// of a fast line, most of which a pane drops from its scrollback before anyone reads them.
// Pure: no pane is touched.

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

class LazyLines {
 public:
  virtual ~LazyLines() = default;
  // How many lines there are; none holds a line break.
  virtual std::size_t Count() const = 0;
  // The line at `index` (below Count()). The first read makes the text of all of them, which
  // stays as it is from then on.
  virtual std::string_view Line(std::size_t index) const = 0;
  // All the lines, a line break between two.
  virtual const std::string& Text() const = 0;
  // The memory held, for tests and benchmarks.
  virtual std::size_t Capacity() const = 0;
};

}  // namespace rtl
