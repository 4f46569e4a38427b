/*
 * Keeps what the engine shows in plain members that a test reads directly. Pane text passes
 * through Append, which filters device text, splits it into lines and then sets the highlights, so
 * that lines and highlights stay equally long. Tasks may be posted from another thread and wait
 * under a mutex until the test calls RunPosted. The options file is three maps that Write merges
 * into.
 */
#include "tests/support/fake_main_view.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "platform/win32/win32.h"

namespace testing_support {
namespace {

// There is always at least one line, and a line end opens a new one: "a\r\nb" gives "a" and "b",
// while "a\n" gives "a" and an empty line for later text to continue.
std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

}  // namespace

void FakePaneLines::Append(std::string_view bytes, const AppendStyle& style) {
  std::string text(style.lead);
  // The lead goes in unfiltered. The filter gets device bytes even when newest is 0 and no line is
  // kept.
  text += style.deviceText ? colours.Filter(bytes).bytes : std::string(bytes);
  if (style.newest <= 0) return;
  const std::size_t before = lines.size();
  if (style.continueLast) {
    ContinueLines(text, style.newest);
  } else {
    AddLines(text, style.newest);
  }
  highlights.resize(lines.size(), rtl::kPaneColour);
  if (style.highlight == rtl::kPaneColour) return;
  // A continued last line counts as part of the new text, and highlightBefore reaches further
  // back. With 5 lines before, continueLast and highlightBefore 2, earlier is 3 and the fill
  // starts at index 2. The min stops it at the first line.
  const std::size_t touched = before > 0 && style.continueLast ? 1 : 0;
  const std::size_t earlier =
      std::min(before, touched + static_cast<std::size_t>(std::max(style.highlightBefore, 0)));
  std::fill(highlights.begin() + static_cast<std::ptrdiff_t>(before - earlier), highlights.end(),
            style.highlight);
}

void FakePaneLines::AddLines(std::string_view bytes, int maxLines) {
  endsInCr = !bytes.empty() && bytes.back() == '\r';
  std::vector<std::string> made = SplitLines(bytes);
  // When there are too many lines the newest are kept. Append has already turned away a maxLines
  // of 0 or less, so the cast is sound.
  const auto keep = std::min<std::size_t>(made.size(), static_cast<std::size_t>(maxLines));
  lines.insert(lines.end(), made.end() - static_cast<std::ptrdiff_t>(keep), made.end());
}

// Written apart from the real store's: the whole text again, its first line joined to the last.
// An empty last line that text continues takes the text's look (none here: it is set after).
void FakePaneLines::ContinueLines(std::string_view bytes, int maxLines) {
  if (lines.empty()) return AddLines(bytes, maxLines);
  if (bytes.empty()) return;
  // A CR LF split over two adds is one line end: "a\r" has already opened the new line, so the LF
  // that follows must not open another.
  if (endsInCr && bytes.front() == '\n') bytes.remove_prefix(1);
  endsInCr = !bytes.empty() && bytes.back() == '\r';
  std::vector<std::string> made = SplitLines(bytes);
  // The piece that joins the last line counts towards maxLines. With a limit of 2 and three
  // pieces, nothing is joined: the first piece is dropped and the other two become new lines.
  if (made.size() <= static_cast<std::size_t>(maxLines)) {
    if (lines.back().empty() && !made.front().empty()) highlights.back() = rtl::kPaneColour;
    lines.back() += made.front();
    made.erase(made.begin());
    lines.insert(lines.end(), made.begin(), made.end());
    return;
  }
  lines.insert(lines.end(), made.end() - maxLines, made.end());
}

void FakePaneLines::DeleteOldest(int count) {
  // A count above the number of lines empties the pane. Both vectors lose the same number, which
  // keeps each highlight beside its line.
  const auto n = std::min<std::size_t>(lines.size(), static_cast<std::size_t>(count));
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n));
  highlights.erase(highlights.begin(), highlights.begin() + static_cast<std::ptrdiff_t>(n));
}

void FakeMainView::PollNow() {
  pollTimer = true;
  if (pollTick) pollTick();
}

bool FakeMainView::WatchPort(void* handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  watchedPort = handle;
  return true;
}

bool FakeMainView::ChooseFileToSend(std::string& path) {
  ++chooserShown;
  if (!chooserAnswer) return false;
  path = *chooserAnswer;
  return true;
}

void FakeMainView::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    posted_.push_back(std::move(task));
  }
  postedCame_.notify_all();
}

bool FakeMainView::RunPosted() {
  std::vector<std::function<void()>> tasks;
  {
    std::unique_lock<std::mutex> lock(postedMutex_);
    if (!postedCame_.wait_for(lock, std::chrono::seconds(10),
                              [this] { return !posted_.empty(); })) {
      return false;
    }
    // The tasks are taken out so that they run without the lock. A task may then call Post itself;
    // what it posts waits for the next RunPosted.
    tasks.swap(posted_);
  }
  for (const auto& task : tasks) task();
  return true;
}

bool FakeMainView::Enabled(Command command) const {
  const auto at = commands.find(command);
  // A command the engine has not yet enabled or disabled reads as disabled.
  return at != commands.end() && at->second;
}

std::optional<bool> FakeOptionsFile::ReadFlag(std::string_view key) const {
  const auto at = flags.find(key);
  if (at == flags.end()) return std::nullopt;
  return at->second;
}

std::optional<std::string> FakeOptionsFile::ReadText(std::string_view key) const {
  const auto at = texts.find(key);
  if (at == texts.end()) return std::nullopt;
  return at->second;
}

std::vector<std::string> FakeOptionsFile::ReadList(std::string_view key) const {
  const auto at = lists.find(key);
  if (at == lists.end()) return {};
  return at->second;
}

bool FakeOptionsFile::Write(const OptionValues& values) {
  // A refused write changes neither the maps nor the count. An accepted one replaces only the keys
  // it carries.
  if (!writable) return false;
  ++writes;
  for (const auto& [key, value] : values.flags) flags[key] = value;
  for (const auto& [key, value] : values.texts) texts[key] = value;
  for (const auto& [key, value] : values.lists) lists[key] = value;
  return true;
}

}  // namespace testing_support
