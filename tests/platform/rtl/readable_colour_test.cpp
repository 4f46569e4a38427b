// Device colours made readable on the pane's ground: WCAG's contrast, hue kept.

#include "platform/rtl/readable_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rtl/device_colours.h"

namespace {

using rtl::ContrastRatio;
using rtl::ReadableOn;

constexpr std::int32_t kNavy = 0x000080;  // the panes' ground

// The hue in degrees, or -1 for a grey.
double Hue(std::int32_t rgb) {
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  if (high == low) return -1;
  double h = 0;
  if (high == r) {
    h = std::fmod((g - b) / (high - low) + 6, 6);
  } else if (high == g) {
    h = (b - r) / (high - low) + 2;
  } else {
    h = (r - g) / (high - low) + 4;
  }
  return h * 60;
}

double HueDistance(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d, 360 - d);
}

TEST(ReadableColour, ContrastFollowsWcag) {
  EXPECT_NEAR(ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0xFFFFFF, 0xFFFFFF), 1.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0x777777, 0xFFFFFF), 4.48, 0.01);  // the well-known near miss
  EXPECT_NEAR(ContrastRatio(0xCD0000, kNavy), 2.74, 0.01) << "the device red the user met";
}

// Every colour a device names by number (the 16 basic and bright ones, a few of the cube and the
// greys) is readable on navy, in its own hue.
TEST(ReadableColour, EveryPaletteColourIsReadableOnTheNavyPaneInItsHue) {
  for (int index = 0; index < 256; ++index) {
    const std::int32_t colour = rtl::PaletteColour(index);
    const std::int32_t shown = ReadableOn(colour, kNavy);
    SCOPED_TRACE(testing::Message()
                 << "palette " << index << std::hex << " 0x" << colour << " shown as 0x" << shown);
    EXPECT_GE(ContrastRatio(shown, kNavy), rtl::kReadableContrast);
    if (ContrastRatio(colour, kNavy) >= rtl::kReadableContrast) {
      EXPECT_EQ(shown, colour) << "a readable colour is left as it is";
    } else if (Hue(colour) < 0) {
      EXPECT_LT(Hue(shown), 0) << "a grey stays grey";
    } else {
      EXPECT_LE(HueDistance(Hue(shown), Hue(colour)), 3.0) << "the hue is kept";
    }
  }
}

TEST(ReadableColour, NamedCasesGoTheWayTheirGroundAsks) {
  const struct {
    const char* what;
    std::int32_t colour, ground;
    bool lighter;  // else darker
  } rows[] = {
      {"red on navy gets lighter", 0xCD0000, kNavy, true},
      {"blue on navy gets lighter", 0x0000EE, kNavy, true},
      {"black on navy becomes a grey", 0x000000, kNavy, true},
      {"yellow on white gets darker", 0xFFFF00, 0xFFFFFF, false},
      {"a colour the same as its ground", 0x000080, kNavy, true},
  };
  for (const auto& row : rows) {
    const std::int32_t shown = ReadableOn(row.colour, row.ground);
    EXPECT_GE(ContrastRatio(shown, row.ground), rtl::kReadableContrast) << row.what;
    EXPECT_EQ(rtl::RelativeLuminance(shown) > rtl::RelativeLuminance(row.colour), row.lighter)
        << row.what;
  }
}

}  // namespace
