#include "platform/forms/port_watch.h"

#include <QSocketNotifier>
#include <QTimer>

#include "platform/forms/application.h"
#include "platform/win32/comm_wait.h"

namespace forms {

TPortWatch::TPortWatch() : soon_(std::make_unique<QTimer>()) {
  soon_->setSingleShot(true);
  soon_->setInterval(0);
  QObject::connect(soon_.get(), &QTimer::timeout, [this] { Fire(); });
}

TPortWatch::~TPortWatch() { Stop(); }

bool TPortWatch::Start(void* port) {
  win32posix::CommWait wait;
  if (!win32posix::GetCommWait(port, &wait)) {
    Stop();
    return false;
  }
  if (watching_ && notifier_ && notifier_->socket() == wait.fd && !wait.ready) return true;
  Stop();
  watching_ = true;
  if (wait.ready) {
    soon_->start();
    return true;
  }
  notifier_ = std::make_unique<QSocketNotifier>(wait.fd, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Fire(); });
  return true;
}

void TPortWatch::Unwatch() {
  watching_ = false;
  soon_->stop();
  notifier_.reset();
}

void TPortWatch::Fire() {
  if (!watching_) return;
  watching_ = false;
  soon_->stop();
  // The notifier goes once OnReadable has returned (Qt allows it inside its own activation);
  // disabled now, so the event loop cannot call again while the port is still readable.
  std::unique_ptr<QSocketNotifier> fired = std::move(notifier_);
  if (fired) fired->setEnabled(false);
  if (OnReadable) Application->Dispatch([this] { OnReadable(this); });
}

}  // namespace forms
