#pragma once
// TTimer: a window timer whose ticks run OnTimer on the GUI thread.

#include <memory>

#include "platform/forms/types.h"

class QTimer;

namespace forms {

class TTimer : public TObject {
 public:
  TTimer();
  ~TTimer() override;
  unsigned Interval() const;
  void SetInterval(unsigned milliseconds);
  bool Enabled() const { return enabled_; }
  // Enabling starts a fresh interval; disabling stops the ticks; setting the state it already
  // has changes nothing. Inside its own OnTimer the switch costs nothing: no tick can start
  // there anyway, and when OnTimer returns the ticks go on at their steady interval if the
  // timer is on then, or stop if it is off.
  // Inline: the receive loop switches the timer twice for every byte it reads. Inside its own
  // tick only the flag changes; Fired settles the Qt timer when OnTimer returns (Qt never nests
  // a timer's own tick).
  void SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!inOwnTick_) Apply();
  }
  // Switches the timer on and runs one tick at once, as its own (so switching inside costs
  // nothing); the next tick follows one interval after this one ended, unless OnTimer switched
  // the timer off. Inside OnTimer it does nothing: a tick never starts inside a tick.
  void TickNow();
  // Switches the timer on with its next tick at the event loop's next turn, after the messages
  // waiting now; the ticks after it follow at the steady interval again.
  void TickSoon();
  TNotifyEvent OnTimer;

 private:
  void Fired();
  void Apply();  // starts or stops the Qt timer as enabled_ says
  std::unique_ptr<QTimer> timer_;
  bool enabled_ = false;
  bool inOwnTick_ = false;
  bool soon_ = false;         // the Qt timer runs at 0 ms for one tick
  unsigned interval_ = 1000;  // the steady interval
};

}  // namespace forms
