#pragma once
// Opening the device, what Start and reconnection share. The device is configured through a
// handle of its own, closed again, then opened as a stream. A port on another machine can take
// seconds to connect and answer its settings, so its open runs on a thread of its own and ends
// on the window's thread: the engine returns to the event loop meanwhile and never runs the
// window's messages itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/port_stream.h"
#include "engine/scheduler.h"

// A write returns after at most this long with what the device took, so that a send can keep
// the window alive between its writes and notice a device that takes nothing.
inline constexpr std::uint32_t kWriteTimeoutMs = 50;

// What one open gave.
struct DeviceOpened {
  // 0, or the code of the configuration open that failed (995 when the open was given up).
  std::int32_t openError = 0;
  // The code of a settings line that the parser or the device refused (87), the device running
  // on then with whatever it took, or of time-outs it did not take (then no stream).
  std::int32_t settingsError = 0;
  // The stream open's result, or the time-outs' code; none when the configuration open failed.
  std::optional<std::int32_t> lastError;
  TPortStream stream;
};

// Configures `port` from `settingsLine` and the fixed time-outs (a write ends after
// kWriteTimeoutMs with what the device took) and opens it as a stream. `stillWanted` is asked
// while a server is waited for and before the stream opens: false gives the open up (995, no
// stream). Touches nothing but the device, so it may run on any thread.
DeviceOpened OpenDeviceNamed(const std::string& port, const std::string& settingsLine,
                             const std::function<bool()>& stillWanted);

// One open at a time, for the engine. A local device opens at once; a port on another machine
// opens on a thread, and its outcome is handed over through the scheduler's Post.
class DeviceOpening {
 public:
  using Done = std::function<void(DeviceOpened&)>;

  explicit DeviceOpening(EngineScheduler& scheduler) : scheduler_(&scheduler) {}
  // Gives up an open under way and waits for its thread (at most one wait slice of the server).
  ~DeviceOpening();
  DeviceOpening(const DeviceOpening&) = delete;
  DeviceOpening& operator=(const DeviceOpening&) = delete;

  // Opens `port`; `done` gets the outcome on the window's thread: before Begin returns for a
  // local device, from the event loop for a port on another machine. An open under way is given
  // up first.
  void Begin(const std::string& port, const std::string& settingsLine, Done done);
  // Gives up the open under way: its `done` never runs, and a stream it opened is closed.
  void Cancel();
  // An open on a thread has not ended yet.
  bool Busy() const { return job_ != nullptr; }

 private:
  struct Job;
  void Finish(const std::shared_ptr<Job>& job);
  void JoinThread();

  EngineScheduler* scheduler_;
  std::shared_ptr<Job> job_;
  std::thread thread_;
  // Tells a posted ending whether this object still exists (both run on the window's thread).
  std::shared_ptr<DeviceOpening*> self_ = std::make_shared<DeviceOpening*>(this);
};
