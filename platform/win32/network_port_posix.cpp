// Ports on other machines over POSIX sockets: Telnet and RFC 2217 through the pure codec, the
// same time-out rules as a tty, and a connection that outlives its handle for a moment.

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/win32/dcb_termios.h"
#include "platform/win32/network_connect.h"
#include "platform/win32/network_port.h"
#include "platform/win32/read_wait.h"
#include "platform/win32/telnet_codec.h"

namespace win32posix {

namespace rfc = telnet::rfc2217;

constexpr std::size_t kCommandCodes = rfc::kPurgeData + 1;

struct NetConnection {
  NetConnection(int socket, bool telnetPort, std::string portName)
      : fd(socket), telnet(telnetPort), name(std::move(portName)), negotiation(telnetPort) {}
  ~NetConnection() {
    if (fd >= 0) close(fd);
  }
  NetConnection(const NetConnection&) = delete;
  NetConnection& operator=(const NetConnection&) = delete;

  int fd;
  bool telnet;
  std::string name;
  telnet::Decoder decoder;
  telnet::Negotiation negotiation;
  std::string data;  // received data not yet handed out, from dataStart on
  std::size_t dataStart = 0;
  std::string owed;  // bytes the peer must get before any other: answers, half a doubled 0xFF
  bool lost = false;
  DWORD lostError = ERROR_NETNAME_DELETED;  // why: 64, or 10055 when the server passed a cap
  bool suspended = false;       // the server's FLOWCONTROL-SUSPEND holds what the client sends
  NetHeld most;                 // the most the buffers held
  bool optionAnswered = false;  // the server agreed to or refused the COM-PORT option
  // What the server answered last, per command code.
  std::optional<std::uint32_t> baud;
  std::optional<std::uint8_t> values[kCommandCodes];
  std::uint32_t answers[kCommandCodes] = {};  // answers counted per command code
  std::optional<std::uint8_t> modemState;
};

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One recv: the decoded data and the events it gives are bounded by it too.
constexpr std::size_t kReceiveChunk = 16384;

// What the layer keeps per port name: the time-outs, whether a handle holds the port, and the
// connection a closed handle left for a moment.
struct PortState {
  COMMTIMEOUTS timeouts{};
  bool open = false;
  std::shared_ptr<NetConnection> parked;
  Clock::time_point parkedUntil;
};

// The ports, and the thread that closes a parked connection whose moment passed.
class Ports {
 public:
  ~Ports() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (reaper_.joinable()) reaper_.join();
  }
  std::mutex& Mutex() { return mutex_; }
  PortState& Of(const std::string& name) { return ports_[name]; }  // under Mutex()
  void Park(const std::string& name, std::shared_ptr<NetConnection> connection) {
    std::shared_ptr<NetConnection> replaced;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      PortState& port = ports_[name];
      replaced = std::move(port.parked);
      port.parked = std::move(connection);
      port.parkedUntil = Clock::now() + std::chrono::milliseconds(kLingerMs);
      port.open = false;
      if (!reaper_.joinable()) reaper_ = std::thread([this] { Reap(); });
    }
    wake_.notify_all();
  }

 private:
  void Reap() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      std::vector<std::shared_ptr<NetConnection>> expired;
      std::optional<Clock::time_point> next;
      const Clock::time_point now = Clock::now();
      for (auto& [name, port] : ports_) {
        if (!port.parked) continue;
        if (port.parkedUntil <= now) {
          expired.push_back(std::move(port.parked));
        } else if (!next || port.parkedUntil < *next) {
          next = port.parkedUntil;
        }
      }
      if (!expired.empty()) {
        lock.unlock();
        expired.clear();  // closes the sockets
        lock.lock();
        continue;
      }
      if (next) {
        wake_.wait_until(lock, *next);
      } else {
        wake_.wait(lock);
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, PortState> ports_;
  std::thread reaper_;
  bool stopping_ = false;
};

Ports& ThePorts() {
  static Ports ports;
  return ports;
}

COMMTIMEOUTS TimeoutsOf(const std::string& name) {
  std::lock_guard<std::mutex> lock(ThePorts().Mutex());
  return ThePorts().Of(name).timeouts;
}

// One name per port whatever the case of the scheme and host.
std::string CanonicalName(const NetworkPortName& parsed) {
  std::string host = parsed.host;
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(parsed.telnet ? "rfc2217://" : "tcp://") + host + ":" +
         std::to_string(parsed.port);
}

// What came before the loss stays to be read. The first reason stays for every later call.
void MarkLost(NetConnection& c, DWORD why = ERROR_NETNAME_DELETED) {
  if (!c.lost) c.lostError = why;
  c.lost = true;
  c.owed.clear();
  SetLastError(c.lostError);
}

// Adds `bytes` to what the server is owed; a server that leaves more than kMostOwed untaken is
// dropped (false).
bool Owe(NetConnection& c, std::string_view bytes) {
  if (c.lost) {
    SetLastError(c.lostError);
    return false;
  }
  if (c.owed.size() + bytes.size() > kMostOwed) {
    MarkLost(c, WSAENOBUFS);
    return false;
  }
  c.owed += bytes;
  c.most.owed = std::max(c.most.owed, c.owed.size());
  return true;
}

// Sends what is owed without waiting; keeps what the socket does not take now, and all of it
// while the server has suspended the flow. False when the connection is lost.
bool SendOwed(NetConnection& c) {
  while (!c.owed.empty() && !c.suspended) {
    const ssize_t put = send(c.fd, c.owed.data(), c.owed.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      c.owed.erase(0, static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    MarkLost(c);
    return false;
  }
  return true;
}

void HandleEvent(NetConnection& c, const telnet::Event& event) {
  if (!Owe(c, c.negotiation.Answer(event))) return;
  if (c.negotiation.ComPortAgreed() || c.negotiation.ComPortRefused()) c.optionAnswered = true;
  rfc::Answer answer;
  if (!rfc::ReadAnswer(event, answer) || answer.code >= std::size(c.answers)) return;
  if (answer.code == rfc::kFlowControlSuspend || answer.code == rfc::kFlowControlResume) {
    c.suspended = answer.code == rfc::kFlowControlSuspend;
    return;
  }
  if (answer.code == rfc::kNotifyModemState) {
    if (!answer.value.empty()) c.modemState = static_cast<std::uint8_t>(answer.value[0]);
    return;
  }
  std::uint32_t baud = 0;
  if (answer.code == rfc::kSetBaudRate) {
    if (!rfc::ReadBaudRate(answer, baud)) return;
    if (baud != 0) c.baud = baud;
  } else if (answer.value.size() == 1) {
    const auto value = static_cast<std::uint8_t>(answer.value[0]);
    // SET-CONTROL answers about break and the lines too; only the flow answers count as the
    // line's settings.
    const bool flow = value >= rfc::kFlowNone && value <= rfc::kFlowHardware;
    if (value != 0 && (answer.code != rfc::kSetControl || flow)) c.values[answer.code] = value;
  }
  ++c.answers[answer.code];
}

enum class Refill { GotData, Nothing, Failed };

// Takes in what the socket holds, one chunk at most, without waiting: data to hand out, the
// server's commands answered or kept. A server that has sent kMostDataHeld that nobody read, or
// a sub-negotiation past its limit, is dropped (Failed, 10055); what came before stays to read.
Refill Pump(NetConnection& c) {
  if (c.lost) {
    SetLastError(c.lostError);
    return Refill::Failed;
  }
  if (!SendOwed(c)) return Refill::Failed;
  if (c.data.size() - c.dataStart >= kMostDataHeld) {
    MarkLost(c, WSAENOBUFS);
    return Refill::Failed;
  }
  std::uint8_t chunk[kReceiveChunk];
  for (;;) {
    const ssize_t got = recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      if (c.dataStart > 0) {  // only what is not read yet is kept
        c.data.erase(0, c.dataStart);
        c.dataStart = 0;
      }
      const std::size_t before = c.data.size();
      if (c.telnet) {
        std::vector<telnet::Event> events;
        c.decoder.Feed(chunk, static_cast<std::size_t>(got), c.data, events);
        for (const telnet::Event& event : events) HandleEvent(c, event);
        if (c.decoder.Overlong()) MarkLost(c, WSAENOBUFS);
        if (c.lost || !SendOwed(c)) return Refill::Failed;
      } else {
        c.data.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
      }
      c.most.data = std::max(c.most.data, c.data.size());
      return c.data.size() > before ? Refill::GotData : Refill::Nothing;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Refill::Nothing;
    MarkLost(c);  // 0: the server closed the connection
    return Refill::Failed;
  }
}

DWORD TakeData(NetConnection& c, char* out, DWORD wanted) {
  const std::size_t available = c.data.size() - c.dataStart;
  const DWORD n = static_cast<DWORD>(std::min<std::size_t>(available, wanted));
  if (n == 1) {
    *out = c.data[c.dataStart];
  } else if (n > 1) {
    std::memcpy(out, c.data.data() + c.dataStart, n);
  }
  c.dataStart += n;
  return n;
}

// Takes in what the server sends until `done` holds, the answer time-out passes (false, 1460
// kept for the caller) or the wait hook ends the wait (false, 995). The server's data is kept
// for the reads. False with 64 when the connection is lost.
template <typename Done>
bool AwaitServer(NetConnection& c, Done done, DWORD* error) {
  const Clock::time_point start = Clock::now();
  const std::int64_t limit = AnswerTimeoutMs();
  for (;;) {
    if (Pump(c) == Refill::Failed) {
      *error = c.lostError;
      return false;
    }
    if (done()) return true;
    const std::int64_t left = limit - MsSince(start);
    if (left <= 0) {
      *error = ERROR_TIMEOUT;
      return false;
    }
    WaitReadable(c.fd, std::min<std::int64_t>(left, kHookSliceMs));
    if (!CallWaitHook()) {
      *error = ERROR_OPERATION_ABORTED;
      return false;
    }
  }
}

// Opens the Telnet side: the options, the modem-state mask and the settings in use. A server
// that does not answer in time is not waited for again here.
DWORD Negotiate(NetConnection& c) {
  if (!Owe(c, c.negotiation.Start())) return c.lostError;
  DWORD error = ERROR_SUCCESS;
  if (!AwaitServer(
          c, [&c] { return c.optionAnswered; }, &error)) {
    return error == ERROR_TIMEOUT ? ERROR_SUCCESS : error;
  }
  if (!c.negotiation.ComPortAgreed()) return ERROR_SUCCESS;
  constexpr std::uint8_t kAsked[] = {rfc::kSetBaudRate, rfc::kSetDataSize, rfc::kSetParity,
                                     rfc::kSetStopSize, rfc::kSetControl};
  std::string asks = rfc::Command(rfc::kSetModemStateMask,
                                  rfc::kModemCd | rfc::kModemRi | rfc::kModemDsr | rfc::kModemCts);
  asks += rfc::SetBaudRate(0);  // 0: the value in use
  for (const std::uint8_t code : kAsked) {
    if (code != rfc::kSetBaudRate) asks += rfc::Command(code, 0);
  }
  if (!Owe(c, asks)) return c.lostError;
  auto allAnswered = [&c, &kAsked] {
    return std::all_of(std::begin(kAsked), std::end(kAsked),
                       [&c](std::uint8_t code) { return c.answers[code] > 0; });
  };
  if (!AwaitServer(c, allAnswered, &error) && error != ERROR_TIMEOUT) return error;
  return ERROR_SUCCESS;
}

NetConnection* Connection(HandleObject& port) { return port.net.get(); }

std::uint8_t ParityValue(BYTE parity) {
  switch (parity) {
    case ODDPARITY: return rfc::kParityOdd;
    case EVENPARITY: return rfc::kParityEven;
    case MARKPARITY: return rfc::kParityMark;
    case SPACEPARITY: return rfc::kParitySpace;
    default: return rfc::kParityNone;
  }
}

BYTE ParityOf(std::uint8_t value) {
  switch (value) {
    case rfc::kParityOdd: return ODDPARITY;
    case rfc::kParityEven: return EVENPARITY;
    case rfc::kParityMark: return MARKPARITY;
    case rfc::kParitySpace: return SPACEPARITY;
    default: return NOPARITY;
  }
}

std::uint8_t StopValue(BYTE stopBits) {
  if (stopBits == TWOSTOPBITS) return rfc::kStopTwo;
  if (stopBits == ONE5STOPBITS) return rfc::kStopOneAndHalf;
  return rfc::kStopOne;
}

BYTE StopBitsOf(std::uint8_t value) {
  if (value == rfc::kStopTwo) return TWOSTOPBITS;
  if (value == rfc::kStopOneAndHalf) return ONE5STOPBITS;
  return ONESTOPBIT;
}

// The flow control a DCB asks for, as a tty gets it (dcb_termios.h): CTS output flow or RTS
// handshake is RTS/CTS; XON/XOFF either way is XON/XOFF.
std::uint8_t FlowValue(const DCB& dcb) {
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) return rfc::kFlowHardware;
  if (dcb.fOutX || dcb.fInX) return rfc::kFlowXonXoff;
  return rfc::kFlowNone;
}

// Checks the common start of the line and modem calls: an rfc2217 port whose connection holds.
NetConnection* TelnetConnection(HandleObject& port) {
  NetConnection* c = Connection(port);
  if (!c->telnet) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  if (c->lost) {
    SetLastError(c->lostError);
    return nullptr;
  }
  return c;
}

}  // namespace

NetHeld NetMostHeld(HandleObject& port) { return Connection(port)->most; }

HandleRef FindNetPort(HANDLE handle) {
  const DWORD error = GetLastError();
  HandleRef object = FindHandle(handle);
  SetLastError(error);
  return object && object->kind == HandleKind::Net ? object : nullptr;
}

HANDLE NetOpen(const std::string& givenName, DWORD access) {
  NetworkPortName parsed;
  if (!ParseNetworkPortName(givenName, &parsed)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  const std::string name = CanonicalName(parsed);
  std::shared_ptr<NetConnection> connection;
  {
    std::lock_guard<std::mutex> lock(ThePorts().Mutex());
    PortState& port = ThePorts().Of(name);
    if (port.open) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    connection = std::move(port.parked);
    port.open = true;  // held while connecting: a second open waits for no second connection
  }
  auto release = [&name] {
    std::lock_guard<std::mutex> lock(ThePorts().Mutex());
    ThePorts().Of(name).open = false;
  };
  // A parked connection the server closed meanwhile is no use; what it received stays for the
  // reads.
  if (connection && Pump(*connection) == Refill::Failed) connection.reset();
  if (!connection) {
    DWORD error = ERROR_SUCCESS;
    const int fd = ConnectToServer(parsed, &error);
    if (fd < 0) {
      release();
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    connection = std::make_shared<NetConnection>(fd, parsed.telnet, name);
    if (parsed.telnet) {
      if (const DWORD negotiated = Negotiate(*connection); negotiated != ERROR_SUCCESS) {
        release();
        SetLastError(negotiated);
        return INVALID_HANDLE_VALUE;
      }
    }
  }
  auto object = std::make_unique<HandleObject>();
  object->fd = connection->fd;
  object->kind = HandleKind::Net;
  object->access = access;
  object->net = std::move(connection);
  return AddHandle(std::move(object));
}

void NetClose(HandleObject& port) {
  // The object keeps its share until its end: a call on another thread may be inside it still.
  std::shared_ptr<NetConnection> connection = port.net;
  port.fd = -1;  // the connection owns the socket
  const std::string name = connection->name;
  if (!connection->lost && Pump(*connection) != Refill::Failed) {
    ThePorts().Park(name, std::move(connection));
    return;
  }
  std::lock_guard<std::mutex> lock(ThePorts().Mutex());
  ThePorts().Of(name).open = false;
}

BOOL NetRead(HandleObject& port, void* buffer, DWORD toRead, DWORD* read) {
  NetConnection& c = *Connection(port);
  auto* out = static_cast<char*>(buffer);
  DWORD got = TakeData(c, out, toRead);
  if (got == toRead) {
    *read = got;
    return TRUE;
  }
  if (c.lost) {
    if (got > 0) {
      *read = got;
      return TRUE;
    }
    SetLastError(c.lostError);
    return FALSE;
  }
  ReadWait wait(TimeoutsOf(c.name), toRead);
  for (;;) {
    const DWORD before = got;
    got += TakeData(c, out + got, toRead - got);
    if (got > before) wait.TookBytes();
    if (wait.Done(got)) break;
    const std::int64_t waitMs = wait.MsLeft(got);
    const bool limited = waitMs >= 0;
    const Refill refill = Pump(c);
    if (refill == Refill::GotData) continue;
    if (refill == Refill::Failed) {
      // What came before the loss, in this very recv too, is handed out first; the next call
      // reports the loss.
      got += TakeData(c, out + got, toRead - got);
      if (got > 0) break;
      return FALSE;
    }
    if (limited && waitMs == 0) break;
    if (!WaitReadable(c.fd, waitMs) && limited) break;
  }
  *read = got;
  return TRUE;
}

BOOL NetWrite(HandleObject& port, const void* data, DWORD toWrite, DWORD* written) {
  NetConnection& c = *Connection(port);
  if (c.lost) {
    SetLastError(c.lostError);
    return FALSE;
  }
  const COMMTIMEOUTS t = TimeoutsOf(c.name);
  std::int64_t totalMs = -1;
  if (t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0) {
    totalMs = TotalTimeoutMs(t.WriteTotalTimeoutMultiplier, toWrite, t.WriteTotalTimeoutConstant);
  }
  const Clock::time_point start = Clock::now();
  // The server's FLOWCONTROL-SUSPEND holds the write, as a device's flow control holds a tty's,
  // until its RESUME or the write time-out (success with nothing written). Its data is taken in
  // meanwhile, the RESUME among it, within the cap on data nobody read.
  while (c.suspended) {
    std::int64_t waitMs = -1;
    if (totalMs >= 0) {
      waitMs = totalMs - MsSince(start);
      if (waitMs <= 0) {
        *written = 0;
        return TRUE;
      }
    }
    WaitReadable(c.fd, waitMs);
    if (Pump(c) == Refill::Failed) {
      *written = 0;
      return FALSE;
    }
  }
  const std::string_view given(static_cast<const char*>(data), toWrite);
  const std::size_t owedBefore = c.owed.size();
  std::string wire = std::move(c.owed);
  c.owed.clear();
  wire += c.telnet ? telnet::EscapeData(given) : std::string(given);
  std::size_t sent = 0;
  bool failed = false;
  while (sent < wire.size()) {
    const ssize_t put =
        send(c.fd, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      std::int64_t waitMs = -1;
      if (totalMs >= 0) {
        waitMs = totalMs - MsSince(start);
        if (waitMs <= 0) break;  // time-out: success with what the server took
      }
      pollfd wait{c.fd, POLLOUT, 0};
      poll(&wait, 1,
           static_cast<int>(std::min<std::int64_t>(waitMs < 0 ? 1 << 30 : waitMs, 1 << 30)));
      continue;
    }
    failed = true;
    break;
  }
  // The data bytes whose wire form went out; half a doubled 0xFF counts, its other half is owed.
  DWORD done = 0;
  if (sent > owedBefore) {
    std::size_t wireOfData = sent - owedBefore;
    for (const char byte : given) {
      if (wireOfData == 0) break;
      const bool doubled = c.telnet && static_cast<std::uint8_t>(byte) == telnet::kIac;
      if (doubled && wireOfData == 1) c.owed += byte;
      wireOfData -= std::min<std::size_t>(wireOfData, doubled ? 2 : 1);
      ++done;
    }
  } else {
    c.owed = wire.substr(sent, owedBefore - sent);  // what was owed still is
  }
  *written = done;
  if (failed) {
    MarkLost(c);
    return FALSE;
  }
  return TRUE;
}

BOOL NetGetCommState(HandleObject& port, DCB* dcb) {
  NetConnection* c = TelnetConnection(port);
  if (!c) return FALSE;
  // What the server has not told is what a freshly opened port has.
  DCB result{};
  result.DCBlength = dcb->DCBlength;
  result.fBinary = 1;
  result.BaudRate = c->baud.value_or(9600);
  result.ByteSize = c->values[rfc::kSetDataSize].value_or(8);
  result.Parity = ParityOf(c->values[rfc::kSetParity].value_or(rfc::kParityNone));
  result.StopBits = StopBitsOf(c->values[rfc::kSetStopSize].value_or(rfc::kStopOne));
  result.fParity = result.Parity != NOPARITY;
  const std::uint8_t flow = c->values[rfc::kSetControl].value_or(rfc::kFlowNone);
  result.fOutxCtsFlow = flow == rfc::kFlowHardware;
  result.fRtsControl = flow == rfc::kFlowHardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  result.fDtrControl = DTR_CONTROL_ENABLE;
  result.fOutX = flow == rfc::kFlowXonXoff;
  result.fInX = flow == rfc::kFlowXonXoff;
  result.fTXContinueOnXoff = 1;
  result.XonLim = 2048;
  result.XoffLim = 512;
  result.XonChar = 0x11;
  result.XoffChar = 0x13;
  *dcb = result;
  return TRUE;
}

BOOL NetSetCommState(HandleObject& port, const DCB* dcb) {
  NetConnection* c = TelnetConnection(port);
  if (!c) return FALSE;
  if (!DcbIsPossible(*dcb)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Pump(*c) == Refill::Failed) return FALSE;  // a late answer to the option counts too
  if (c->negotiation.ComPortRefused()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!c->negotiation.ComPortAgreed()) {
    SetLastError(ERROR_TIMEOUT);  // the server never answered the option
    return FALSE;
  }
  struct Asked {
    std::uint8_t code;
    std::uint8_t value;
  };
  const Asked asked[] = {{rfc::kSetDataSize, dcb->ByteSize},
                         {rfc::kSetParity, ParityValue(dcb->Parity)},
                         {rfc::kSetStopSize, StopValue(dcb->StopBits)},
                         {rfc::kSetControl, FlowValue(*dcb)}};
  std::uint32_t before[kCommandCodes];
  std::copy(std::begin(c->answers), std::end(c->answers), before);
  std::string asks = rfc::SetBaudRate(dcb->BaudRate);
  for (const Asked& a : asked) asks += rfc::Command(a.code, a.value);
  if (!Owe(*c, asks)) return FALSE;
  auto allAnswered = [c, &before, &asked] {
    if (c->answers[rfc::kSetBaudRate] == before[rfc::kSetBaudRate]) return false;
    return std::all_of(std::begin(asked), std::end(asked), [c, &before](const Asked& a) {
      return c->answers[a.code] != before[a.code];
    });
  };
  DWORD error = ERROR_SUCCESS;
  if (!AwaitServer(*c, allAnswered, &error)) {
    SetLastError(error);
    return FALSE;
  }
  // The server answers with what it took.
  bool took = c->baud == dcb->BaudRate;
  for (const Asked& a : asked) took = took && c->values[a.code] == a.value;
  if (!took) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL NetGetCommTimeouts(HandleObject& port, COMMTIMEOUTS* timeouts) {
  const NetConnection& c = *Connection(port);
  if (c.lost) {
    SetLastError(c.lostError);
    return FALSE;
  }
  *timeouts = TimeoutsOf(c.name);
  return TRUE;
}

BOOL NetSetCommTimeouts(HandleObject& port, const COMMTIMEOUTS* timeouts) {
  if (timeouts->ReadIntervalTimeout == MAXDWORD &&
      timeouts->ReadTotalTimeoutMultiplier == MAXDWORD &&
      timeouts->ReadTotalTimeoutConstant == MAXDWORD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const NetConnection& c = *Connection(port);
  if (c.lost) {
    SetLastError(c.lostError);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(ThePorts().Mutex());
  ThePorts().Of(c.name).timeouts = *timeouts;
  return TRUE;
}

BOOL NetClearCommError(HandleObject& port, DWORD* errors, COMSTAT* stat) {
  NetConnection& c = *Connection(port);
  if (c.lost) {
    SetLastError(c.lostError);
    return FALSE;
  }
  COMSTAT result{};
  if (stat) {
    // Bytes still in the socket count as they came, Telnet's commands among them.
    int waiting = 0, unsent = 0;
    if (ioctl(c.fd, FIONREAD, &waiting) != 0) waiting = 0;
    if (ioctl(c.fd, TIOCOUTQ, &unsent) != 0) unsent = 0;
    result.cbInQue = static_cast<DWORD>(waiting) + static_cast<DWORD>(c.data.size() - c.dataStart);
    result.cbOutQue = static_cast<DWORD>(unsent) + static_cast<DWORD>(c.owed.size());
  }
  if (errors) *errors = 0;
  if (stat) *stat = result;
  return TRUE;
}

BOOL NetPurgeComm(HandleObject& port, DWORD flags) {
  constexpr DWORD kKnown = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
  if (flags == 0 || (flags & ~kKnown) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NetConnection& c = *Connection(port);
  if (c.lost) {
    SetLastError(c.lostError);
    return FALSE;
  }
  const bool output = flags & PURGE_TXCLEAR, input = flags & PURGE_RXCLEAR;
  if (input) {
    // What the socket holds is taken in first, so no data received before the purge survives it;
    // but no more than kPurgeBudget of it: a server that never stops sending would hold the
    // purge for ever. What is left counts as sent after the purge.
    std::size_t purged = 0;
    for (;;) {
      purged += c.data.size() - c.dataStart;
      c.data.clear();
      c.dataStart = 0;
      if (purged >= kPurgeBudget) break;
      const Refill refill = Pump(c);
      if (refill == Refill::Failed) return FALSE;
      if (refill == Refill::Nothing) break;
    }
    c.data.clear();
    c.dataStart = 0;
  }
  // The server's buffers are its own to purge; bytes already in the network cannot be called
  // back.
  if (c.telnet && c.negotiation.ComPortAgreed() && (input || output)) {
    const std::uint8_t which = static_cast<std::uint8_t>((input ? rfc::kPurgeReceived : 0) |
                                                         (output ? rfc::kPurgeToSend : 0));
    if (!Owe(c, rfc::Command(rfc::kPurgeData, which)) || !SendOwed(c)) return FALSE;
  }
  return TRUE;
}

BOOL NetGetCommWait(HandleObject& port, CommWait* wait) {
  const NetConnection& c = *Connection(port);
  wait->fd = c.fd;
  wait->ready = c.lost || c.data.size() > c.dataStart;
  return TRUE;
}

BOOL NetSetLine(HandleObject& port, NetLine line, bool on) {
  NetConnection* c = TelnetConnection(port);
  if (!c) return FALSE;
  std::uint8_t value = 0;
  switch (line) {
    case NetLine::Break: value = on ? rfc::kBreakOn : rfc::kBreakOff; break;
    case NetLine::Dtr: value = on ? rfc::kDtrOn : rfc::kDtrOff; break;
    case NetLine::Rts: value = on ? rfc::kRtsOn : rfc::kRtsOff; break;
  }
  return Owe(*c, rfc::Command(rfc::kSetControl, value)) && SendOwed(*c) ? TRUE : FALSE;
}

BOOL NetGetModemStatus(HandleObject& port, DWORD* status) {
  NetConnection* c = TelnetConnection(port);
  if (!c) return FALSE;
  if (Pump(*c) == Refill::Failed) return FALSE;  // a notice may be waiting in the socket
  if (!c->modemState) {
    // The server tells its lines when they change, and some only then: not known yet.
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  // The state bits of NOTIFY-MODEMSTATE are those of GetCommModemStatus.
  *status = *c->modemState & (rfc::kModemCd | rfc::kModemRi | rfc::kModemDsr | rfc::kModemCts);
  return TRUE;
}

}  // namespace win32posix
