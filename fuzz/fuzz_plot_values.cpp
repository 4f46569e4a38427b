// The plot's line reader: the same rows whichever way the bytes are cut into blocks; every value
// finite; names short, never empty, with no separator or line end in them; at most the capped
// number of values per line; and each value written as CSV reads back the same.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/plot_csv.h"
#include "engine/plot_values.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

std::vector<PlotRow> Read(std::string_view bytes, std::size_t cut) {
  PlotLineReader reader;
  std::vector<PlotRow> rows;
  reader.Feed(bytes.substr(0, cut), 1, rows);
  reader.Feed(bytes.substr(cut), 1, rows);
  for (const std::string& name : reader.Header()) Check(name.size() <= kLongestSeriesName);
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut = data[0] % size;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<PlotRow> whole = Read(bytes, bytes.size());
  const std::vector<PlotRow> split = Read(bytes, std::min(cut, bytes.size()));
  Check(whole.size() == split.size());
  for (std::size_t r = 0; r < whole.size(); ++r) {
    Check(whole[r].values == split[r].values);
    Check(!whole[r].values.empty() && whole[r].values.size() <= kMostValuesPerLine);
    for (const PlotValue& value : whole[r].values) {
      Check(std::isfinite(value.value));
      Check(!value.series.empty() && value.series.size() <= kLongestSeriesName);
      Check(value.series.find_first_of(",; \t\r\n") == std::string::npos);
      const std::optional<double> back = ReadPlotNumber(CsvValue(value.value));
      Check(back && *back == value.value);
    }
  }
  return 0;
}
