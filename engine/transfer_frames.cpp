/*
 * Builds and reads the byte layouts of XMODEM and YMODEM blocks. Block wraps data in its header
 * and a CRC or checksum; BatchHeaderData fills the data of a YMODEM header block, and
 * ParseBatchHeader takes such data apart again. Nothing here keeps state between calls.
 */
#include "engine/transfer_frames.h"

#include <array>
#include <charconv>

namespace transfer {

namespace {

// Each entry is the CRC of one byte on its own. For 1, 0x0100 reaches 0x8000 after seven shifts,
// and the eighth pushes the bit out and leaves 0x1021.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

// The result can be passed back as crc to go on over further bytes.
std::uint16_t Crc16(std::string_view bytes, std::uint16_t crc) {
  for (const char c : bytes) {
    crc = static_cast<std::uint16_t>((crc << 8) ^
                                     kCrcTable[((crc >> 8) ^ static_cast<std::uint8_t>(c)) & 0xFF]);
  }
  return crc;
}

std::uint8_t Checksum(std::string_view bytes) {
  std::uint8_t sum = 0;
  for (const char c : bytes) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  return sum;
}

// The data must already have its full block length, as nothing is padded here. The number is
// followed by its complement, 0x01 by 0xFE, and the CRC goes high byte first.
std::string Block(std::uint8_t number, std::string_view data, bool crc) {
  std::string block;
  block.reserve(data.size() + 5);
  block += data.size() == kLongBlock ? kStx : kSoh;
  block += static_cast<char>(number);
  block += static_cast<char>(~number);
  block += data;
  if (crc) {
    const std::uint16_t value = Crc16(data);
    block += static_cast<char>(value >> 8);
    block += static_cast<char>(value & 0xFF);
  } else {
    block += static_cast<char>(Checksum(data));
  }
  return block;
}

// An empty name gives a block of zeros, which ends a YMODEM batch. "a.txt" with size 300 and mtime
// 8 gives the name, a NUL and "300 10", the time being octal.
std::string BatchHeaderData(const std::string& name, std::uint64_t size, std::int64_t mtime) {
  std::string data;
  if (!name.empty()) {
    char octal[32];
    const auto end = std::to_chars(octal, octal + sizeof octal, mtime < 0 ? 0 : mtime, 8).ptr;
    data = name;
    data += '\0';
    data += std::to_string(size) + " " + std::string(octal, end);
  }
  // Exactly kShortBlock bytes already take the long block, so that a NUL still follows the text.
  data.resize(data.size() < kShortBlock ? kShortBlock : kLongBlock, '\0');
  return data;
}

BatchHeader ParseBatchHeader(std::string_view data) {
  BatchHeader header;
  const std::size_t nameEnd = data.find('\0');
  header.name = std::string(data.substr(0, nameEnd));
  if (nameEnd == std::string_view::npos || header.name.empty()) return header;
  std::string_view rest = data.substr(nameEnd + 1);
  rest = rest.substr(0, rest.find('\0'));
  const char* p = rest.data();
  const char* end = p + rest.size();
  std::uint64_t size = 0;
  const auto sized = std::from_chars(p, end, size);
  // The time stands behind the size, so without a readable size it is not looked for.
  if (sized.ec == std::errc() && sized.ptr != p) {
    header.size = size;
    p = sized.ptr;
    while (p < end && *p == ' ') ++p;
    std::int64_t mtime = 0;
    if (std::from_chars(p, end, mtime, 8).ec == std::errc()) header.mtime = mtime;
  }
  return header;
}

}  // namespace transfer
