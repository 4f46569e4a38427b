#include "engine/device_open.h"

#include <atomic>
#include <utility>

#include "platform/rtl/short_string.h"
#include "platform/win32/port_names.h"
#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"

namespace {

struct Configured {
  std::int32_t settingsError = 0;
  DWORD timeoutsError = ERROR_SUCCESS;
};

// The device is configured through its own exclusive handle and runs on whatever state it has
// then. A name without line settings (an ordinary file) has none to refuse. Without its write
// time-out a stalled device would hold a write for ever, so time-outs it did not take are told.
Configured ConfigureDevice(HANDLE device, const std::string& port,
                           const std::string& settingsLine) {
  Configured outcome;
  DCB dcb{};
  dcb.DCBlength = 28;
  const bool hasLineSettings = GetCommState(device, &dcb);
  rtl::ShortString<255> mode{};
  mode = port + ": " + settingsLine;
  const bool built = BuildCommDCBA(mode.str().c_str(), &dcb);
  const DWORD buildError = built ? ERROR_SUCCESS : GetLastError();
  const bool applied = SetCommState(device, &dcb);
  if (hasLineSettings && !built) {
    outcome.settingsError = static_cast<std::int32_t>(buildError);
  } else if (hasLineSettings && !applied) {
    outcome.settingsError = static_cast<std::int32_t>(GetLastError());
  }
  COMMTIMEOUTS timeouts{};
  bool timed = GetCommTimeouts(device, &timeouts);
  timeouts.ReadIntervalTimeout = 1;
  timeouts.ReadTotalTimeoutMultiplier = 1;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
  timed = timed && SetCommTimeouts(device, &timeouts);
  outcome.timeoutsError = hasLineSettings && !timed ? GetLastError() : ERROR_SUCCESS;
  CloseHandle(device);
  return outcome;
}

// The calling thread's wait hook for as long as one open runs.
class WaitHookWhileOpening {
 public:
  explicit WaitHookWhileOpening(const std::function<bool()>& stillWanted) {
    win32posix::SetNetworkWaitHook(stillWanted);
  }
  ~WaitHookWhileOpening() { win32posix::SetNetworkWaitHook({}); }
  WaitHookWhileOpening(const WaitHookWhileOpening&) = delete;
  WaitHookWhileOpening& operator=(const WaitHookWhileOpening&) = delete;
};

}  // namespace

DeviceOpened OpenDeviceNamed(const std::string& port, const std::string& settingsLine,
                             const std::function<bool()>& stillWanted) {
  DeviceOpened opened;
  const WaitHookWhileOpening hook(stillWanted);
  HANDLE device = CreateFileA(port.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    opened.openError = static_cast<std::int32_t>(GetLastError());
    return opened;
  }
  const Configured configured = ConfigureDevice(device, port, settingsLine);
  opened.settingsError = configured.settingsError;
  if (configured.timeoutsError != ERROR_SUCCESS) {
    opened.settingsError = static_cast<std::int32_t>(configured.timeoutsError);
    opened.lastError = opened.settingsError;
    return opened;  // opened, not usable: no stream
  }
  // Given up while the port answered its settings: the stream is not opened after it.
  if (!stillWanted()) {
    opened.openError = static_cast<std::int32_t>(ERROR_OPERATION_ABORTED);
    return opened;
  }
  opened.lastError = opened.stream.Open(port);
  return opened;
}

struct DeviceOpening::Job {
  std::string port;
  std::string settingsLine;
  Done done;
  std::atomic<bool> givenUp{false};
  DeviceOpened opened;  // written by the thread before it posts, read after on the window's
};

DeviceOpening::~DeviceOpening() {
  Cancel();
  JoinThread();
}

void DeviceOpening::Begin(const std::string& port, const std::string& settingsLine, Done done) {
  Cancel();
  JoinThread();
  if (!win32posix::IsNetworkPortName(port)) {
    DeviceOpened opened = OpenDeviceNamed(port, settingsLine, [] { return true; });
    done(opened);
    return;
  }
  auto job = std::make_shared<Job>();
  job->port = port;
  job->settingsLine = settingsLine;
  job->done = std::move(done);
  job_ = job;
  std::weak_ptr<DeviceOpening*> self = self_;
  EngineScheduler* scheduler = scheduler_;
  thread_ = std::thread([job, self, scheduler] {
    job->opened = OpenDeviceNamed(job->port, job->settingsLine, [&job] { return !job->givenUp; });
    scheduler->Post([job, self] {
      const std::shared_ptr<DeviceOpening*> owner = self.lock();
      if (owner) (*owner)->Finish(job);
    });
  });
}

void DeviceOpening::Cancel() {
  if (!job_) return;
  job_->givenUp = true;
  job_.reset();  // its ending finds another job, or none, and drops its stream
}

void DeviceOpening::Finish(const std::shared_ptr<Job>& job) {
  if (job != job_) {  // given up: its thread has ended, unless a newer open runs on
    if (!job_) JoinThread();
    return;
  }
  JoinThread();
  job_.reset();
  job->done(job->opened);
}

void DeviceOpening::JoinThread() {
  if (thread_.joinable()) thread_.join();
}
