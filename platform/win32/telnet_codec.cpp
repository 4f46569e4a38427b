/*
 * Splits a received Telnet stream into plain data and events, works out the reply to each option
 * request, and builds the bytes to send. Received bytes go through Decoder::Feed; its Will, Wont,
 * Do and Dont events suit Negotiation::Answer, its Sub events rfc2217::ReadAnswer and then
 * ReadBaudRate. Decoder and Negotiation each carry their own state between calls and share none.
 * Negotiation::Start belongs before the first Answer: it marks the options as requested, and
 * without those marks the peer's agreement would be answered as a new request.
 */
#include "platform/win32/telnet_codec.h"

namespace win32posix::telnet {

void Decoder::Feed(const std::uint8_t* bytes, std::size_t size, std::string& data,
                   std::vector<Event>& events) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = bytes[i];
    switch (state_) {
      case State::Data:
        if (byte == kIac) {
          state_ = State::Command;
        } else {
          data += static_cast<char>(byte);
        }
        break;
      case State::Command:
        if (byte == kIac) {  // a doubled 0xFF is one data byte
          data += static_cast<char>(byte);
          state_ = State::Data;
        } else {
          Command(byte);
        }
        break;
      case State::Option: {
        Event event;
        // Command enters this state only for the four verbs, so what is left after three tests is
        // DONT.
        event.kind = verb_ == kWill   ? Event::Kind::Will
                     : verb_ == kWont ? Event::Kind::Wont
                     : verb_ == kDo   ? Event::Kind::Do
                                      : Event::Kind::Dont;
        event.option = byte;
        events.push_back(std::move(event));
        state_ = State::Data;
        break;
      }
      case State::Sub:
        if (byte == kIac) {
          state_ = State::SubIac;
        } else if (sub_.size() < kLongestSubNegotiation) {
          sub_ += static_cast<char>(byte);
        } else {
          // The excess byte is dropped but the state stays, so decoding keeps in step until IAC
          // SE; the event then carries the first 256 bytes, option included.
          overlong_ = true;
        }
        break;
      case State::SubIac:
        if (byte == kIac) {
          if (sub_.size() < kLongestSubNegotiation) {
            sub_ += static_cast<char>(byte);
          } else {
            overlong_ = true;
          }
          state_ = State::Sub;
        } else if (byte == kSe) {
          // IAC SB IAC SE holds not even an option byte, so it yields no event.
          if (!sub_.empty()) {
            Event event;
            event.kind = Event::Kind::Sub;
            event.option = static_cast<std::uint8_t>(sub_[0]);
            event.payload = sub_.substr(1);
            events.push_back(std::move(event));
          }
          sub_.clear();
          state_ = State::Data;
        } else {
          sub_.clear();
          // Command sets state_ on each of its paths, so an IAC SB found here opens a new
          // sub-negotiation at once.
          Command(byte);
        }
        break;
    }
  }
}

void Decoder::Command(std::uint8_t byte) {
  // The verbs are consecutive, 251 (WILL) to 254 (DONT), so a range test covers them.
  if (byte >= kWill && byte <= kDont) {
    verb_ = byte;
    state_ = State::Option;
  } else if (byte == kSb) {
    sub_.clear();
    state_ = State::Sub;
  } else {
    state_ = State::Data;
  }
}

Negotiation::Negotiation(bool comPort) : comPort_(comPort) {}

bool Negotiation::WantLocal(std::uint8_t option) const {
  return option == kBinary || option == kSuppressGoAhead || (comPort_ && option == kComPort);
}

bool Negotiation::WantRemote(std::uint8_t option) const {
  return option == kBinary || option == kSuppressGoAhead;
}

std::string Negotiation::Start() {
  std::string out;
  for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
    // WantYes records that a request is out, which lets Answer take the peer's agreement in
    // silence.
    local_[option] = State::WantYes;
    remote_[option] = State::WantYes;
    out += OptionCommand(kWill, option) + OptionCommand(kDo, option);
  }
  if (comPort_) {
    local_[kComPort] = State::WantYes;
    out += OptionCommand(kWill, kComPort);
  }
  return out;
}

std::string Negotiation::Answer(const Event& event) {
  const std::uint8_t option = event.option;
  switch (event.kind) {
    case Event::Kind::Will: {
      State& state = remote_[option];
      if (!WantRemote(option)) return state == State::No ? OptionCommand(kDont, option) : "";
      // Read before state, a reference into the table, is overwritten. After Start, WILL BINARY
      // finds WantYes and gets no reply; unasked, it finds No and gets DO.
      const bool asked = state == State::WantYes;
      if (state == State::Yes) return "";
      state = State::Yes;
      return asked ? "" : OptionCommand(kDo, option);
    }
    case Event::Kind::Wont: {
      State& state = remote_[option];
      // Only an option that was on is acknowledged. WONT in reply to a pending DO just ends the
      // request.
      const bool wasOn = state == State::Yes;
      state = State::No;
      return wasOn ? OptionCommand(kDont, option) : "";
    }
    case Event::Kind::Do: {
      State& state = local_[option];
      if (!WantLocal(option)) return state == State::No ? OptionCommand(kWont, option) : "";
      const bool asked = state == State::WantYes;
      if (state == State::Yes) return "";
      state = State::Yes;
      return asked ? "" : OptionCommand(kWill, option);
    }
    case Event::Kind::Dont: {
      State& state = local_[option];
      const bool wasOn = state == State::Yes;
      // Stays set from the first DONT on, also when that DONT takes back an earlier agreement.
      if (option == kComPort && comPort_) comPortRefused_ = true;
      state = State::No;
      return wasOn ? OptionCommand(kWont, option) : "";
    }
    case Event::Kind::Sub: return "";
  }
  return "";
}

std::string EscapeData(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (const char c : data) {
    out += c;
    // Where char is signed, 0xFF reads as -1 and would not equal kIac without the cast.
    if (static_cast<std::uint8_t>(c) == kIac) out += c;
  }
  return out;
}

std::string OptionCommand(std::uint8_t verb, std::uint8_t option) {
  // The braces make a string of exactly three bytes, so option 0 (BINARY) is kept as a zero byte.
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string SubNegotiation(std::uint8_t option, std::string_view payload) {
  std::string out{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(option)};
  // Only the payload is escaped; the framing IACs must stay single to be read as commands.
  out += EscapeData(payload);
  out += static_cast<char>(kIac);
  out += static_cast<char>(kSe);
  return out;
}

namespace rfc2217 {

std::string Command(std::uint8_t code, std::uint8_t value) {
  const char payload[] = {static_cast<char>(code), static_cast<char>(value)};
  return SubNegotiation(kComPort, std::string_view(payload, 2));
}

std::string SetBaudRate(std::uint32_t baud) {
  // Most significant byte first: 9600 is 0x2580, so the payload is 1, 0, 0, 0x25, 0x80. The length
  // is passed explicitly because of such zero bytes.
  const char payload[] = {static_cast<char>(kSetBaudRate), static_cast<char>(baud >> 24),
                          static_cast<char>(baud >> 16), static_cast<char>(baud >> 8),
                          static_cast<char>(baud)};
  return SubNegotiation(kComPort, std::string_view(payload, 5));
}

bool ReadAnswer(const Event& event, Answer& answer) {
  if (event.kind != Event::Kind::Sub || event.option != kComPort || event.payload.empty()) {
    return false;
  }
  const auto code = static_cast<std::uint8_t>(event.payload[0]);
  // Keeps the subtraction below from wrapping; 101 becomes 1, SET-BAUDRATE.
  if (code < kServerOffset) return false;
  answer.code = static_cast<std::uint8_t>(code - kServerOffset);
  answer.value = event.payload.substr(1);
  return true;
}

bool ReadBaudRate(const Answer& answer, std::uint32_t& baud) {
  if (answer.value.size() != 4) return false;
  baud = 0;
  // The cast stops a byte such as 0x80 from being sign-extended over the bits already gathered.
  for (const char c : answer.value) baud = (baud << 8) | static_cast<std::uint8_t>(c);
  return true;
}

}  // namespace rfc2217
}  // namespace win32posix::telnet
