#pragma once
// A pseudo-terminal made by the test: the program opens the slave side as its serial device,
// the test plays the device on the master side. The master is raw; the slave is raw too, or left
// in the kernel's default (cooked) mode, as a plugged-in adapter is: echo, canonical input,
// CR/LF translation, signal characters and XON/XOFF all on.

#include <termios.h>

#include <string>
#include <string_view>

namespace testing_support {

// How the test leaves the slave before the program opens it.
enum class SlaveMode { Raw, KernelDefault };

class PseudoTerminal {
 public:
  explicit PseudoTerminal(SlaveMode mode = SlaveMode::Raw);  // opens the master and the slave
  ~PseudoTerminal();  // closes the master (the device hangs up)
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  int masterFd() const { return master_; }

  // The device sends `bytes` to the program.
  void Send(std::string_view bytes);
  // The device sends `bytes` as fast as the program takes them: the write blocks while the
  // program's side is full, with no polling in between. For a feeder on a thread of its own
  // (a benchmark); the master is non-blocking again afterwards.
  void Feed(std::string_view bytes);
  // Sends `bytes` and waits until the device side holds them all ready for the program to read
  // (the pseudo-terminal moves bytes to the other side asynchronously).
  void SendAndSettle(const std::string& bytes);
  // What the program wrote to the device, waiting until `count` bytes came or `timeoutMs` passed.
  std::string Receive(std::size_t count, int timeoutMs = 5000);
  // Everything the program has written so far, without waiting.
  std::string ReceiveWaiting();
  // Closes the master side: the device hangs up.
  void HangUp();

  // Puts the slave in `mode` (KernelDefault: the settings it had when it was made).
  void SetSlaveMode(SlaveMode mode);
  // The slave's settings now, as the program left them.
  termios SlaveModes() const;

 private:
  int master_ = -1;
  int slaveKeeper_ = -1;  // keeps the slave's settings alive between the program's opens
  std::string slavePath_;
  termios kernelDefault_{};  // the slave's settings as the kernel made them
};

// Makes a symlink `link` pointing to `target`.
void MakeSymlink(const std::string& target, const std::string& link);

}  // namespace testing_support
