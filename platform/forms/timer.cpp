#include "platform/forms/timer.h"

#include <QTimer>

#include "platform/forms/application.h"

namespace forms {

TTimer::TTimer() : timer_(std::make_unique<QTimer>()) {
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(static_cast<int>(interval_));
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    if (OnTimer) Application->Dispatch([this] { OnTimer(this); });
  });
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(unsigned milliseconds) {
  interval_ = milliseconds;
  timer_->setInterval(static_cast<int>(milliseconds));
  if (enabled_) timer_->start();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) {
    timer_->start();
  } else {
    timer_->stop();
  }
}

}  // namespace forms
