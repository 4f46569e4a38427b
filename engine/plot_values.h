#pragma once
// The numbers in the received text: the text is cut into lines (LF, CR LF or a lone CR; a line
// may come in several blocks), and each line that holds numbers becomes a row of named values.
// Pure: no file, no clock, no window.
//
// A line's fields are separated by commas or semicolons, and within those by tabs or blanks
// ("1,,3" has an empty second field; "1  3" has none). A field is
//   - "name=value" or "name:value": a value of the series `name` ("temp: 21.5" too: a field that
//     is a name and "=" or ":" alone names the next field);
//   - a bare number: a value of the series its column names, after the last header line (a line
//     of words only, such as "time,temp,hum"), or "1", "2", ... without one (or past its end).
// A number is decimal, with an optional sign, fraction and exponent ("-1.5e-3", ".5", "+7");
// a unit right after it ("21.5C", "40%", "3.3V", "12°C") is dropped. "nan", "inf", "0x1F", a
// number too large for a double and anything else are no values. A line without a value gives
// no row and changes nothing; a header line changes only the names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A line longer than this is no row: its bytes are dropped up to its end (a line of numbers is
// far shorter; a device sending binary must not grow the held line without limit).
inline constexpr std::size_t kLongestPlotLine = 4096;
// Names longer than this are cut; a line gives at most this many values (the rest are dropped).
inline constexpr std::size_t kLongestSeriesName = 64;
inline constexpr std::size_t kMostValuesPerLine = 256;

struct PlotValue {
  std::string series;
  double value = 0;
  friend bool operator==(const PlotValue&, const PlotValue&) = default;
};

// The number at the start of `token`, when the whole token is a number and perhaps a unit.
std::optional<double> ReadPlotNumber(std::string_view token);

// The values of one line (no line end in it), named by `header`; when the line is a header,
// `header` takes its names and the result is empty.
std::vector<PlotValue> ReadPlotLine(std::string_view line, std::vector<std::string>& header);

// A row: the values of one line, and the TickCount of the block that ended it.
struct PlotRow {
  std::uint32_t tick = 0;
  std::vector<PlotValue> values;
};

// Cuts the received blocks into lines and reads each.
class PlotLineReader {
 public:
  // Appends to `rows` a row for each line that `bytes` (read at `tick`) ends and that holds
  // values; an unfinished line is held for the next block.
  void Feed(std::string_view bytes, std::uint32_t tick, std::vector<PlotRow>& rows);
  // Forgets the held line and the header.
  void Reset();
  const std::vector<std::string>& Header() const { return header_; }

 private:
  void EndLine(std::uint32_t tick, std::vector<PlotRow>& rows);

  std::string line_;
  bool afterCr_ = false;  // the last byte ended a line with CR: an LF now belongs to it
  bool tooLong_ = false;  // the held line passed kLongestPlotLine: dropped to its end
  std::vector<std::string> header_;
};
