#pragma once
// What a pane was given, kept while the pane still shows it, so that the pane can be drawn again
// in another view (hex or text, the device's colours or not) from the bytes that came, not from
// the lines they made.
//
// The pane only ever loses its oldest lines (the scrollback, a trim, Clear), so the record
// follows it by its line count: what the pane no longer holds is let go from the front.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/lazy_lines.h"

class PaneReplay {
 public:
  enum class Kind {
    Packet,     // bytes shown in the view of the day, after `stamp`
    Piece,      // bytes of a long packet continuing the pane's last line
    Text,       // lines shown as they are (a count, a decoded frame, a transfer's summary)
    StyledText  // as Text, its colour sequences shown as colours, after `stamp`
  };
  struct Entry {
    Kind kind;
    std::string bytes;
    std::string stamp;
    std::size_t lines;  // lines the pane grew by when it was given this
    // Instead of `bytes`, a text the pane holds too (PaneLines::AppendShared), or lines whose
    // text is made when first read (PaneLines::AppendLazy).
    std::shared_ptr<const std::string> shared;
    std::shared_ptr<const rtl::LazyLines> lazy;
  };

  // Lets go of what the pane no longer holds, now that it holds `paneLines` lines.
  void Follow(int paneLines);
  // Keeps what the pane was just given, which made it grow by `addedLines` lines.
  void Keep(Kind kind, std::string_view bytes, std::string_view stamp, int addedLines);
  // The same for a text the pane keeps too: the text itself is kept, not a copy.
  void Keep(Kind kind, std::shared_ptr<const std::string> shared, std::string_view stamp,
            int addedLines);
  void Keep(Kind kind, std::shared_ptr<const rtl::LazyLines> lazy, std::string_view stamp,
            int addedLines);
  // Hands over everything kept, in order, and starts empty.
  std::deque<Entry> TakeAll();

 private:
  // Takes an entry's memory for the next Keep.
  void Recycle(Entry& entry);

  std::deque<Entry> entries_;
  std::size_t lines_ = 0;  // the pane's lines that entries_ made, from its oldest on
  // The memory of entries let go, reused by the next ones: a fast line gives the pane a text of
  // hundreds of KB many times a second, and fresh memory for each cost more in page faults than
  // the copy itself.
  std::vector<std::string> spare_;
};
