/*
 * Runs serial port servers on the loopback address: real ser2net and socat processes, and a
 * scripted Telnet server on a thread inside the test process. The ser2net side picks two ports,
 * writes a configuration, spawns the process and waits until the kernel lists both ports as
 * listening; the test then plays the device through the other end of the socat pair. The fake
 * server handles one connection at a time, handing a Peer to the script. A byte in its stop pipe
 * ends the waits on both the listener and the connection.
 */
#include "tests/support/serial_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/win32/telnet_codec.h"

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Waits up to 10 s for `ready`, looking every 10 ms: for a process to come up, never to decide
// a test.
template <typename Ready>
bool AwaitReady(Ready ready) {
  const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (Clock::now() > until) return false;
    usleep(10000);
  }
  return true;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
  // The parent gets a pid even when the program cannot be executed; such a failure shows up later,
  // as a wait for readiness that runs out. The log is opened for appending, so a restarted server
  // adds to the earlier output.
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers the child copied from the test process. 127
    // is the shell's status for a command that was not found.
    _exit(127);
  }
  return pid;
}

void StopProcess(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // Waiting for the process to end reaps it and means its sockets are closed before a later Start
  // uses the same ports. The -1 afterwards turns a second stop, such as Stop followed by the
  // destructor, into a no-op.
  waitpid(pid, &status, 0);
  pid = -1;
}

// Whether something listens on 127.0.0.1:`port`, read from the kernel's table: a probe
// connection would make ser2net open its device.
bool Listening(std::uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed address asks for port 0, which lets the kernel choose; getsockname then writes the
  // chosen port back here.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

Ser2netServer::Ser2netServer(const std::string& folder) : folder_(folder) {
  mkdir(folder_.c_str(), 0755);  // may exist already
  const std::string device = folder_ + "/device", peer = folder_ + "/peer";
  // socat creates the two links once its pseudo-terminals exist, so their appearance is the sign
  // that it is up.
  socat_ = Spawn({"socat", "pty,raw,echo=0,link=" + device, "pty,raw,echo=0,link=" + peer},
                 folder_ + "/socat.log");
  if (!AwaitReady([&] { return Exists(device) && Exists(peer); })) {
    throw std::runtime_error("socat made no pseudo-terminal pair");
  }
  // Non-blocking, because Receive reads after each poll even when the poll timed out with nothing
  // to read.
  peer_ = open(peer.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (peer_ < 0) throw std::runtime_error("cannot open the device's peer");
  Configure(device, 0);
}

Ser2netServer::Ser2netServer(const std::string& folder, const std::string& device,
                             std::size_t deviceReadSize)
    : folder_(folder) {
  // socat_ and peer_ keep their -1 here, so the destructor has just ser2net to stop.
  mkdir(folder_.c_str(), 0755);
  Configure(device, deviceReadSize);
}

void Ser2netServer::Configure(const std::string& device, std::size_t deviceReadSize) {
  device_ = device;
  rfc2217Port_ = FreeLoopbackPort();
  tcpPort_ = FreeLoopbackPort();
  std::ofstream yaml(folder_ + "/ser2net.yaml");
  // Both entries name the same device; kickolduser lets a new client take it over from the one
  // connected before.
  for (const auto& [accepter, port] :
       {std::pair{"telnet(rfc2217),tcp", rfc2217Port_}, std::pair{"tcp", tcpPort_}}) {
    yaml << "connection: &port" << port << "\n"
         << "  accepter: " << accepter << ",127.0.0.1," << port << "\n"
         << "  connector: serialdev," << device << ",9600n81,local\n"
         << "  options:\n"
         << "    kickolduser: true\n";
    if (deviceReadSize != 0) yaml << "    dev-to-net-bufsize: " << deviceReadSize << "\n";
  }
  // The file must be flushed and closed before Start launches the process that reads it.
  yaml.close();
  Start();
}

Ser2netServer::~Ser2netServer() {
  // ser2net goes first, while the pseudo-terminal it serves still exists; ending socat takes the
  // pair away.
  StopProcess(ser2net_);
  if (peer_ >= 0) close(peer_);
  StopProcess(socat_);
}

std::string Ser2netServer::Rfc2217Name() const {
  return "rfc2217://127.0.0.1:" + std::to_string(rfc2217Port_);
}

std::string Ser2netServer::TcpName() const { return "tcp://127.0.0.1:" + std::to_string(tcpPort_); }

termios Ser2netServer::DeviceModes() const {
  termios modes{};
  const int fd = open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 || tcgetattr(fd, &modes) != 0) throw std::runtime_error("cannot read the device");
  close(fd);
  return modes;
}

speed_t Ser2netServer::DeviceSpeed() const {
  const termios modes = DeviceModes();
  return cfgetospeed(&modes);
}

void Ser2netServer::Send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(peer_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd wait{peer_, POLLOUT, 0};
      poll(&wait, 1, 1);
    } else {
      throw std::runtime_error("cannot write to the device's peer");
    }
  }
}

std::string Ser2netServer::Receive(std::size_t count, int timeoutMs) {
  std::string got;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < count && Clock::now() < until) {
    pollfd wait{peer_, POLLIN, 0};
    poll(&wait, 1, 10);
    char buffer[4096];
    const ssize_t n = read(peer_, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void Ser2netServer::Stop() { StopProcess(ser2net_); }

void Ser2netServer::Start() {
  // The configuration is read again from the folder, which is why the ports stay the same. After
  // the first start, call this only following Stop: the pid is overwritten, and the earlier
  // process could no longer be stopped.
  ser2net_ = Spawn(
      {"ser2net", "-n", "-u", "-c", folder_ + "/ser2net.yaml", "-P", folder_ + "/ser2net.pid"},
      folder_ + "/ser2net.log");
  if (!AwaitReady([&] { return Listening(rfc2217Port_) && Listening(tcpPort_); })) {
    throw std::runtime_error("ser2net did not start listening");
  }
}

// ---- The fake Telnet server ----------------------------------------------------------------

void FakeTelnetServer::Peer::Send(std::string_view bytes, bool byteByByte) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = byteByByte ? 1 : bytes.size() - done;
    // MSG_NOSIGNAL makes a send to a closed connection return an error instead of raising SIGPIPE,
    // which would end the test process.
    const ssize_t put = send(fd_, bytes.data() + done, n, MSG_NOSIGNAL);
    if (put <= 0) return;  // the client went away
    done += static_cast<std::size_t>(put);
  }
}

bool FakeTelnetServer::Peer::ReadSome(std::string& got) {
  for (;;) {
    pollfd wait[2] = {{fd_, POLLIN, 0}, {server_.stopPipe_[0], POLLIN, 0}};
    if (poll(wait, 2, -1) < 0 && errno == EINTR) continue;
    // The stop byte is never read from the pipe, so it stays visible to every later wait. It is
    // looked at before the connection, so bytes still unread at that moment are dropped.
    if (wait[1].revents) return false;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
    received_.append(buffer, static_cast<std::size_t>(n));
    // The connection's own record belongs to the server thread, but this one is also read by the
    // test thread through FakeTelnetServer::Received.
    std::lock_guard<std::mutex> lock(server_.mutex_);
    server_.received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
}

bool FakeTelnetServer::Peer::ReadUntil(const std::function<bool(const std::string&)>& done) {
  std::string ignored;
  // The condition is tried before the first read, so bytes that came in earlier calls can already
  // satisfy it.
  while (!done(received_)) {
    if (!ReadSome(ignored)) return false;
  }
  return true;
}

std::size_t FakeTelnetServer::Peer::Flood(std::string_view unit, std::size_t total) {
  // `unit` must not be empty, or the block would never grow. The block holds whole units, so its
  // size is a multiple of the unit's.
  std::string block;
  while (block.size() < 65536) block += unit;
  std::size_t sent = 0;
  while (sent < total) {
    pollfd wait[2] = {{fd_, POLLOUT, 0}, {server_.stopPipe_[0], POLLIN, 0}};
    if (poll(wait, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (wait[1].revents) break;
    // After a partial send, the next one resumes inside the unit: with a unit of 3 bytes and 65537
    // sent, `at` is 2, the unit's last byte.
    const std::size_t at = sent % block.size() % unit.size();  // keeps the units whole
    const std::size_t n = std::min(block.size() - at, total - sent);
    // The socket itself is blocking; MSG_DONTWAIT keeps a full connection from holding the thread
    // here, where it would not see the stop byte.
    const ssize_t put = send(fd_, block.data() + at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (put <= 0) break;  // the client went away
    sent += static_cast<std::size_t>(put);
  }
  return sent;
}

void FakeTelnetServer::Peer::WaitForEnd() {
  for (;;) {
    pollfd wait{server_.stopPipe_[0], POLLIN, 0};
    if (poll(&wait, 1, -1) > 0) return;
  }
}

void FakeTelnetServer::Peer::Reset() {
  // Lingering switched on with a time of zero makes close discard unsent data and send an RST.
  const linger now{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  Close();
}

void FakeTelnetServer::Peer::Close() {
  if (fd_ >= 0) close(fd_);
  // Serve closes the peer after the script as well; the -1 makes that second call do nothing.
  fd_ = -1;
}

FakeTelnetServer::FakeTelnetServer(Script script) : script_(std::move(script)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      listen(listener_, 4) ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) ||
      pipe2(stopPipe_, O_CLOEXEC)) {
    throw std::runtime_error("cannot start the fake Telnet server");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because Serve uses the listener and the stop pipe at once.
  thread_ = std::thread([this] { Serve(); });
}

FakeTelnetServer::~FakeTelnetServer() {
  // Without this byte the thread could wait forever and join would hang, hence the abort. The
  // descriptors are closed after the join, when the thread no longer polls them.
  if (write(stopPipe_[1], "x", 1) != 1) std::abort();
  thread_.join();
  close(listener_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
}

std::string FakeTelnetServer::Name(std::string_view scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakeTelnetServer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void FakeTelnetServer::Serve() {
  for (;;) {
    pollfd wait[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(wait, 2, -1) < 0 && errno == EINTR) continue;
    if (wait[1].revents) return;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int on = 1;
    // Turns off Nagle's algorithm, so bytes sent one at a time are not held back to be merged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ++connections_;
    Peer peer(fd, *this);
    script_(peer);
    std::string rest;
    while (peer.ReadSome(rest)) rest.clear();  // the client may still write; nobody answers
    peer.Close();
  }
}

FakeTelnetServer::Script ComPortServer(std::uint32_t answerBaud, int notifyModem) {
  // The parameters are captured by value because the script runs after this function has returned.
  // The rate and settings below are locals of the script, so each connection starts from the
  // defaults.
  return [answerBaud, notifyModem](FakeTelnetServer::Peer& peer) {
    namespace telnet = win32posix::telnet;
    namespace rfc = telnet::rfc2217;
    peer.Send(telnet::OptionCommand(telnet::kWill, telnet::kBinary) +
                  telnet::OptionCommand(telnet::kDo, telnet::kBinary) +
                  telnet::OptionCommand(telnet::kWill, telnet::kSuppressGoAhead) +
                  telnet::OptionCommand(telnet::kDo, telnet::kSuppressGoAhead) +
                  telnet::OptionCommand(telnet::kDo, telnet::kComPort),
              true);
    std::uint32_t baud = 9600;
    std::map<std::uint8_t, std::uint8_t> values{{rfc::kSetDataSize, 8},
                                                {rfc::kSetParity, rfc::kParityNone},
                                                {rfc::kSetStopSize, rfc::kStopOne},
                                                {rfc::kSetControl, rfc::kFlowNone}};
    // Lives across reads, so a command split between two of them is still recognised; `got` is
    // cleared after each feed so that no byte is decoded twice.
    telnet::Decoder decoder;
    std::string got, data;
    while (peer.ReadSome(got)) {
      std::vector<telnet::Event> events;
      decoder.Feed(reinterpret_cast<const std::uint8_t*>(got.data()), got.size(), data, events);
      got.clear();
      for (const telnet::Event& event : events) {
        if (event.kind == telnet::Event::Kind::Will && event.option == telnet::kComPort &&
            notifyModem >= 0) {
          const char notice[] = {static_cast<char>(rfc::kNotifyModemState + rfc::kServerOffset),
                                 static_cast<char>(notifyModem)};
          peer.Send(telnet::SubNegotiation(telnet::kComPort, std::string_view(notice, 2)), true);
        }
        if (event.kind != telnet::Event::Kind::Sub || event.option != telnet::kComPort ||
            event.payload.empty()) {
          continue;
        }
        const auto code = static_cast<std::uint8_t>(event.payload[0]);
        std::string value = event.payload.substr(1);
        if (code == rfc::kSetBaudRate && value.size() == 4) {
          std::uint32_t asked = 0;
          // The rate comes high byte first: 00 01 C2 00 gives 0x1C200, which is 115200. The cast
          // to unsigned stops a byte such as C2 from being sign-extended.
          for (const char c : value) asked = (asked << 8) | static_cast<std::uint8_t>(c);
          // Zero is a query and leaves the rate alone, so a query before any setting gets 9600
          // even when `answerBaud` is given.
          if (asked != 0) baud = answerBaud != 0 ? answerBaud : asked;
          value = {static_cast<char>(baud >> 24), static_cast<char>(baud >> 16),
                   static_cast<char>(baud >> 8), static_cast<char>(baud)};
        } else if (values.count(code) && value.size() == 1) {
          const auto asked = static_cast<std::uint8_t>(value[0]);
          // A control request above kFlowHardware is not a flow setting: it is echoed as asked and
          // the stored flow value stays. For the rest, zero asks for the stored value and anything
          // else replaces it.
          const bool flowOrValue = code != rfc::kSetControl || asked <= rfc::kFlowHardware;
          if (asked != 0 && flowOrValue) values[code] = asked;
          if (flowOrValue) value = std::string(1, static_cast<char>(values[code]));
        }
        // A command that matched neither branch comes back with its value unchanged; the reply's
        // code is the request's plus the server offset.
        const std::string answer =
            std::string(1, static_cast<char>(code + rfc::kServerOffset)) + value;
        peer.Send(telnet::SubNegotiation(telnet::kComPort, answer), true);
      }
    }
  };
}

}  // namespace testing_support
