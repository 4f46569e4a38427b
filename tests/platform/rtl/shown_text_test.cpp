/*
 * Tests the round trip between raw bytes and an editable line of text, and the cutting of text to
 * a byte limit. ShowBytes turns bytes into visible text with marks. After an edit, EditedBytes
 * takes the original, its ShownText and the new text, and gives back the original bytes where the
 * text was left alone and UTF-8 where it was typed. CutToWholeChars is checked on its own.
 */
#include "platform/rtl/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/utf8.h"

namespace {

using rtl::EditedBytes;
using rtl::ShowBytes;

// Marks are written here as <...> for ‹...›.
std::string Marked(std::string text) {
  for (std::size_t at; (at = text.find('<')) != std::string::npos;) text.replace(at, 1, "\u2039");
  for (std::size_t at; (at = text.find('>')) != std::string::npos;) text.replace(at, 1, "\u203A");
  return text;
}

TEST(ShowBytes, OneLineWithEveryByteVisible) {
  EXPECT_EQ(ShowBytes("Caf\xE9").text, Marked("Caf<xE9>"));
  // Tabs and line breaks become marks too, unlike in PaneLines, so the result stays a single line.
  EXPECT_EQ(ShowBytes("a\tb\r\nc").text, Marked("a<HT>b<CR><LF>c"));
  EXPECT_EQ(ShowBytes("\xC3\xA9t\xC3\xA9").text, "\u00e9t\u00e9");
  EXPECT_EQ(ShowBytes(std::string("\0\x7F", 2)).text, Marked("<NUL><DEL>"));
}

// A mark stands for its byte only while it survives whole from the shown text. Cutting the closing
// guillemet from the mark for 0xE9 leaves ordinary text, stored as its UTF-8 bytes, and a mark
// typed into an empty field never stood for a byte at all.
TEST(EditedBytes, UntouchedPartsKeepTheirBytesAndTypedTextIsUtf8) {
  const struct {
    const char* what;
    std::string original;
    std::string edited;  // as the user left the field, with <...> for the marks' guillemets
    std::string bytes;
  } cases[] = {
      {"untouched Latin-1 folder", "C:\\Caf\xE9", "C:\\Caf<xE9>", "C:\\Caf\xE9"},
      {"untouched control bytes", std::string("a\0b\x1b\r", 5), "a<NUL>b<ESC><CR>",
       std::string("a\0b\x1b\r", 5)},
      {"untouched text that looks like a mark", "<xE9>", "<xE9>", Marked("<xE9>")},
      {"a character typed after an invalid byte", "Caf\xE9", "Caf<xE9>2",
       "Caf\xE9"
       "2"},
      {"a character typed before it", "Caf\xE9", "Cafe<xE9>", "Cafe\xE9"},
      {"typed between two invalid bytes", "\xE9\xE8", "<xE9>-<xE8>", "\xE9-\xE8"},
      {"the mark deleted whole", "Caf\xE9!", "Caf!", "Caf!"},
      {"half a mark deleted: the rest is text", "Caf\xE9", "Caf<xE9", "Caf" + Marked("<xE9")},
      {"a mark typed by the user is text", "", "<xE9>", Marked("<xE9>")},
      {"UTF-8 edited", "gr\xC3\xBCn", "gr\xC3\xBCne", "gr\xC3\xBCne"},
      {"a character replaced by one with the same first byte", "\xC3\xA9", "\xC3\xA8", "\xC3\xA8"},
      {"everything replaced", "\xFF\xFE", "COM2", "COM2"},
      {"emptied", "\xFF", "", ""},
      {"repeated letters",
       "aa\xFF"
       "aa",
       "aa<xFF>aaa",
       "aa\xFF"
       "aaa"},
  };
  for (const auto& c : cases) {
    const rtl::ShownText shown = ShowBytes(c.original);
    EXPECT_EQ(EditedBytes(c.original, shown, Marked(c.edited)), c.bytes) << c.what;
  }
}

TEST(EditedBytes, EveryByteValueSurvivesAnEditElsewhere) {
  for (int value = 0; value < 256; ++value) {
    // Between two ASCII letters a byte of 0x80 or more is never valid UTF-8, so those 128 values
    // go through marks, as the control bytes do.
    const std::string original = "x" + std::string(1, static_cast<char>(value)) + "y";
    const rtl::ShownText shown = ShowBytes(original);
    EXPECT_EQ(EditedBytes(original, shown, shown.text), original) << value;
    // Appending leaves the untouched part at the front and prepending leaves it at the back, so
    // matching is tried from both ends.
    EXPECT_EQ(EditedBytes(original, shown, shown.text + "z"), original + "z") << value;
    EXPECT_EQ(EditedBytes(original, shown, "w" + shown.text), "w" + original) << value;
  }
}

TEST(CutToWholeChars, NeverSplitsAValidCharacter) {
  const struct {
    const char* what;
    std::string text;
    std::size_t capacity;
    std::string kept;
  } cases[] = {
      {"short text whole", "ab", 5, "ab"},
      {"ASCII cut at the capacity", "abcdef", 4, "abcd"},
      {"two-byte character split: left out", "abc\xC3\xA9", 4, "abc"},
      {"two-byte character ending at the cut: kept", "ab\xC3\xA9z", 4, "ab\xC3\xA9"},
      {"four-byte character split after three", "a\xF0\x9F\x98\x80", 4, "a"},
      {"three-byte character split after one", "ab\xE2\x82\xAC", 3, "ab"},
      {"an invalid byte is cut like a character", "abc\xFF\xFF", 4, "abc\xFF"},
      {"a stray continuation byte is cut like a character", "abc\x80\x80", 4, "abc\x80"},
      {"a lead byte without its continuation is cut like a character", "abc\xC3X", 4, "abc\xC3"},
  };
  for (const auto& c : cases) EXPECT_EQ(rtl::CutToWholeChars(c.text, c.capacity), c.kept) << c.what;

  std::string typed;
  for (int i = 0; i < 150; ++i) typed += "\xC3\xBC";  // 300 bytes of u-umlaut
  // Each character takes two bytes and 255 is odd, so 127 of them fit: 254 bytes.
  EXPECT_EQ(rtl::CutToWholeChars(typed, 255).size(), 254u);
}

}  // namespace
