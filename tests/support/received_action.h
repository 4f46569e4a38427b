#pragma once
// A watcher on the received bytes that does something once, inside the tick, when the first
// block arrives: what a consumer on the tap may do (stop the connection), or what the device
// does just after its bytes were read (hang up).

#include <functional>
#include <string_view>
#include <utility>

#include "engine/terminal.h"

namespace testing_support {

class OnFirstBytes final : public ReceivedBytesWatcher {
 public:
  OnFirstBytes(Terminal& terminal, std::function<void()> action)
      : terminal_(terminal), action_(std::move(action)) {
    terminal_.WatchReceived(*this);
  }
  ~OnFirstBytes() override { terminal_.StopWatchingReceived(*this); }
  OnFirstBytes(const OnFirstBytes&) = delete;
  OnFirstBytes& operator=(const OnFirstBytes&) = delete;

  void Received(std::string_view, std::uint32_t) override {
    if (done_) return;
    done_ = true;
    action_();
  }

 private:
  Terminal& terminal_;
  std::function<void()> action_;
  bool done_ = false;
};

}  // namespace testing_support
