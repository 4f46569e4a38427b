#include "platform/rtl/readable_colour.h"

#include <algorithm>
#include <cmath>

namespace rtl {
namespace {

struct Hsl {
  double h = 0, s = 0, l = 0;  // h in turns (0 to 1), s and l from 0 to 1
};

double Channel(std::int32_t rgb, int shift) { return ((rgb >> shift) & 0xFF) / 255.0; }

Hsl ToHsl(std::int32_t rgb) {
  const double r = Channel(rgb, 16), g = Channel(rgb, 8), b = Channel(rgb, 0);
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  Hsl out;
  out.l = (high + low) / 2;
  const double span = high - low;
  if (span == 0) return out;
  out.s = span / (1 - std::fabs(2 * out.l - 1));
  if (high == r) {
    out.h = std::fmod((g - b) / span + 6, 6) / 6;
  } else if (high == g) {
    out.h = ((b - r) / span + 2) / 6;
  } else {
    out.h = ((r - g) / span + 4) / 6;
  }
  return out;
}

std::int32_t FromHsl(const Hsl& c) {
  const double chroma = (1 - std::fabs(2 * c.l - 1)) * c.s;
  const double sector = c.h * 6;
  const double x = chroma * (1 - std::fabs(std::fmod(sector, 2) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(sector) % 6) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  const double m = c.l - chroma / 2;
  const auto byte = [m](double v) {
    return static_cast<std::int32_t>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255));
  };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}

double Linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

}  // namespace

double RelativeLuminance(std::int32_t rgb) {
  return 0.2126 * Linear(Channel(rgb, 16)) + 0.7152 * Linear(Channel(rgb, 8)) +
         0.0722 * Linear(Channel(rgb, 0));
}

double ContrastRatio(std::int32_t a, std::int32_t b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::int32_t ReadableOn(std::int32_t colour, std::int32_t ground) {
  if (ContrastRatio(colour, ground) >= kReadableContrast) return colour;
  // On a dark ground the text gets lighter, on a light one darker: whichever way can reach the
  // contrast, the lighter way first when both can.
  const bool lighter = ContrastRatio(0xFFFFFF, ground) >= kReadableContrast;
  const std::int32_t end = lighter ? 0xFFFFFF : 0x000000;
  if (ContrastRatio(end, ground) < kReadableContrast) {
    return ContrastRatio(0xFFFFFF, ground) >= ContrastRatio(0x000000, ground) ? 0xFFFFFF : 0;
  }
  // The lightness nearest the colour's own that reaches the contrast; rounding to bytes may
  // fall just short, so the search keeps the side that reaches it.
  Hsl shade = ToHsl(colour);
  double near = shade.l, far = lighter ? 1.0 : 0.0;
  for (int step = 0; step < 24; ++step) {
    Hsl middle = shade;
    middle.l = (near + far) / 2;
    if (ContrastRatio(FromHsl(middle), ground) >= kReadableContrast) {
      far = middle.l;
    } else {
      near = middle.l;
    }
  }
  shade.l = far;
  const std::int32_t found = FromHsl(shade);
  return ContrastRatio(found, ground) >= kReadableContrast ? found : end;
}

}  // namespace rtl
