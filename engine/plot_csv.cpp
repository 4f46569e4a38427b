/*
 * Turns plot samples into CSV text, either as long lines for one set of values or as a wide table
 * merged from all series. Both forms share the same time, number and name formatting, so their
 * fields read alike. Times pass through as whole milliseconds of local time, and no zone is
 * applied on the way.
 */
#include "engine/plot_csv.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

std::int64_t LocalMilliseconds(const SYSTEMTIME& time) {
  using namespace std::chrono;
  const sys_days day =
      year_month_day{year(time.wYear), month(time.wMonth), std::chrono::day(time.wDay)};
  // Days since 1970 first, then the time of day: 1970-01-02 00:00:01.500 gives 86,400,000 + 1,500
  // = 86,401,500.
  return day.time_since_epoch().count() * 86'400'000LL + time.wHour * 3'600'000LL +
         time.wMinute * 60'000LL + time.wSecond * 1'000LL + time.wMilliseconds;
}

std::string IsoLocalTime(std::int64_t localMs) {
  using namespace std::chrono;
  const std::int64_t dayMs = 86'400'000LL;
  std::int64_t days = localMs / dayMs;
  std::int64_t rest = localMs % dayMs;
  // Division truncates toward zero, so a time before 1970 leaves a negative rest. For -1 this
  // borrows a day: day -1, rest 86,399,999, which is 1969-12-31T23:59:59.999.
  if (rest < 0) {
    rest += dayMs;
    --days;
  }
  const year_month_day date{sys_days{std::chrono::days{days}}};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(rest / 3'600'000),
                static_cast<int>(rest / 60'000 % 60), static_cast<int>(rest / 1000 % 60),
                static_cast<int>(rest % 1000));
  return text;
}

std::int64_t SampleMilliseconds(std::int64_t originMs, double seconds) {
  // Rounds to the nearest millisecond rather than cutting off: 0.0026 s adds 3.
  return originMs + std::llround(seconds * 1000.0);
}

std::string CsvValue(double value) {
  char text[32];
  // The shortest form of a double needs at most 24 characters, so it fits; no terminator is
  // written, hence the end pointer.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

std::string CsvName(std::string_view name) {
  if (name.find_first_of("\",\r\n") == std::string_view::npos) return std::string(name);
  std::string quoted = "\"";
  for (char c : name) {
    // A quote inside the name is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string LongCsvLines(const std::vector<PlotValue>& values, std::int64_t localMs) {
  const std::string time = IsoLocalTime(localMs);
  std::string lines;
  for (const PlotValue& value : values) {
    lines.append(time).append(",").append(CsvName(value.series)).append(",");
    lines.append(CsvValue(value.value)).append("\n");
  }
  return lines;
}

bool WriteWideCsv(const PlotSamples& samples, std::int64_t originMs,
                  const std::function<bool(std::string_view)>& write) {
  constexpr std::size_t kPiece = 64 * 1024;
  const std::size_t count = samples.Count();
  std::string text = "time";
  for (std::size_t s = 0; s < count; ++s)
    text.append(",").append(CsvName(samples.Series(s).Name()));
  text += "\n";
  // Merges the series by time: each line takes the earliest time left and, from each series,
  // at most one sample at that time.
  std::vector<std::size_t> next(count, 0);
  for (;;) {
    // Infinity stands for "no sample left" and ends the loop below. Lines come out in time order
    // only if each series holds its samples in that order.
    double earliest = std::numeric_limits<double>::infinity();
    for (std::size_t s = 0; s < count; ++s) {
      const PlotSeries& series = samples.Series(s);
      if (next[s] < series.Size()) earliest = std::min(earliest, series.At(next[s]).time);
    }
    if (std::isinf(earliest)) break;
    text.append(IsoLocalTime(SampleMilliseconds(originMs, earliest)));
    for (std::size_t s = 0; s < count; ++s) {
      const PlotSeries& series = samples.Series(s);
      text += ',';
      // Exact comparison works because earliest was copied from one of these samples, so each pass
      // consumes at least one. Times less than a millisecond apart still get lines of their own,
      // perhaps with the same time text.
      if (next[s] < series.Size() && series.At(next[s]).time == earliest) {
        text.append(CsvValue(series.At(next[s]).value));
        ++next[s];
      }
    }
    text += '\n';
    // Checked after a whole line, so a piece never splits one and may run slightly over the limit.
    if (text.size() >= kPiece) {
      if (!write(text)) return false;
      text.clear();
    }
  }
  // The header alone is still written when there are no samples.
  return text.empty() || write(text);
}
