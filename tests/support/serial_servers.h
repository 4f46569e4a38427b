#pragma once
// Servers of serial ports on the loopback address, for the tests and benchmarks of ports on other
// machines: Debian's ser2net serving one end of a socat pseudo-terminal pair that the test plays
// the device on, and a small Telnet server of the test's own for what ser2net cannot be made to do.

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

// A loopback TCP port nothing listens on right now.
std::uint16_t FreeLoopbackPort();

// ser2net 4 on 127.0.0.1, its YAML configuration and log in `folder` (made when missing), serving
// the device end of a socat pseudo-terminal pair at 9600n81 through two ports: telnet(rfc2217) and
// raw tcp. Both processes are stopped by their PIDs.
class Ser2netServer {
 public:
  explicit Ser2netServer(const std::string& folder);
  // Serves `device` (a pseudo-terminal someone else plays) instead of a socat pair of its own;
  // Send, Receive and the device's settings are then the caller's. `deviceReadSize`, when not
  // 0, is how much ser2net reads from the device at once (its dev-to-net-bufsize, 64 unless
  // set: its own limit on a fast line).
  Ser2netServer(const std::string& folder, const std::string& device,
                std::size_t deviceReadSize = 0);
  ~Ser2netServer();
  Ser2netServer(const Ser2netServer&) = delete;
  Ser2netServer& operator=(const Ser2netServer&) = delete;

  std::string Rfc2217Name() const;  // "rfc2217://127.0.0.1:<port>"
  std::string TcpName() const;      // "tcp://127.0.0.1:<port>"
  // The pseudo-terminal ser2net serves, whose settings show what reached the device.
  termios DeviceModes() const;
  speed_t DeviceSpeed() const;

  // The device sends `bytes`.
  void Send(std::string_view bytes);
  // What the device received, waiting until `count` bytes came or `timeoutMs` passed.
  std::string Receive(std::size_t count, int timeoutMs = 5000);

  // Stops ser2net (its connections close) and starts it again on the same ports.
  void Stop();
  void Start();

 private:
  void Configure(const std::string& device, std::size_t deviceReadSize);
  std::string folder_;
  std::string device_;
  std::uint16_t rfc2217Port_ = 0;
  std::uint16_t tcpPort_ = 0;
  pid_t socat_ = -1;
  pid_t ser2net_ = -1;
  int peer_ = -1;  // the test's end of the pair
};

// A Telnet server that takes connections one after another and runs `script` on each, on a
// thread of its own. Everything a client sends is kept, as sent.
class FakeTelnetServer {
 public:
  class Peer {
   public:
    explicit Peer(int fd, FakeTelnetServer& server) : fd_(fd), server_(server) {}
    // Sends `bytes`, one byte per send when `byteByByte`.
    void Send(std::string_view bytes, bool byteByByte = false);
    // Waits for bytes and appends them to `got`: false when the client closed or the server
    // stops.
    bool ReadSome(std::string& got);
    // Reads until `done` holds for what this connection received so far, the client closes or
    // the server stops. False when `done` never held.
    bool ReadUntil(const std::function<bool(const std::string&)>& done);
    const std::string& Received() const { return received_; }
    // Sends `unit` over and over, `total` bytes at most, as fast as the client takes them, and
    // reads nothing meanwhile; returns the bytes sent when the total went, the client closed or
    // the server stops.
    std::size_t Flood(std::string_view unit, std::size_t total);
    // Reads nothing more and waits until the server stops.
    void WaitForEnd();
    // Resets the connection now (a TCP RST, not an orderly close).
    void Reset();
    // Closes the connection now.
    void Close();

   private:
    int fd_;
    FakeTelnetServer& server_;
    std::string received_;
  };
  using Script = std::function<void(Peer&)>;

  explicit FakeTelnetServer(Script script);
  ~FakeTelnetServer();
  FakeTelnetServer(const FakeTelnetServer&) = delete;
  FakeTelnetServer& operator=(const FakeTelnetServer&) = delete;

  std::string Name(std::string_view scheme = "rfc2217") const;
  int Connections() const { return connections_; }
  // Everything the clients sent, all connections in order.
  std::string Received() const;

 private:
  void Serve();
  Script script_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

// Scripts for the fake server. `ComPortServer` plays a server that agrees to BINARY, SGA and the
// COM-PORT option and answers every COM-PORT command with the value asked (a query with what it
// has), sending everything one byte at a time; `answerBaud`, when not 0, is the rate it answers
// instead. `notifyModem` is a NOTIFY-MODEMSTATE value it sends once the option is agreed (-1:
// none). It then reads on until the client closes.
FakeTelnetServer::Script ComPortServer(std::uint32_t answerBaud = 0, int notifyModem = -1);

}  // namespace testing_support
