#pragma once
// The checksums serial protocols carry, by the names a typed line uses for them (\k{NAME}):
// each over a run of bytes, with the bytes it is sent as. Pure: no port, no window.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// CRC-16/MODBUS: poly 0x8005 reflected, init 0xFFFF. "123456789" gives 0x4B37.
std::uint16_t Crc16Modbus(std::string_view bytes);
// The CRC-16/MODBUS `crc` of some bytes, continued over `bytes`.
std::uint16_t Crc16ModbusMore(std::uint16_t crc, std::string_view bytes);
// The table CRC-16/MODBUS takes a byte at a time by: crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF].
// For a search that looks at the CRC after every byte.
const std::array<std::uint16_t, 256>& Crc16ModbusTable();
// CRC-16/CCITT-FALSE: poly 0x1021, init 0xFFFF, not reflected. "123456789" gives 0x29B1.
std::uint16_t Crc16CcittFalse(std::string_view bytes);
// CRC-16/XMODEM: poly 0x1021, init 0. "123456789" gives 0x31C3.
std::uint16_t Crc16Xmodem(std::string_view bytes);
// CRC-32 as zlib computes it. "123456789" gives 0xCBF43926.
std::uint32_t Crc32(std::string_view bytes);
// The Modbus ASCII LRC: the two's complement of the bytes' sum, modulo 256.
std::uint8_t Lrc(std::string_view bytes);
// Every byte XORed; NMEA 0183 takes this over the characters between "$" and "*".
std::uint8_t XorSum(std::string_view bytes);
// The bytes' sum modulo 256.
std::uint8_t ByteSum(std::string_view bytes);

// The bytes that \k{name} stands for after `before` (the bytes of the line before it): modbus
// and crc32 low byte first, ccitt and xmodem high byte first, xor and sum one byte, lrc two
// upper-case hex digits (over the values of the hex pairs after the last ":" when that is what
// follows it, as a Modbus ASCII frame typed as text is; else over the bytes), nmea "*" and two
// hex digits over what follows the last "$" (or "!").
// Nothing for a name it does not know (names are lower case, exactly so).
std::optional<std::string> ChecksumBytes(std::string_view name, std::string_view before);
// The names ChecksumBytes knows, for messages: "modbus, ccitt, ...".
std::string_view ChecksumNames();

// The value of a hex digit (either case), or -1.
int HexDigitValue(char c);
// Two upper-case hex digits for a byte ("0D").
std::string HexByte(std::uint8_t byte);
