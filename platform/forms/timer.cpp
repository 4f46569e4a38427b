#include "platform/forms/timer.h"

#include <QTimer>

#include "platform/forms/application.h"

namespace forms {

TTimer::TTimer() : timer_(std::make_unique<QTimer>()) {
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(static_cast<int>(interval_));
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Fired(); });
}

void TTimer::Fired() {
  if (soon_) {
    soon_ = false;
    timer_->setInterval(static_cast<int>(interval_));
  }
  if (enabled_ && OnTimer) {
    inOwnTick_ = true;
    Application->Dispatch([this] { OnTimer(this); });
    inOwnTick_ = false;
  }
  if (!enabled_) timer_->stop();
}

TTimer::~TTimer() = default;

unsigned TTimer::Interval() const { return interval_; }

void TTimer::SetInterval(unsigned milliseconds) {
  interval_ = milliseconds;
  if (!soon_) timer_->setInterval(static_cast<int>(milliseconds));
  if (enabled_) timer_->start();
}

void TTimer::TickNow() {
  if (inOwnTick_) return;
  // The Qt timer rests during the tick: it is not in its own tick, so Qt could fire it inside.
  timer_->stop();
  enabled_ = true;
  Fired();
  if (enabled_) timer_->start();
}

void TTimer::TickSoon() {
  enabled_ = true;
  soon_ = true;
  // Inside its own tick the Qt timer goes on when OnTimer returns, at 0 ms for one round.
  timer_->start(0);
}

void TTimer::Apply() {
  if (enabled_) {
    timer_->start();
  } else {
    timer_->stop();
  }
}

}  // namespace forms
