// The texts of the view options and of the status tips: pure functions.

#include "engine/pane_view.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/error_words.h"

namespace {

// The silence is optional: without a value the "+N ms" part is left out, while a silence of 0 is
// still written as "+0 ms". Both forms end in one blank. The longest row uses the greatest 32-bit
// unsigned value, which would come out as -1 if it were formatted as a signed number.
TEST(ViewText, TimeStampsGiveTheTimeToTheMillisecondAndTheSilence) {
  const struct {
    const char* what;
    // The fields stand in SYSTEMTIME order: year, month, day of the week, day, hour, minute,
    // second, milliseconds. So 3 is Wednesday and 16 the day of the month; neither shows in the
    // text.
    SYSTEMTIME time;
    std::optional<std::uint32_t> silence;
    const char* text;
  } rows[] = {
      {"a packet", {2026, 12, 3, 16, 12, 4, 31, 207}, 20, "12:04:31.207 +20 ms "},
      {"a sent line has no silence",
       {2026, 12, 3, 16, 12, 4, 31, 207},
       std::nullopt,
       "12:04:31.207 "},
      {"midnight, no silence", {2026, 12, 3, 16, 0, 0, 0, 0}, 0, "00:00:00.000 +0 ms "},
      {"the longest silence",
       {2026, 12, 3, 16, 23, 59, 59, 999},
       4294967295u,
       "23:59:59.999 +4294967295 ms "},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TimeStampText(row.time, row.silence), row.text) << row.what;
  }
}

// Two blanks part the byte values from the printable column, a short last line is not padded (18
// bytes end in "47 48  GH"), and a line feed stands between lines but not after the last.
TEST(ViewText, HexLinesGiveByteValuesAndAPrintableColumn) {
  const struct {
    const char* what;
    // The row that starts with a zero byte passes its length, 6, because a string built from the
    // bare literal would stop at that zero and be empty.
    std::string bytes;
    std::string text;
  } rows[] = {
      {"a short packet", "OK\r\n", "4F 4B 0D 0A  OK.."},
      {"nothing", "", ""},
      {"zero, space, tilde, DEL and high bytes", std::string("\0 ~\x7f\x80\xff", 6),
       "00 20 7E 7F 80 FF  . ~..."},
      {"wrapped after 16 bytes", "0123456789ABCDEFGH",
       "30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46  0123456789ABCDEF\n47 48  GH"},
      {"exactly 16 bytes is one line", "0123456789ABCDEF",
       "30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46  0123456789ABCDEF"},
  };
  for (const auto& row : rows) EXPECT_EQ(HexText(row.bytes), row.text) << row.what;
}

// The source picks the words as well as the code: 3 reads differently for the capture file and for
// another file, while 1167 reads the same for the port and the capture file. A code without words
// of its own still shows its number, sign included.
TEST(ErrorWords, SayWhatACodeMeansForThePortOrTheCaptureFile) {
  EXPECT_EQ(ErrorCodeWords(2, ErrorSource::Port), "2: the port does not exist");
  EXPECT_EQ(ErrorCodeWords(1167, ErrorSource::Port), "1167: the device was unplugged");
  EXPECT_EQ(ErrorCodeWords(1167, ErrorSource::CaptureFile), "1167: the device was unplugged");
  EXPECT_EQ(ErrorCodeWords(3, ErrorSource::CaptureFile),
            "3: the capture folder does not exist, or a file stands in its path");
  // Another file (the text log, a saved pane) is not the capture file.
  EXPECT_EQ(ErrorCodeWords(3, ErrorSource::File),
            "3: the folder does not exist, or a file stands in its path");
  EXPECT_EQ(ErrorCodeWords(5, ErrorSource::File),
            "5: access denied: the file or its folder cannot be written, or a folder stands where "
            "the file should be");
  EXPECT_EQ(ErrorCodeWords(-7, ErrorSource::Port),
            "-7: an error the system reports by this number");
}

}  // namespace
