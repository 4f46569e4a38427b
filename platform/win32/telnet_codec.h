#pragma once
// Telnet as a serial port's wire: the byte stream split into data and commands, the client's side
// of option negotiation, and the COM-PORT option's sub-negotiations (RFC 854, 855, 856, 858,
// 1143, 2217). Pure translation: no socket is touched, so it is tested and fuzzed on bytes alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win32posix::telnet {

// Command bytes.
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;

// Options.
constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kSuppressGoAhead = 3;
constexpr std::uint8_t kComPort = 44;

// A sub-negotiation longer than this is cut (and told: Decoder::Overlong): the COM-PORT option's
// longest is a few bytes, and a peer must not make the client hold an endless one.
constexpr std::size_t kLongestSubNegotiation = 256;

// What the peer said besides data.
struct Event {
  enum class Kind { Will, Wont, Do, Dont, Sub };
  Kind kind = Kind::Sub;
  std::uint8_t option = 0;
  std::string payload;  // a sub-negotiation's bytes after the option, doubled 0xFF undone
};

// Splits what the peer sends into data and events. What a read cut in the middle of a command or
// a sub-negotiation waits for the rest, so a stream split anywhere decodes as it does whole.
// Commands without an option (NOP, GA, AYT ...) are dropped; so is a sub-negotiation that an IAC
// with any byte but IAC or SE cuts short (that byte is then taken as a command).
class Decoder {
 public:
  // Decodes `size` bytes: data bytes are appended to `data`, events to `events`, each in the
  // order they came.
  void Feed(const std::uint8_t* bytes, std::size_t size, std::string& data,
            std::vector<Event>& events);
  // Whether a sub-negotiation ran past kLongestSubNegotiation and was cut (from then on).
  bool Overlong() const { return overlong_; }

 private:
  enum class State { Data, Command, Option, Sub, SubIac };
  void Command(std::uint8_t byte);
  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::string sub_;  // the option byte, then the payload
  bool overlong_ = false;
};

// The client's side of option negotiation. It wants BINARY and SUPPRESS-GO-AHEAD both ways and,
// when asked to, to speak the COM-PORT option; it refuses everything else. An answer goes out
// only when an option's state changes, so two sides never loop.
class Negotiation {
 public:
  explicit Negotiation(bool comPort);
  // The requests the client opens with.
  std::string Start();
  // The answer to the peer's WILL, WONT, DO or DONT (empty when none is due, and for a
  // sub-negotiation).
  std::string Answer(const Event& event);
  // Whether the peer agreed to the client's speaking the COM-PORT option (DO), and whether it
  // refused it (DONT).
  bool ComPortAgreed() const { return local_[kComPort] == State::Yes; }
  bool ComPortRefused() const { return comPortRefused_; }

 private:
  enum class State : std::uint8_t { No, Yes, WantYes };
  bool WantLocal(std::uint8_t option) const;
  bool WantRemote(std::uint8_t option) const;
  bool comPort_;
  bool comPortRefused_ = false;
  State local_[256] = {};   // what the client does
  State remote_[256] = {};  // what the peer does
};

// `data` with every 0xFF doubled, as Telnet sends a data byte of that value.
std::string EscapeData(std::string_view data);
// IAC <verb> <option>.
std::string OptionCommand(std::uint8_t verb, std::uint8_t option);
// IAC SB <option> <payload with 0xFF doubled> IAC SE.
std::string SubNegotiation(std::uint8_t option, std::string_view payload);

// The COM-PORT option (RFC 2217): the client's command codes; a server answers a command with
// its code plus kServerOffset and the value it took.
namespace rfc2217 {
constexpr std::uint8_t kSignature = 0;
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kNotifyLineState = 6;
constexpr std::uint8_t kNotifyModemState = 7;
constexpr std::uint8_t kFlowControlSuspend = 8;
constexpr std::uint8_t kFlowControlResume = 9;
constexpr std::uint8_t kSetModemStateMask = 11;
constexpr std::uint8_t kPurgeData = 12;
constexpr std::uint8_t kServerOffset = 100;

// Values of SET-PARITY and SET-STOPSIZE.
constexpr std::uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4,
                       kParitySpace = 5;
constexpr std::uint8_t kStopOne = 1, kStopTwo = 2, kStopOneAndHalf = 3;
// Values of SET-CONTROL.
constexpr std::uint8_t kFlowNone = 1, kFlowXonXoff = 2, kFlowHardware = 3;
constexpr std::uint8_t kBreakOn = 5, kBreakOff = 6;
constexpr std::uint8_t kDtrOn = 8, kDtrOff = 9;
constexpr std::uint8_t kRtsOn = 11, kRtsOff = 12;
// Bits of NOTIFY-MODEMSTATE and SET-MODEMSTATE-MASK.
constexpr std::uint8_t kModemCd = 0x80, kModemRi = 0x40, kModemDsr = 0x20, kModemCts = 0x10;
// Values of PURGE-DATA.
constexpr std::uint8_t kPurgeReceived = 1, kPurgeToSend = 2;

// The sub-negotiation of command `code` with a one-byte value, and SET-BAUDRATE's four bytes
// (network order; 0 asks for the rate in use).
std::string Command(std::uint8_t code, std::uint8_t value);
std::string SetBaudRate(std::uint32_t baud);

// A server's answer: its command code (without the offset) and value.
struct Answer {
  std::uint8_t code = 0;
  std::string value;
};
// The answer an event carries; false for an event that is no COM-PORT answer from a server (a
// client's command code, an empty payload, another option or kind).
bool ReadAnswer(const Event& event, Answer& answer);
// The rate an answer to SET-BAUDRATE gives; false when its value is not four bytes.
bool ReadBaudRate(const Answer& answer, std::uint32_t& baud);
}  // namespace rfc2217

}  // namespace win32posix::telnet
