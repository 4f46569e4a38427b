#include "engine/plot_values.h"

#include <charconv>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

// A unit's first byte: a letter (any non-ASCII byte, for "°C" and "µs"), "%" or "/".
bool StartsUnit(char c) { return IsLetter(c) || c == '%'; }
bool InUnit(char c) { return IsLetter(c) || IsDigit(c) || c == '%' || c == '/' || c == '^'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `name` cut to kLongestSeriesName bytes, never inside a UTF-8 sequence (of at most 4 bytes:
// a run of stray continuation bytes is no sequence, and is cut where it stands).
std::string SeriesName(std::string_view name) {
  if (name.size() <= kLongestSeriesName) return std::string(name);
  std::size_t end = kLongestSeriesName;
  while (end > kLongestSeriesName - 3 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
    --end;
  }
  if ((static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) end = kLongestSeriesName;
  return std::string(name.substr(0, end));
}

// The fields of a line: split at commas and semicolons, then at runs of blanks. An empty field
// stands only between two commas or semicolons, so that CSV columns keep their places.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find_first_of(",;", start);
    if (end == std::string_view::npos) end = line.size();
    std::string_view cell = line.substr(start, end - start);
    bool any = false;
    while (!cell.empty()) {
      while (!cell.empty() && IsBlank(cell.front())) cell.remove_prefix(1);
      if (cell.empty()) break;
      std::size_t length = 0;
      while (length < cell.size() && !IsBlank(cell[length])) ++length;
      fields.push_back(cell.substr(0, length));
      cell.remove_prefix(length);
      any = true;
    }
    if (!any && end < line.size()) fields.emplace_back();
    if (!any && end == line.size() && start > 0) fields.emplace_back();
    start = end + 1;
    if (fields.size() > kMostValuesPerLine * 2) break;
  }
  return fields;
}

// Where a named field's name ends ("=" or ":"), or npos.
std::size_t NameEnd(std::string_view field) { return field.find_first_of("=:"); }

}  // namespace

std::optional<double> ReadPlotNumber(std::string_view token) {
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  const std::size_t digitsStart = i;
  while (i < token.size() && IsDigit(token[i])) ++i;
  const std::size_t wholeDigits = i - digitsStart;
  std::size_t fractionDigits = 0;
  if (i < token.size() && token[i] == '.') {
    const std::size_t afterPoint = ++i;
    while (i < token.size() && IsDigit(token[i])) ++i;
    fractionDigits = i - afterPoint;
  }
  if (wholeDigits + fractionDigits == 0) return std::nullopt;
  // An exponent only when digits follow it; "1e" is 1 with the unit "e".
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < token.size() && (token[j] == '+' || token[j] == '-')) ++j;
    const std::size_t exponentStart = j;
    while (j < token.size() && IsDigit(token[j])) ++j;
    if (j > exponentStart) i = j;
  }
  const std::string_view number = token.substr(0, i);
  const std::string_view unit = token.substr(i);
  if (!unit.empty()) {
    if (!StartsUnit(unit.front())) return std::nullopt;
    for (char c : unit) {
      if (!InUnit(c)) return std::nullopt;
    }
    // "0x1F" and "0b101" are numbers in other bases, not 0 with a unit.
    const std::string_view digits = number.substr(digitsStart);
    if (digits == "0" && (unit.front() == 'x' || unit.front() == 'X' || unit.front() == 'b' ||
                          unit.front() == 'B')) {
      return std::nullopt;
    }
  }
  // from_chars takes no "+".
  const std::string_view parsed = number.front() == '+' ? number.substr(1) : number;
  double value = 0;
  const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value,
                                            std::chars_format::general);
  if (error != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
  return value;
}

std::vector<PlotValue> ReadPlotLine(std::string_view line, std::vector<std::string>& header) {
  const std::vector<std::string_view> fields = Fields(line);
  std::vector<PlotValue> values;
  bool words = false;     // some field is a word
  bool nonWords = false;  // some field is a number or a named value
  for (std::size_t column = 0; column < fields.size(); ++column) {
    const std::string_view field = fields[column];
    if (field.empty()) continue;
    const std::size_t nameEnd = NameEnd(field);
    if (nameEnd != std::string_view::npos && nameEnd > 0 &&
        !ReadPlotNumber(field.substr(0, nameEnd))) {
      nonWords = true;
      const std::string_view name = field.substr(0, nameEnd);
      std::string_view value = field.substr(nameEnd + 1);
      // "temp: 21.5": the name alone, its value in the next field.
      if (value.empty() && column + 1 < fields.size() && ReadPlotNumber(fields[column + 1])) {
        value = fields[++column];
      }
      if (const std::optional<double> number = ReadPlotNumber(value)) {
        values.push_back({SeriesName(name), *number});
      }
    } else if (const std::optional<double> number = ReadPlotNumber(field)) {
      nonWords = true;
      const bool named = column < header.size() && !header[column].empty();
      values.push_back({named ? header[column] : std::to_string(column + 1), *number});
    } else if (nameEnd == std::string_view::npos) {
      words = true;
    } else {
      nonWords = true;  // "12:30" or ":x": neither a word nor a value
    }
    if (values.size() == kMostValuesPerLine) break;
  }
  if (words && !nonWords) {
    header.clear();
    for (const std::string_view field : fields) header.push_back(SeriesName(field));
  }
  return values;
}

void PlotLineReader::Feed(std::string_view bytes, std::uint32_t tick, std::vector<PlotRow>& rows) {
  while (!bytes.empty()) {
    if (afterCr_ && bytes.front() == '\n') bytes.remove_prefix(1);
    afterCr_ = false;
    const std::size_t end = bytes.find_first_of("\r\n");
    const std::string_view piece = bytes.substr(0, end);
    if (!tooLong_) {
      if (line_.size() + piece.size() > kLongestPlotLine) {
        tooLong_ = true;
        line_.clear();
      } else {
        line_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    afterCr_ = bytes[end] == '\r';
    bytes.remove_prefix(end + 1);
    EndLine(tick, rows);
  }
}

void PlotLineReader::EndLine(std::uint32_t tick, std::vector<PlotRow>& rows) {
  if (!tooLong_) {
    std::vector<PlotValue> values = ReadPlotLine(line_, header_);
    if (!values.empty()) rows.push_back({tick, std::move(values)});
  }
  line_.clear();
  tooLong_ = false;
}

void PlotLineReader::Reset() { *this = PlotLineReader{}; }
