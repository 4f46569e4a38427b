/*
 * Computes checksums over runs of bytes and turns them into the bytes a line carries. The 16-bit
 * CRCs go through lookup tables, CRC-32 through zlib, and the rest are plain sums or XORs.
 * ChecksumBytes sits on top: it picks the function by name, chooses which part of the line is
 * covered, and sets the byte order or the hex text. Nothing is kept between calls but the tables.
 */
#include "engine/checksums.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace {

// Bit by bit, one table each: the tables are built once, at first use.
std::array<std::uint16_t, 256> ReflectedTable(std::uint16_t poly) {
  // Entry i is what eight shifts to the right make of i, with `poly` XORed in whenever a 1 drops
  // out. With 0xA001, entry 1 is 0xC0C1.
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ poly : crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

// The same with the high bit first: i starts in the upper byte and shifts left. With 0x1021, entry
// 1 goes from 0x0100 to 0x8000 in seven shifts, and the eighth gives 0x1021.
std::array<std::uint16_t, 256> ForwardTable(std::uint16_t poly) {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    auto crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ poly : crc << 1);
    }
    table[i] = crc;
  }
  return table;
}

std::uint16_t Forward(std::string_view bytes, std::uint16_t crc) {
  static const std::array<std::uint16_t, 256> table = ForwardTable(0x1021);
  for (char c : bytes) {
    // The cast keeps a byte from 0x80 up from being sign-extended where char is signed.
    crc = static_cast<std::uint16_t>((crc << 8) ^
                                     table[((crc >> 8) ^ static_cast<std::uint8_t>(c)) & 0xFF]);
  }
  return crc;
}

std::string HighFirst(std::uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// Kept by hand in step with the names ChecksumBytes compares.
constexpr std::string_view kNames = "modbus, ccitt, xmodem, crc32, lrc, xor, sum, nmea";

}  // namespace

std::uint16_t Crc16Modbus(std::string_view bytes) { return Crc16ModbusMore(0xFFFF, bytes); }

const std::array<std::uint16_t, 256>& Crc16ModbusTable() {
  // 0xA001 is 0x8005 reflected.
  static const std::array<std::uint16_t, 256> table = ReflectedTable(0xA001);
  return table;
}

// No final XOR is applied, so a result can be passed back in as `crc`: "12345" and then "6789"
// gives 0x4B37, as the whole does.
std::uint16_t Crc16ModbusMore(std::uint16_t crc, std::string_view bytes) {
  const std::array<std::uint16_t, 256>& table = Crc16ModbusTable();
  for (char c : bytes) {
    crc =
        static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ static_cast<std::uint8_t>(c)) & 0xFF]);
  }
  return crc;
}

std::uint16_t Crc16CcittFalse(std::string_view bytes) { return Forward(bytes, 0xFFFF); }

std::uint16_t Crc16Xmodem(std::string_view bytes) { return Forward(bytes, 0); }

std::uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes a length of at most 4 GiB less one at a time.
  while (!bytes.empty()) {
    const std::size_t take = std::min<std::size_t>(bytes.size(), 1u << 30);
    // Each call goes on from the last CRC, so the cuts do not change the result; no bytes at all
    // give 0.
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(take));
    bytes.remove_prefix(take);
  }
  return static_cast<std::uint32_t>(crc);
}

// The bytes and their LRC add up to 0 modulo 256: 01 03 sums to 04, which gives FC.
std::uint8_t Lrc(std::string_view bytes) { return static_cast<std::uint8_t>(-ByteSum(bytes)); }

std::uint8_t XorSum(std::string_view bytes) {
  std::uint8_t sum = 0;
  for (char c : bytes) sum ^= static_cast<std::uint8_t>(c);
  return sum;
}

std::uint8_t ByteSum(std::string_view bytes) {
  std::uint8_t sum = 0;
  for (char c : bytes) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  return sum;
}

std::string HexByte(std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 15]};
}

std::optional<std::string> ChecksumBytes(std::string_view name, std::string_view before) {
  if (name == "modbus") {
    const std::uint16_t crc = Crc16Modbus(before);
    // Low byte first: 0x4B37 goes out as 37 4B.
    return std::string{static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
  }
  if (name == "ccitt") return HighFirst(Crc16CcittFalse(before));
  if (name == "xmodem") return HighFirst(Crc16Xmodem(before));
  if (name == "crc32") {
    const std::uint32_t crc = Crc32(before);
    std::string bytes;
    // Low byte first as well: 0xCBF43926 becomes 26 39 F4 CB.
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((crc >> shift) & 0xFF);
    return bytes;
  }
  if (name == "lrc") {
    // A Modbus ASCII frame typed as text: the LRC of the byte values its hex pairs after ":"
    // stand for.
    const std::size_t colon = before.rfind(':');
    if (colon != std::string_view::npos) {
      const std::string_view pairs = before.substr(colon + 1);
      std::string values;
      for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const int high = HexDigitValue(pairs[i]), low = HexDigitValue(pairs[i + 1]);
        if (high < 0 || low < 0) break;
        values += static_cast<char>(high * 16 + low);
      }
      // True only when everything after the colon was read as pairs: ":0103" gives "FC". An odd
      // digit or a character that is not hex leaves the sizes unequal, and the LRC is taken over
      // the raw bytes, colon included.
      if (values.size() * 2 == pairs.size()) return HexByte(Lrc(values));
    }
    return HexByte(Lrc(before));
  }
  if (name == "xor") return std::string(1, static_cast<char>(XorSum(before)));
  if (name == "sum") return std::string(1, static_cast<char>(ByteSum(before)));
  if (name == "nmea") {
    // A sentence starts at "$", an encapsulated one at "!"; without either, the whole line.
    const std::size_t start = before.find_last_of("$!");
    // The start character itself is not covered: "$A" gives "*41".
    const std::string_view body =
        start == std::string_view::npos ? before : before.substr(start + 1);
    return "*" + HexByte(XorSum(body));
  }
  return std::nullopt;
}

std::string_view ChecksumNames() { return kNames; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
