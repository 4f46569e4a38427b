/*
 * Fills a SYSTEMTIME with the local wall-clock time, or with what a source installed through
 * SetLocalTimeSource returns; installing an empty function brings the system clock back.
 */
#include <time.h>

#include <functional>
#include <utility>

#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"

namespace {

std::function<SYSTEMTIME()> localTimeSource;

}  // namespace

void GetLocalTime(SYSTEMTIME* time) {
  if (localTimeSource) {
    *time = localTimeSource();
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1; its weekday
  // already starts at 0 for Sunday.
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  // A leap second shows as the last second of its minute.
  time->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

namespace win32posix {

void SetLocalTimeSource(std::function<SYSTEMTIME()> source) { localTimeSource = std::move(source); }

}  // namespace win32posix
