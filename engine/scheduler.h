#pragma once
// What schedules the engine: the window's poll and reconnect timers and its watch on the port's
// readiness. The engine's other port, main_view.h, is what the window shows. The clock is
// GetTickCount, which tests set. The main window's view implements both ports; tests use a fake.

#include <functional>

class EngineScheduler {
 public:
  virtual ~EngineScheduler() = default;

  // The 5 ms poll timer (its tick runs Terminal::PollTick).
  virtual void SetPollTimer(bool on) = 0;
  // Runs one poll tick at once, as the timer's own, with the timer on afterwards.
  virtual void PollNow() = 0;
  // The timer on, its next tick at the event loop's next turn (after the messages waiting now),
  // then at its steady pace again.
  virtual void PollSoon() = 0;
  // Waits in the event loop for the port `handle` to have a byte (Terminal::PortReadable then
  // runs once). False, watching nothing, when the handle cannot be waited on.
  virtual bool WatchPort(void* handle) = 0;
  virtual void StopWatchingPort() = 0;
  // The reconnect timer (its tick runs Terminal::ReconnectTick).
  virtual void SetReconnectTimer(bool on) = 0;
  // The script timer, every kScriptTickMs (its tick runs ScriptHost::Tick, automation.h).
  virtual void SetScriptTimer(bool on) = 0;
  // The port opened, from the event loop or at once: the window looks at its modem lines again
  // (Terminal::LineTick) at the event loop's next turn.
  virtual void FollowLines() = 0;
  // Runs `task` on the window's thread at the event loop's next turn. The one call that may come
  // from another thread: a port on another machine opens on a thread of its own.
  virtual void Post(std::function<void()> task) = 0;
};
