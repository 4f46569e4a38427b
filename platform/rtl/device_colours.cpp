/*
 * Separates text from terminal escape sequences and turns the colour sequences into style runs
 * over the text that remains. Filter feeds the bytes to a state machine; a finished SGR sequence
 * goes to ApplySgr, which changes the current style, and text bytes go through Emit, which starts
 * a run where the style changes. State, held bytes and style outlast a call, so a sequence or
 * colour begun in one block carries on in the next; blocks must therefore come in order.
 */
#include "platform/rtl/device_colours.h"

#include <algorithm>
#include <array>

namespace rtl {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kBel = 0x07;

bool Between(char c, int low, int high) {
  const auto u = static_cast<unsigned char>(c);
  return u >= low && u <= high;
}

// The numbers of an SGR's parameter text ("1;31", ";", "38:5:208"); an empty one is 0.
std::vector<int> SgrNumbers(std::string_view text) {
  // Starts with one zero, so empty parameters count as code 0 and ESC [ m resets the style.
  std::vector<int> numbers(1, 0);
  for (const char c : text) {
    if (c == ';' || c == ':') {
      numbers.push_back(0);
    } else {
      // The cap keeps a long row of digits from overflowing int.
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 100000);
    }
  }
  return numbers;
}

}  // namespace

// Colours are 0xRRGGBB. Index 208 is cube 192: red level 192 / 36 = 5, green 32 % 6 = 2, blue 0,
// which gives 0xFF8700. Greys run from 8 at index 232 to 238 at 255.
std::int32_t PaletteColour(int index) {
  static constexpr std::array<std::int32_t, 16> kBasic{
      0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
      0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  index = std::clamp(index, 0, 255);
  if (index < 16) return kBasic[static_cast<std::size_t>(index)];
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  static constexpr std::array<int, 6> kLevels{0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return kLevels[static_cast<std::size_t>(cube / 36)] << 16 |
         kLevels[static_cast<std::size_t>(cube / 6 % 6)] << 8 |
         kLevels[static_cast<std::size_t>(cube % 6)];
}

void DeviceColours::ApplySgr() {
  // pending_ is ESC [ parameters m; a private marker (ESC [ > 4 m) makes it no SGR.
  const std::string_view parameters = std::string_view(pending_).substr(2, pending_.size() - 3);
  if (!std::all_of(parameters.begin(), parameters.end(),
                   [](char c) { return Between(c, '0', '9') || c == ';' || c == ':'; })) {
    return;
  }
  const std::vector<int> n = SgrNumbers(parameters);
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int code = n[i];
    std::int32_t* colour = nullptr;
    if (code == 0) {
      style_ = TextStyle{};
    } else if (code == 1) {
      style_.bold = true;
    } else if (code == 22) {
      style_.bold = false;
    } else if (code >= 30 && code <= 37) {
      style_.foreground = PaletteColour(code - 30);
    } else if (code >= 90 && code <= 97) {
      style_.foreground = PaletteColour(code - 90 + 8);
    } else if (code == 39) {
      style_.foreground = kPaneColour;
    } else if (code >= 40 && code <= 47) {
      style_.background = PaletteColour(code - 40);
    } else if (code >= 100 && code <= 107) {
      style_.background = PaletteColour(code - 100 + 8);
    } else if (code == 49) {
      style_.background = kPaneColour;
    } else if (code == 38 || code == 48) {
      colour = code == 38 ? &style_.foreground : &style_.background;
    }
    if (colour == nullptr || i + 1 >= n.size()) continue;
    if (n[i + 1] == 5 && i + 2 < n.size()) {
      *colour = PaletteColour(n[i + 2]);
      // For 38;5;208 this steps over 5 and 208, so neither is read as a code; the loop's own ++i
      // then moves on.
      i += 2;
    } else if (n[i + 1] == 2 && i + 4 < n.size()) {
      *colour =
          std::min(n[i + 2], 255) << 16 | std::min(n[i + 3], 255) << 8 | std::min(n[i + 4], 255);
      i += 4;
    } else {
      // Unknown mode or too few numbers: the colour stays as it was and the mode number is
      // skipped.
      i += 1;
    }
  }
}

void DeviceColours::Emit(StyledBytes& out, char byte) {
  const TextStyle current = out.runs.empty() ? TextStyle{} : out.runs.back().style;
  if (!(style_ == current)) {
    const std::size_t at = out.bytes.size();
    // Text already out in the default style gets its own run first: "ab", ESC [ 31 m, "c" gives a
    // default run at 0 and a red one at 2.
    if (out.runs.empty() && at > 0) out.runs.push_back({0, TextStyle{}});
    // Only the run Filter opens at 0 can still be empty here; it takes the new style, so no run of
    // zero length stays before the text.
    if (!out.runs.empty() && out.runs.back().start == at) {
      out.runs.back().style = style_;
    } else {
      out.runs.push_back({at, style_});
    }
  }
  out.bytes += byte;
}

StyledBytes DeviceColours::Filter(std::string_view bytes) {
  StyledBytes out;
  out.bytes.reserve(bytes.size());
  // The style in force where this call's text starts belongs to the call's first run.
  if (!(style_ == TextStyle{})) out.runs.push_back({0, style_});
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // A case that has dealt with the byte continues the loop; a break leads to the code after the
    // switch, which gives the sequence up.
    switch (state_) {
      case State::kText:
        if (c == kEsc) {
          pending_.assign(1, c);
          state_ = State::kEscape;
        } else {
          Emit(out, c);
        }
        continue;
      case State::kEscape:
        if (pending_.size() == 1 && c == '[') {
          state_ = State::kCsi;
        } else if (pending_.size() == 1 &&
                   (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_')) {
          state_ = State::kString;
        } else if (Between(c, 0x20, 0x2F)) {
          // An intermediate (ESC ( B): the final byte follows.
        } else if (Between(c, 0x30, 0x7E)) {
          state_ = State::kText;
          pending_.clear();
          continue;
        } else {
          break;  // broken
        }
        pending_ += c;
        if (pending_.size() > kLongestSequence) break;
        continue;
      case State::kCsi:
        if (Between(c, 0x40, 0x7E)) {
          pending_ += c;
          if (c == 'm') ApplySgr();
          state_ = State::kText;
          pending_.clear();
          continue;
        }
        if (!Between(c, 0x20, 0x3F)) break;  // broken
        pending_ += c;
        if (pending_.size() > kLongestSequence) break;
        continue;
      case State::kString:
        if (c == kBel) {
          state_ = State::kText;
          pending_.clear();
        } else if (c == kEsc) {
          state_ = State::kStringEscape;
        } else {
          pending_ += c;
          if (pending_.size() > kLongestSequence) break;
        }
        continue;
      case State::kStringEscape:
        if (c == '\\') {
          state_ = State::kText;
          pending_.clear();
          continue;
        }
        // The string ends unterminated at this ESC, which starts a sequence of its own.
        pending_.assign(1, kEsc);
        state_ = State::kEscape;
        // Reads this byte again as the one after ESC. When the ESC ended the previous block, i is
        // 0 here, and the loop's ++i undoes the unsigned wrap.
        --i;
        continue;
    }
    // Broken, or too long: a byte that cannot belong to the sequence ends it and is read again
    // as text; a sequence that grew too long is given up and shown as it came.
    const bool tooLong = pending_.size() > kLongestSequence;
    state_ = State::kText;
    if (tooLong) {
      // The current byte is already in pending_, so it is shown here and not read again; in the
      // broken case it was never added, and the held bytes are dropped.
      for (const char p : pending_) Emit(out, p);
    } else {
      --i;
    }
    pending_.clear();
  }
  // A style carried in but reset before the first byte leaves one default run, which says no more
  // than an empty list.
  if (out.bytes.empty() || (out.runs.size() == 1 && out.runs[0].style == TextStyle{})) {
    out.runs.clear();
  }
  return out;
}

}  // namespace rtl
