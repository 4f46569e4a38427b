#pragma once
// A device's colour made readable on the ground it is drawn on: the contrast WCAG asks of text
// (4.5:1), reached by making the colour lighter on a dark ground or darker on a light one, its
// hue and saturation kept. Pure: no widget is touched.

#include <cstdint>

namespace rtl {

inline constexpr double kReadableContrast = 4.5;

// WCAG's relative luminance of 0xRRGGBB (0 black to 1 white).
double RelativeLuminance(std::int32_t rgb);
// WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double ContrastRatio(std::int32_t a, std::int32_t b);
// `colour` when it has kReadableContrast against `ground` already; otherwise the shade of its hue
// nearest to it that has (black or white at the very end, for a ground that allows no shade).
std::int32_t ReadableOn(std::int32_t colour, std::int32_t ground);

}  // namespace rtl
