#include "engine/decode_modbus.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "engine/checksums.h"

namespace {

// An RTU frame holds at most 256 bytes, an ASCII one at most 513 characters.
constexpr std::size_t kLongestRtu = 256;
constexpr std::size_t kLongestAscii = 513;
constexpr std::size_t kShortestRtu = 4;

constexpr std::array<std::pair<int, std::string_view>, 19> kFunctions{{
    {1, "Read Coils"},
    {2, "Read Discrete Inputs"},
    {3, "Read Holding Registers"},
    {4, "Read Input Registers"},
    {5, "Write Single Coil"},
    {6, "Write Single Register"},
    {7, "Read Exception Status"},
    {8, "Diagnostics"},
    {11, "Get Comm Event Counter"},
    {12, "Get Comm Event Log"},
    {15, "Write Multiple Coils"},
    {16, "Write Multiple Registers"},
    {17, "Report Server ID"},
    {20, "Read File Record"},
    {21, "Write File Record"},
    {22, "Mask Write Register"},
    {23, "Read/Write Multiple Registers"},
    {24, "Read FIFO Queue"},
    {43, "Encapsulated Interface Transport"},
}};

constexpr std::array<std::pair<int, std::string_view>, 9> kExceptions{{
    {1, "Illegal Function"},
    {2, "Illegal Data Address"},
    {3, "Illegal Data Value"},
    {4, "Server Device Failure"},
    {5, "Acknowledge"},
    {6, "Server Device Busy"},
    {8, "Memory Parity Error"},
    {10, "Gateway Path Unavailable"},
    {11, "Gateway Target Device Failed to Respond"},
}};

enum class Role { Request, Reply };

// A byte of the frame; 0 past its end, so a frame cut short still reads.
std::uint8_t At(std::string_view b, std::size_t i) {
  return i < b.size() ? static_cast<std::uint8_t>(b[i]) : 0;
}
unsigned Word(std::string_view b, std::size_t i) { return At(b, i) * 256u + At(b, i + 1); }

// The length of a whole frame (with its two check bytes) that starts `b` in `role`: 0 while
// the bytes needed to tell are still to come, nullopt when the function has no such frame or
// no fixed rule (Encapsulated Interface Transport, a code the protocol does not name).
std::optional<std::size_t> FrameLength(std::string_view b, Role role) {
  if (b.size() < 2) return 0;
  const std::uint8_t function = At(b, 1);
  const bool request = role == Role::Request;
  auto counted = [&](std::size_t countAt, std::size_t around) -> std::size_t {
    return b.size() > countAt ? around + At(b, countAt) : 0;
  };
  if (function & 0x80) return request ? std::nullopt : std::optional<std::size_t>(5);
  switch (function) {
    case 1:
    case 2:
    case 3:
    case 4: return request ? 8 : counted(2, 5);
    case 5:
    case 6:
    case 8: return 8;
    case 7: return request ? 4 : 5;
    case 11: return request ? 4 : 8;
    case 12:
    case 17: return request ? 4 : counted(2, 5);
    case 15:
    case 16: return request ? counted(6, 9) : 8;
    case 20:
    case 21: return counted(2, 5);
    case 22: return 10;
    case 23: return request ? counted(10, 13) : counted(2, 5);
    case 24:
      if (request) return 6;
      return b.size() > 3 ? 6 + Word(b, 2) : 0;
    default: return std::nullopt;
  }
}

// Whether a frame with `function`, which has no length rule, may still be one: the codes the
// protocol keeps for its users' own functions (65-72, 100-110) and for older products (9, 10, 13,
// 14, 41, 42, 90, 91, 125-127), and Encapsulated Interface Transport. No frame carries any other
// code, and at each place of a run of junk that holds one, a look for a CRC that holds took up
// to 254 steps.
bool MayHaveAnyLength(std::uint8_t function) {
  switch (function) {
    case 9:
    case 10:
    case 13:
    case 14:
    case 41:
    case 42:
    case 43:
    case 90:
    case 91:
    case 125:
    case 126:
    case 127: return true;
    default: return (function >= 65 && function <= 72) || (function >= 100 && function <= 110);
  }
}

// Appends words, numbers and hex to a line. They gather in a buffer of its own and reach the
// line a buffer at a time: a fast line shows a million frames in a few seconds, each of a
// dozen pieces, and one append per piece cost more than the decoding. Words known when built
// are copied by their length known then, and numbers and hex are written by table, not by the
// general conversions.
class LineOut {
 public:
  explicit LineOut(std::string& text) : text_(text) {}
  LineOut(const LineOut&) = delete;
  LineOut& operator=(const LineOut&) = delete;
  ~LineOut() { Flush(); }
  template <std::size_t N>
  LineOut& operator<<(const char (&words)[N]) {
    static_assert(N - 1 <= kRoom);
    Room(N - 1);
    std::memcpy(buffer_ + used_, words, N - 1);
    used_ += N - 1;
    return *this;
  }
  LineOut& operator<<(std::string_view words) {
    if (words.size() > kRoom - used_) {
      Flush();
      if (words.size() > kRoom) {
        text_.append(words);
        return *this;
      }
    }
    std::memcpy(buffer_ + used_, words.data(), words.size());
    used_ += words.size();
    return *this;
  }
  LineOut& operator<<(unsigned number) {
    if (number < 1000) {  // a byte's value, a register's most often: one store
      Room(4);
      const std::array<char, 4>& digits = SmallNumbers()[number];
      std::memcpy(buffer_ + used_, digits.data(), 4);
      used_ += static_cast<std::size_t>(digits[3]);
      return *this;
    }
    Room(10);
    if (number >= 10000) {
      used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + kRoom, number).ptr -
                                       buffer_);
      return *this;
    }
    // Two digits a step, from the end.
    const std::size_t digits = number < 10 ? 1 : number < 100 ? 2 : number < 1000 ? 3 : 4;
    char* end = buffer_ + used_ + digits;
    used_ += digits;
    while (number >= 10) {
      end -= 2;
      std::memcpy(end, kDigitPairs + 2 * (number % 100), 2);
      number /= 100;
    }
    if (end > buffer_ + used_ - digits) *--end = static_cast<char>('0' + number);
    return *this;
  }
  // "0x0BC4"
  LineOut& Hex16(unsigned value) {
    Room(6);
    buffer_[used_++] = '0';
    buffer_[used_++] = 'x';
    Pair(static_cast<std::uint8_t>(value >> 8));
    Pair(static_cast<std::uint8_t>(value & 0xFF));
    return *this;
  }
  // As AppendSpacedHex: "01 03 C4". Each byte writes its pair and a blank in one store; the
  // blank after the last is written over next.
  LineOut& SpacedHex(std::string_view bytes) {
    for (std::size_t from = 0; from < bytes.size();) {
      if (from > 0) *this << " ";
      const std::size_t take = std::min(bytes.size() - from, kRoom / 3);
      Room(3 * take);
      char* out = buffer_ + used_;
      for (std::size_t i = from; i < from + take; ++i) {
        std::memcpy(out, HexTriples()[static_cast<std::uint8_t>(bytes[i])].data(), 4);
        out += 3;
      }
      used_ += 3 * take - 1;
      from += take;
    }
    return *this;
  }
  LineOut& Registers(std::string_view b, std::size_t from, std::size_t count) {
    for (std::size_t i = 0; i < count && from + 2 * i + 1 < b.size(); ++i) {
      *this << " " << Word(b, from + 2 * i);
    }
    return *this;
  }
  LineOut& Coils(std::string_view b, std::size_t from, std::size_t bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && i / 8 < bytes && from + i / 8 < b.size(); ++i) {
      *this << ((At(b, from + i / 8) >> (i % 8)) & 1 ? " 1" : " 0");
    }
    return *this;
  }
  LineOut& StartQuantity(std::string_view b, std::size_t at) {
    return *this << " start " << Word(b, at) << " quantity " << Word(b, at + 2);
  }

 private:
  static constexpr std::size_t kRoom = 256;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  static constexpr char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // The digits of each number below 1000, and in the last of the four bytes how many there are.
  static const std::array<std::array<char, 4>, 1000>& SmallNumbers() {
    static constexpr std::array<std::array<char, 4>, 1000> kNumbers = [] {
      std::array<std::array<char, 4>, 1000> numbers{};
      for (std::size_t n = 0; n < 1000; ++n) {
        const std::size_t digits = n < 10 ? 1 : n < 100 ? 2 : 3;
        std::size_t rest = n;
        for (std::size_t i = digits; i-- > 0; rest /= 10)
          numbers[n][i] = static_cast<char>('0' + rest % 10);
        numbers[n][3] = static_cast<char>(digits);
      }
      return numbers;
    }();
    return kNumbers;
  }
  // Each byte's two hex digits and a blank, four bytes a piece so that one store writes them.
  static const std::array<std::array<char, 4>, 256>& HexTriples() {
    static constexpr std::array<std::array<char, 4>, 256> kTriples = [] {
      std::array<std::array<char, 4>, 256> triples{};
      for (std::size_t byte = 0; byte < 256; ++byte) {
        triples[byte] = {kDigits[byte >> 4], kDigits[byte & 15], ' ', ' '};
      }
      return triples;
    }();
    return kTriples;
  }
  void Flush() {
    text_.append(buffer_, used_);
    used_ = 0;
  }
  void Room(std::size_t size) {
    if (size > kRoom - used_) Flush();
  }
  void Pair(std::uint8_t byte) {
    buffer_[used_++] = kDigits[byte >> 4];
    buffer_[used_++] = kDigits[byte & 15];
  }

  std::string& text_;
  // One byte more than the room: SpacedHex's last store runs a byte past what it keeps.
  char buffer_[kRoom + 1];
  std::size_t used_ = 0;
};

// Appends the fields of a frame without its check bytes, read in `role`, to `out`. `quantity`
// is the quantity of the request a reply answers; 0 when not known.
void Fields(LineOut& out, std::string_view b, Role role, unsigned quantity) {
  const std::uint8_t function = At(b, 1);
  const unsigned plain = function & 0x7Fu;
  const std::string_view name = ModbusFunctionName(static_cast<int>(plain));
  out << "unit " << At(b, 0) << " ";
  if (name.empty()) {
    out << "function " << plain;
  } else {
    out << name;
  }
  if (function & 0x80) {
    const std::uint8_t code = At(b, 2);
    const std::string_view why = ModbusExceptionName(code);
    out << " exception " << code;
    if (!why.empty()) out << " " << why;
    return;
  }
  const bool request = role == Role::Request;
  if (!request) out << " reply";
  switch (function) {
    case 1:
    case 2:
      if (request) {
        out.StartQuantity(b, 2);
        return;
      }
      out << " byte count " << At(b, 2) << " coils";
      out.Coils(b, 3, At(b, 2), quantity > 0 ? quantity : 8u * At(b, 2));
      return;
    case 3:
    case 4:
      if (request) {
        out.StartQuantity(b, 2);
        return;
      }
      out << " byte count " << At(b, 2) << " registers";
      out.Registers(b, 3, At(b, 2) / 2u);
      return;
    case 5:
      out << " address " << Word(b, 2) << " value ";
      if (Word(b, 4) == 0xFF00 || Word(b, 4) == 0) {
        out << (Word(b, 4) == 0 ? "off" : "on");
      } else {
        out.Hex16(Word(b, 4));
      }
      return;
    case 6: out << " address " << Word(b, 2) << " value " << Word(b, 4); return;
    case 7:
      if (!request) out << " status 0x" << HexByte(At(b, 2));
      return;
    case 8:
      out << " sub-function " << Word(b, 2) << " data ";
      out.Hex16(Word(b, 4));
      return;
    case 11:
      if (request) return;
      out << " status ";
      out.Hex16(Word(b, 2)) << " event count " << Word(b, 4);
      return;
    case 15:
      out.StartQuantity(b, 2);
      if (request) {
        out << " byte count " << At(b, 6) << " coils";
        out.Coils(b, 7, At(b, 6), Word(b, 4));
      }
      return;
    case 16:
      out.StartQuantity(b, 2);
      if (request) {
        out << " byte count " << At(b, 6) << " registers";
        out.Registers(b, 7, At(b, 6) / 2u);
      }
      return;
    case 22:
      out << " address " << Word(b, 2) << " and mask ";
      out.Hex16(Word(b, 4)) << " or mask ";
      out.Hex16(Word(b, 6));
      return;
    case 23:
      if (!request) {
        out << " byte count " << At(b, 2) << " registers";
        out.Registers(b, 3, At(b, 2) / 2u);
        return;
      }
      out << " read start " << Word(b, 2) << " quantity " << Word(b, 4) << " write start "
          << Word(b, 6) << " quantity " << Word(b, 8) << " byte count " << At(b, 10)
          << " registers";
      out.Registers(b, 11, At(b, 10) / 2u);
      return;
    case 24:
      if (request) {
        out << " FIFO address " << Word(b, 2);
        return;
      }
      out << " FIFO count " << Word(b, 4) << " registers";
      out.Registers(b, 6, Word(b, 4));
      return;
    default:
      if (b.size() > 2) {
        out << " data ";
        out.SpacedHex(b.substr(2));
      }
      return;
  }
}

// What the decoders remember between frames: the request seen last, whose reply comes next.
struct LastRequest {
  int unit = -1;
  int function = -1;
  unsigned quantity = 0;  // 0: not known

  bool Answers(std::string_view b) const {
    return b.size() >= 2 && At(b, 0) == unit && (At(b, 1) & 0x7F) == function;
  }
};

std::array<Role, 2> RoleOrder(const LastRequest& last, std::string_view b) {
  if (last.Answers(b)) return {Role::Reply, Role::Request};
  return {Role::Request, Role::Reply};
}

// Keeps what a reply to a frame read in `role` needs, and returns how its fields read: its role
// in the lowest bit, above it the quantity of the request it answers (0 when not known).
std::uint32_t Remember(std::string_view b, Role role, LastRequest& last) {
  const unsigned quantity = last.Answers(b) ? last.quantity : 0;
  if (role == Role::Request) {
    last.unit = At(b, 0);
    last.function = At(b, 1) & 0x7F;
    last.quantity = Word(b, 4);
  } else {
    last = {};
  }
  return (role == Role::Reply ? 1u : 0u) | quantity << 1;
}

// Appends the fields of a frame read in `role` to `out`, and keeps what a reply to it needs.
void Read(LineOut& out, std::string_view b, Role role, LastRequest& last) {
  Fields(out, b, role, Remember(b, role, last) >> 1);
}

// A good RTU frame's line, from its bytes with their CRC and what Remember said of it.
void GoodRtuLine(std::string& text, std::string_view b, std::uint32_t reading) {
  LineOut line(text);
  line.SpacedHex(b) << "  CRC ok  ";
  Fields(line, b.substr(0, b.size() - 2), reading & 1 ? Role::Reply : Role::Request, reading >> 1);
}

// Two bytes a step by two tables, as every frame of a fast line passes: after a step over x (the
// CRC with the two bytes folded in, low one first), the CRC is table[x >> 8] ^ pairs[x & 0xFF],
// the table being linear in its index.
bool CrcHolds(std::string_view frame) {
  static const std::array<std::uint16_t, 256>& table = Crc16ModbusTable();
  static const std::array<std::uint16_t, 256> pairs = [] {
    std::array<std::uint16_t, 256> steps{};
    for (std::size_t i = 0; i < 256; ++i) {
      steps[i] = static_cast<std::uint16_t>((table[i] >> 8) ^ table[table[i] & 0xFF]);
    }
    return steps;
  }();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
  const std::size_t body = frame.size() - 2;
  std::uint32_t crc = 0xFFFF;
  std::size_t i = 0;
  for (; i + 1 < body; i += 2) {
    const std::uint32_t x = crc ^ bytes[i] ^ (std::uint32_t{bytes[i + 1]} << 8);
    crc = table[x >> 8] ^ pairs[x & 0xFF];
  }
  if (i < body) crc = (crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF];
  return bytes[body] == (crc & 0xFF) && bytes[body + 1] == (crc >> 8);
}

class RtuDecoder : public FrameDecoder {
  // A frame whose CRC holds, starting at `at`: its length and role; `more` tells that a longer
  // look may still find one when more bytes come.
  struct Found {
    std::size_t length = 0;
    Role role = Role::Request;
    bool more = false;
  };

  // A function without a length rule is looked for only when `anyLength`.
  Found FindAt(std::size_t at, bool anyLength = true) const {
    const std::string_view b = std::string_view(held_).substr(at);
    Found found;
    if (b.size() < 2) {
      found.more = true;
      return found;
    }
    bool ruled = false;
    for (Role role : RoleOrder(last_, b)) {
      const std::optional<std::size_t> length = FrameLength(b, role);
      if (!length) continue;
      ruled = true;
      if (*length == 0 || *length > b.size()) {
        found.more = found.more || *length <= kLongestRtu;
        continue;
      }
      if (*length >= kShortestRtu && *length <= kLongestRtu && CrcHolds(b.substr(0, *length))) {
        found.length = *length;
        found.role = role;
        return found;
      }
    }
    if (ruled || !anyLength || !MayHaveAnyLength(At(b, 1))) return found;
    // No rule for its length: the shortest run whose CRC holds, the CRC kept as it goes.
    const std::array<std::uint16_t, 256>& table = Crc16ModbusTable();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(b.data());
    auto step = [&](std::uint16_t crc, std::uint8_t byte) {
      return static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ byte) & 0xFF]);
    };
    std::uint16_t crc = step(step(0xFFFF, bytes[0]), bytes[1]);
    const std::size_t longest = std::min(b.size(), kLongestRtu);
    for (std::size_t length = kShortestRtu; length <= longest; ++length) {
      if (bytes[length - 2] == (crc & 0xFF) && bytes[length - 1] == (crc >> 8)) {
        found.length = length;
        found.role = last_.Answers(b) ? Role::Reply : Role::Request;
        return found;
      }
      crc = step(crc, bytes[length - 2]);
    }
    found.more = b.size() < kLongestRtu;
    return found;
  }

  void Good(std::size_t length, Role role, DecodedFrames& out) {
    const Taken frame = Take(start_, start_ + length, DecodedFrame::Kind::Frame, out);
    const std::uint32_t reading =
        Remember(frame.bytes.substr(0, frame.bytes.size() - 2), role, last_);
    if (!Defer(frame, &GoodRtuLine, reading, out)) GoodRtuLine(frame.text, frame.bytes, reading);
  }

  // Bytes up to `to` that make no frame whose CRC holds: a frame whose length rule ends at
  // `to`, after the fewest bytes of no frame, or else all of them as one.
  void Bad(std::size_t to, DecodedFrames& out) {
    for (std::size_t skip = 0; skip + kShortestRtu <= to - start_ && skip < kLongestRtu; ++skip) {
      const std::string_view b = std::string_view(held_).substr(start_ + skip, to - start_ - skip);
      const std::optional<std::size_t> request = FrameLength(b, Role::Request);
      const std::optional<std::size_t> reply = FrameLength(b, Role::Reply);
      if ((request && *request == b.size()) || (reply && *reply == b.size())) {
        if (skip > 0) NoFrame(start_ + skip, out);
        break;
      }
    }
    const std::size_t length = to - start_;
    if (length < kShortestRtu) {
      NoFrame(to, out);
      return;
    }
    const Taken frame = Take(start_, to, DecodedFrame::Kind::Frame, out);
    const std::string_view b = frame.bytes;
    const unsigned got = At(b, length - 2) + 256u * At(b, length - 1);
    const unsigned want = Crc16Modbus(b.substr(0, length - 2));
    frame.record.good = false;
    const std::string_view body = b.substr(0, length - 2);
    // Read in the role whose length rule gives its length, if any.
    Role role = RoleOrder(last_, b)[0];
    for (Role candidate : RoleOrder(last_, b)) {
      const std::optional<std::size_t> rule = FrameLength(b, candidate);
      if (rule && *rule == length) {
        role = candidate;
        break;
      }
    }
    LineOut line(frame.text);
    line.SpacedHex(b) << "  CRC bad (got ";
    line.Hex16(got) << ", want ";
    line.Hex16(want) << ")  ";
    Fields(line, body, role, 0);
  }

  // The held bytes up to `to` as no frame.
  void NoFrame(std::size_t to, DecodedFrames& out) {
    const Taken junk = Take(start_, to, DecodedFrame::Kind::NoFrame, out);
    AppendSpacedHex(junk.text, junk.bytes);
    junk.text += "  no frame";
  }

  // The next place after start_ where a frame whose CRC holds starts, within the held bytes.
  // Inside a run of junk only frames whose length their function tells are looked for: a look
  // at every length up to the longest frame's, at every place, held the window for tens of ms
  // a piece of random bytes. A frame without a length rule is found where a packet or the frame
  // before it ends.
  std::size_t NextFrame(std::size_t limit) const {
    for (std::size_t at = start_ + 1; at + kShortestRtu <= limit; ++at) {
      const Found found = FindAt(at, false);
      if (found.length > 0 && at + found.length <= limit) return at;
    }
    return std::string::npos;
  }

  void Cut(bool packetEnds, bool finish, DecodedFrames& out) override {
    while (start_ < held_.size()) {
      const Found found = FindAt(start_);
      if (found.length > 0) {
        Good(found.length, found.role, out);
        continue;
      }
      // Bytes carried over a silence that joined with the next packet into no frame: they were
      // a frame of their own, cut short.
      if (start_ < carried_ && (packetEnds || !found.more)) {
        Bad(carried_, out);
        continue;
      }
      if (!packetEnds && !finish) {
        // Inside a long packet: a run that cannot become a frame is let go of up to the next
        // frame, keeping the last bytes that may still start one.
        if (Held() <= 2 * kLongestRtu) return;
        const std::size_t next = NextFrame(held_.size());
        Bad(next != std::string::npos ? next : held_.size() - kLongestRtu, out);
        continue;
      }
      // The line fell silent: a frame's first part, as its length rule reads it, waits for the
      // rest across the silence (the packet cut may be shorter than the protocol's).
      if (found.more && !finish && Held() < kLongestRtu && start_ >= carried_ && Held() >= 1) {
        const std::string_view b = std::string_view(held_).substr(start_);
        const std::optional<std::size_t> request = FrameLength(b, Role::Request);
        const std::optional<std::size_t> reply = FrameLength(b, Role::Reply);
        auto waits = [&](std::optional<std::size_t> length) {
          return length && (*length == 0 || *length > b.size());
        };
        if (b.size() < 2 || waits(request) || waits(reply)) return;
      }
      const std::size_t next = NextFrame(held_.size());
      Bad(next != std::string::npos ? next : held_.size(), out);
    }
  }

  LastRequest last_;
};

class AsciiDecoder : public FrameDecoder {
  void Cut(bool packetEnds, bool finish, DecodedFrames& out) override {
    while (start_ < held_.size()) {
      if (held_[start_] != ':') {
        const std::size_t next = held_.find(':', start_);
        if (next == std::string::npos && !packetEnds && !finish) return;
        NoFrame(next == std::string::npos ? held_.size() : next, out);
        continue;
      }
      const std::size_t lf = held_.find('\n', start_);
      const std::size_t next = held_.find(':', start_ + 1);
      if (next != std::string::npos && (lf == std::string::npos || next < lf)) {
        NoFrame(next, out);
        continue;
      }
      if (lf == std::string::npos) {
        if (!finish && Held() <= kLongestAscii) return;
        NoFrame(held_.size(), out);
        continue;
      }
      Check(Take(start_, lf + 1, DecodedFrame::Kind::Frame, out));
    }
  }

  void NoFrame(std::size_t to, DecodedFrames& out) {
    const Taken junk = Take(start_, to, DecodedFrame::Kind::NoFrame, out);
    AppendSpacedHex(junk.text, junk.bytes);
    junk.text += "  no frame";
  }

  void Check(const Taken& frame) {
    std::string_view line = frame.bytes;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::string bytes;
    bool hex = line.size() % 2 == 1;
    for (std::size_t i = 1; hex && i + 1 < line.size(); i += 2) {
      const int high = HexDigitValue(line[i]), low = HexDigitValue(line[i + 1]);
      hex = high >= 0 && low >= 0;
      bytes += static_cast<char>(high * 16 + low);
    }
    const bool printable = std::all_of(line.begin(), line.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    const std::string shown = printable ? std::string(line) : SpacedHex(line);
    if (!hex || bytes.size() < 3) {
      frame.record.kind = DecodedFrame::Kind::NoFrame;
      frame.record.good = false;
      frame.text += shown + "  no frame";
      return;
    }
    const auto got = At(bytes, bytes.size() - 1);
    const std::string_view body = std::string_view(bytes).substr(0, bytes.size() - 1);
    const std::uint8_t want = Lrc(body);
    const bool good = got == want;
    frame.record.good = good;
    // The length rules count two check bytes, as RTU's.
    const std::string framed = std::string(body) + std::string(2, '\0');
    Role role = last_.Answers(body) ? Role::Reply : Role::Request;
    for (Role candidate : RoleOrder(last_, body)) {
      const std::optional<std::size_t> length = FrameLength(framed, candidate);
      if (length && *length == framed.size()) {
        role = candidate;
        break;
      }
    }
    frame.text += shown + "  " +
                  (good ? std::string("LRC ok")
                        : "LRC bad (got 0x" + HexByte(got) + ", want 0x" + HexByte(want) + ")") +
                  "  ";
    LineOut fields(frame.text);
    if (good) {
      Read(fields, body, role, last_);
    } else {
      Fields(fields, body, role, 0);
    }
  }

  LastRequest last_;
};

}  // namespace

std::unique_ptr<FrameDecoder> MakeModbusRtuDecoder() { return std::make_unique<RtuDecoder>(); }
std::unique_ptr<FrameDecoder> MakeModbusAsciiDecoder() { return std::make_unique<AsciiDecoder>(); }

std::string_view ModbusFunctionName(int function) {
  for (const auto& [code, name] : kFunctions) {
    if (code == function) return name;
  }
  return {};
}

std::string_view ModbusExceptionName(int code) {
  for (const auto& [number, name] : kExceptions) {
    if (number == code) return name;
  }
  return {};
}
