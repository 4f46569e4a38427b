// Reaching a port on another machine: its name, the connect on a helper thread while the
// caller's wait hook decides whether to go on waiting, and the seams that set the hook and the
// time-outs.

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/handle_table.h"
#include "platform/win32/network_connect.h"
#include "platform/win32/network_port.h"
#include "platform/win32/port_names.h"
#include "platform/win32/posix_seams.h"

namespace win32posix {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Each thread that waits for a server has its own hook: an open on a helper thread gives up on
// its own flag while the window's thread runs on.
thread_local std::function<bool()> waitHook;

struct Seams {
  std::mutex mutex;
  std::uint32_t connectMs = 5000;
  std::uint32_t answerMs = 2000;
};
Seams& TheSeams() {
  static Seams seams;
  return seams;
}

std::uint32_t ConnectTimeoutMs() {
  std::lock_guard<std::mutex> lock(TheSeams().mutex);
  return TheSeams().connectMs;
}

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  if (text.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

struct ConnectJob {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  int fd = -1;
  DWORD error = ERROR_SUCCESS;
};

DWORD ErrorOfConnect(int error) {
  switch (error) {
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case ENETUNREACH: return ERROR_NETWORK_UNREACHABLE;
    case EHOSTUNREACH:
    case EHOSTDOWN: return ERROR_HOST_UNREACHABLE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    default: return Win32ErrorFromErrno(error);
  }
}

DWORD ErrorOfLookup(int error) {
  switch (error) {
    case EAI_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case EAI_SYSTEM: return Win32ErrorFromErrno(errno);
    default: return WSAHOST_NOT_FOUND;  // no such name, no address, or no name server answered
  }
}

// Connects to one address within `ms`: the socket, or -1 with *error set.
int ConnectTo(const addrinfo& address, std::int64_t ms, DWORD* error) {
  const int fd = socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = Win32ErrorFromErrno(errno);
    return -1;
  }
  int result = connect(fd, address.ai_addr, address.ai_addrlen);
  if (result != 0 && errno == EINPROGRESS) {
    pollfd wait{fd, POLLOUT, 0};
    int ready = 0;
    do {
      ready = poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(ms, 0)));
    } while (ready < 0 && errno == EINTR);
    int status = ETIMEDOUT;
    socklen_t length = sizeof status;
    if (ready == 1) getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length);
    errno = status;
    result = status == 0 ? 0 : -1;
  }
  if (result != 0) {
    *error = ErrorOfConnect(errno);
    close(fd);
    return -1;
  }
  const int on = 1;  // a byte typed or a short burst goes out at once
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

void RunConnect(const std::shared_ptr<ConnectJob>& job, const NetworkPortName& name,
                std::uint32_t timeoutMs) {
  const Clock::time_point start = Clock::now();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int fd = -1;
  DWORD error = ERROR_SUCCESS;
  const int lookup =
      getaddrinfo(name.host.c_str(), std::to_string(name.port).c_str(), &hints, &found);
  if (lookup != 0) {
    error = ErrorOfLookup(lookup);
  } else {
    for (const addrinfo* address = found; address && fd < 0; address = address->ai_next) {
      const std::int64_t left = static_cast<std::int64_t>(timeoutMs) - MsSince(start);
      if (left <= 0) {
        error = ERROR_TIMEOUT;
        break;
      }
      fd = ConnectTo(*address, left, &error);
    }
    freeaddrinfo(found);
  }
  std::lock_guard<std::mutex> lock(job->mutex);
  if (job->abandoned) {
    if (fd >= 0) close(fd);
  } else {
    job->fd = fd;
    job->error = fd >= 0 ? ERROR_SUCCESS : error;
  }
  job->done = true;
  job->finished.notify_all();
}

}  // namespace

// The connected socket, or -1 with *error set. The name lookup and the connect run on a helper
// thread, so a slow name server cannot hold the caller; the caller runs the wait hook meanwhile.
int ConnectToServer(const NetworkPortName& name, DWORD* error) {
  const std::uint32_t timeoutMs = ConnectTimeoutMs();
  auto job = std::make_shared<ConnectJob>();
  std::thread([job, name, timeoutMs] { RunConnect(job, name, timeoutMs); }).detach();
  const Clock::time_point start = Clock::now();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(job->mutex);
      job->finished.wait_for(lock, std::chrono::milliseconds(kHookSliceMs),
                             [&] { return job->done; });
      if (job->done) {
        *error = job->error;
        return job->fd;
      }
    }
    // The helper ends on its own time-out; a name lookup may not, so the caller stops waiting
    // at the same limit.
    const bool timedOut = MsSince(start) > static_cast<std::int64_t>(timeoutMs) + kHookSliceMs;
    if (timedOut || !CallWaitHook()) {
      std::lock_guard<std::mutex> lock(job->mutex);
      if (job->done) {  // it finished meanwhile: take its outcome
        *error = job->error;
        return job->fd;
      }
      job->abandoned = true;
      *error = timedOut ? ERROR_TIMEOUT : ERROR_OPERATION_ABORTED;
      return -1;
    }
  }
}

std::uint32_t AnswerTimeoutMs() {
  std::lock_guard<std::mutex> lock(TheSeams().mutex);
  return TheSeams().answerMs;
}

bool CallWaitHook() { return !waitHook || waitHook(); }

bool IsNetworkPortName(const std::string& name) {
  return StartsWithIgnoringCase(name, "rfc2217://") || StartsWithIgnoringCase(name, "tcp://");
}

bool IsRawTcpPortName(const std::string& name) { return StartsWithIgnoringCase(name, "tcp://"); }

void SetNetworkWaitHook(std::function<bool()> hook) { waitHook = std::move(hook); }

void SetNetworkTimeouts(std::uint32_t connectMs, std::uint32_t answerMs) {
  std::lock_guard<std::mutex> lock(TheSeams().mutex);
  TheSeams().connectMs = connectMs;
  TheSeams().answerMs = answerMs;
}

bool ParseNetworkPortName(const std::string& name, NetworkPortName* parsed) {
  NetworkPortName result;
  std::string rest;
  if (StartsWithIgnoringCase(name, "rfc2217://")) {
    result.telnet = true;
    rest = name.substr(10);
  } else if (StartsWithIgnoringCase(name, "tcp://")) {
    rest = name.substr(6);
  } else {
    return false;
  }
  std::size_t portAt = 0;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      return false;
    }
    result.host = rest.substr(1, close - 1);
    portAt = close + 2;
  } else {
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos || rest.find(':', colon + 1) != std::string::npos) return false;
    result.host = rest.substr(0, colon);
    portAt = colon + 1;
  }
  const std::string digits = rest.substr(portAt);
  if (result.host.empty() || digits.empty() || digits.size() > 5) return false;
  if (result.host.find_first_of(" \t/[]") != std::string::npos) return false;
  unsigned long port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + static_cast<unsigned long>(c - '0');
  }
  if (port == 0 || port > 65535) return false;
  result.port = static_cast<std::uint16_t>(port);
  *parsed = result;
  return true;
}

}  // namespace win32posix
