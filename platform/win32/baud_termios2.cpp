/*
 * Sets or reads a tty's line rate through the kernel's termios2, with one table translating
 * between rates and standard codes both ways and BOTHER marking a rate held as a plain number.
 */
#include "platform/win32/baud_termios2.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <iterator>

namespace win32posix {
namespace {

struct RateCode {
  std::uint32_t rate;
  unsigned code;
};

constexpr RateCode kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

int SetTtyBaud(int fd, std::uint32_t baud) {
  struct termios2 settings {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return errno;
  // Stays BOTHER unless the table lists the rate: 9600 becomes B9600, while 250000 goes by the
  // speed fields below.
  unsigned code = BOTHER;
  for (const RateCode& known : kRates) {
    if (known.rate == baud) code = known.code;
  }
  // The input code sits IBSHIFT bits above the output code; both are cleared first, since OR-ing
  // onto an old code would mix the two.
  settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= code | (code << IBSHIFT);
  settings.c_ispeed = baud;
  settings.c_ospeed = baud;
  if (ioctl(fd, TCSETS2, &settings) != 0) return errno;
  return 0;
}

int GetTtyBaud(int fd, std::uint32_t& baud) {
  struct termios2 settings {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return errno;
  const unsigned code = settings.c_cflag & CBAUD;
  if (code == BOTHER) {
    baud = settings.c_ospeed;
    return 0;
  }
  for (const RateCode& known : kRates) {
    if (known.code == code) {
      baud = known.rate;
      return 0;
    }
  }
  // B0 is not in the table, so it gives 0 here; another unlisted code falls back to the speed
  // field.
  baud = code == B0 ? 0 : settings.c_ospeed;
  return 0;
}

}  // namespace win32posix
