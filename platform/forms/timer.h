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
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned milliseconds);
  bool Enabled() const { return enabled_; }
  // Enabling starts a fresh interval; disabling stops the ticks.
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;

 private:
  std::unique_ptr<QTimer> timer_;
  unsigned interval_ = 1000;
  bool enabled_ = false;
};

}  // namespace forms
