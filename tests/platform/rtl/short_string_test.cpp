/*
 * Tests a fixed-capacity string that keeps its length beside its characters: assignment copies no
 * more than fits, and reading goes by the length, not by a terminator.
 */
#include "platform/rtl/short_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShortString, CutsToCapacity) {
  rtl::ShortString<255> text{};
  text = std::string(300, 'a');
  EXPECT_EQ(text.length, 255);
  EXPECT_EQ(text.str(), std::string(255, 'a'));

  rtl::ShortString<1> one{};
  one = "xyz";
  EXPECT_EQ(one.length, 1);
  EXPECT_EQ(one.str(), "x");
}

TEST(ShortString, ShorterTextKeepsBytesBeyondItsLength) {
  rtl::ShortString<255> port{};
  port = "COM12";
  // Only four characters are written, so the array now starts C O M 3 2.
  port = "COM3";
  EXPECT_EQ(port.length, 4);
  EXPECT_EQ(port.str(), "COM3");
  EXPECT_EQ(port.chars[4], '2') << "the digit of the longer value stays behind the length";
  port = "";
  EXPECT_EQ(port.length, 0);
  EXPECT_EQ(port.chars[0], 'C');
}

TEST(ShortString, HoldsAnyByte) {
  rtl::ShortString<255> bytes{};
  bytes = std::string("a\0b\xFF", 4);
  EXPECT_EQ(bytes.str(), std::string("a\0b\xFF", 4));
}

TEST(ShortString, ForeignLengthAboveCapacityReadsAsCapacity) {
  rtl::ShortString<1> terminal{};
  // Set directly, beyond what assignment can produce; view() must clamp it, or it would read past
  // the one-byte array.
  terminal.length = 200;
  terminal.chars[0] = 'q';
  EXPECT_EQ(terminal.view(), "q");
}

}  // namespace
