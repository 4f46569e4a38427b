#pragma once
// The samples as CSV text. Times are local wall-clock time in ISO 8601 with milliseconds
// ("2026-12-16T10:04:31.207"): a sample `seconds` after the clock's origin, whose wall-clock
// time was `originMs` (milliseconds since 1970-01-01T00:00 of the local calendar, as
// LocalMilliseconds gives). Values are written in the shortest form that reads back the same
// ("21.5", "-0.001", "1e+20"). A series name holding a quote or a comma is quoted. Pure.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/plot_samples.h"
#include "engine/plot_values.h"
#include "platform/win32/win32.h"

// Milliseconds since 1970-01-01T00:00 of the calendar `time` is on (its zone kept as it is).
std::int64_t LocalMilliseconds(const SYSTEMTIME& time);
// "2026-12-16T10:04:31.207" for a time in LocalMilliseconds' count.
std::string IsoLocalTime(std::int64_t localMs);
// The time of a sample: the origin plus its seconds, to the millisecond.
std::int64_t SampleMilliseconds(std::int64_t originMs, double seconds);

std::string CsvValue(double value);
std::string CsvName(std::string_view name);

// The long form of the live log: one line for each value of `row`, at `localMs`:
// "2026-12-16T10:04:31.207,temp,21.5".
std::string LongCsvLines(const std::vector<PlotValue>& values, std::int64_t localMs);

// The wide form: "time" and one column per series (in their order), then one line per moment
// (samples of different series at the same time share a line; a series without a sample then
// leaves its field empty). The text goes to `write` in pieces of about 64 KiB; a piece that
// `write` refuses (false) ends the writing, and the result is false.
bool WriteWideCsv(const PlotSamples& samples, std::int64_t originMs,
                  const std::function<bool(std::string_view)>& write);
