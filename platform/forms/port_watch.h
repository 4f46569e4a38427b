#pragma once
// TPortWatch: waits in the event loop for a serial port to have something to read, so that a
// program with nothing to do can sleep instead of polling the port. The Linux form of waiting
// for the comm event of a received character.

#include <memory>

#include "platform/forms/types.h"

class QSocketNotifier;
class QTimer;

namespace forms {

class TPortWatch : public TObject {
 public:
  TPortWatch();
  ~TPortWatch() override;
  TPortWatch(const TPortWatch&) = delete;
  TPortWatch& operator=(const TPortWatch&) = delete;

  // Waits for the serial handle `port` to have a byte to read, or to hang up: OnReadable then
  // runs once, from the event loop, with the watch already stopped (start it again to wait for
  // more). It runs at the event loop's next turn when the handle already holds bytes or knows the
  // device is gone. Starting again while watching just goes on watching `port`.
  // Returns false, watching nothing, when the handle cannot be waited on: GetLastError gives 6
  // for a handle that is not open, 1 for one that is not a serial device.
  bool Start(void* port);
  // Stops watching; nothing refers to the port afterwards, so its handle may then be closed.
  // Inline, and nothing more than a test when not watching: the receive loop asks after every
  // byte.
  void Stop() {
    if (watching_) Unwatch();
  }
  bool Watching() const { return watching_; }

  TNotifyEvent OnReadable;

 private:
  void Fire();
  void Unwatch();
  std::unique_ptr<QSocketNotifier> notifier_;  // exists only while watching
  std::unique_ptr<QTimer> soon_;               // for a handle that is ready at once
  bool watching_ = false;
};

}  // namespace forms
