#pragma once
// What XMODEM, XMODEM-1K and YMODEM put on the line: the control bytes, the blocks and their
// checks, and the timings and retry counts of the protocols' published descriptions. Pure code,
// shared by the sender and the receiver (xmodem_sender.h, xmodem_receiver.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TransferProtocol { Xmodem, Xmodem1k, Ymodem };

// How a transfer ended (Running while it goes on).
enum class TransferState { Running, Done, Failed, Cancelled };

namespace transfer {

inline constexpr char kSoh = 0x01;  // a 128-byte block follows
inline constexpr char kStx = 0x02;  // a 1024-byte block follows
inline constexpr char kEot = 0x04;  // the file ends
inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;  // ask again; as the receiver's start: checksums
inline constexpr char kCan = 0x18;  // two in a row cancel
inline constexpr char kSub = 0x1A;  // pads the last block
inline constexpr char kCrcStart = 'C';

inline constexpr std::size_t kShortBlock = 128;
inline constexpr std::size_t kLongBlock = 1024;

// The timings of the published descriptions, in ms of TickCount.
inline constexpr std::uint32_t kSenderStartWaitMs = 60000;  // for the receiver's NAK or C
inline constexpr std::uint32_t kAnswerWaitMs = 10000;       // for ACK/NAK after a block or EOT
inline constexpr std::uint32_t kBlockWaitMs = 10000;        // receiver: for the next block
inline constexpr std::uint32_t kByteWaitMs = 1000;          // receiver: between bytes of a block
inline constexpr std::uint32_t kStartRepeatMs = 3000;       // receiver: C (or NAK) again
inline constexpr std::uint32_t kReceiverStartWaitMs = 60000;
inline constexpr int kCrcTriesBeforeChecksum = 3;  // XMODEM receiver: C, then NAK
inline constexpr int kRetries = 10;                // per block, then the transfer fails

// Ends a transfer from either side: CANs, then backspaces that erase them on a line that echoes.
inline constexpr std::string_view kCancelSequence =
    "\x18\x18\x18\x18\x18\x18\x18\x18\x08\x08\x08\x08\x08\x08\x08\x08";

// CRC-16/XMODEM (polynomial 0x1021, start 0): 0x31C3 for "123456789".
std::uint16_t Crc16(std::string_view bytes, std::uint16_t crc = 0);
// The 8-bit sum of the bytes.
std::uint8_t Checksum(std::string_view bytes);

// A whole block: header, number and its complement, `data` (128 or 1024 bytes), the CRC or the
// checksum.
std::string Block(std::uint8_t number, std::string_view data, bool crc);

// YMODEM's block 0: the name, the size in decimal, the time in octal; the name alone ends the
// batch when empty. 128 bytes when it fits, else 1024.
std::string BatchHeaderData(const std::string& name, std::uint64_t size, std::int64_t mtime);
struct BatchHeader {
  std::string name;  // empty: the batch ends
  std::optional<std::uint64_t> size;
  std::int64_t mtime = 0;
};
BatchHeader ParseBatchHeader(std::string_view data);

}  // namespace transfer
