/*
 * Checks how I/O result codes become message text and exceptions, and when a message gets a
 * closing full stop. IoErrorMessage and EInOutError run through one table, so the function and the
 * exception must agree, and a code without wording of its own comes out as "I/O error N", sign
 * included.
 */
#include "platform/rtl/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IoErrorMessage, TableOfCodes) {
  const struct {
    rtl::IoResult code;
    const char* message;
  } cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {103, "I/O error 103"},
      {32, "I/O error 32"},
      {112, "I/O error 112"},
      {-7, "I/O error -7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtl::IoErrorMessage(c.code), c.message) << c.code;
    const rtl::EInOutError error(c.code);
    EXPECT_EQ(error.ErrorCode, c.code);
    EXPECT_STREQ(error.what(), c.message);
  }
}

TEST(RaiseOnIoError, RaisesOnlyForNonZero) {
  EXPECT_NO_THROW(rtl::RaiseOnIoError(0));
  EXPECT_THROW(rtl::RaiseOnIoError(5), rtl::EInOutError);
}

// The last byte decides: '3' (0x33) and '/' (0x2F) lie above '.' (0x2E) and get the stop, '!'
// (0x21) does not.
TEST(MessageWithFullStop, AddsStopAfterCharactersSortingAfterDot) {
  EXPECT_EQ(rtl::MessageWithFullStop("File not found"), "File not found.");
  EXPECT_EQ(rtl::MessageWithFullStop("I/O error 103"), "I/O error 103.");
  EXPECT_EQ(rtl::MessageWithFullStop("'' is not a valid integer value"),
            "'' is not a valid integer value.");
  EXPECT_EQ(rtl::MessageWithFullStop("'26 '"), "'26 '") << "a quote sorts before the dot";
  EXPECT_EQ(rtl::MessageWithFullStop("done."), "done.");
  EXPECT_EQ(rtl::MessageWithFullStop("Really!"), "Really!");
  EXPECT_EQ(rtl::MessageWithFullStop("slash/"), "slash/.");
  EXPECT_EQ(rtl::MessageWithFullStop(""), "");
  // 0xE9 must compare as an unsigned byte; as a signed char it would be negative and get no stop.
  EXPECT_EQ(rtl::MessageWithFullStop("caf\xE9"), "caf\xE9.");
}

}  // namespace
