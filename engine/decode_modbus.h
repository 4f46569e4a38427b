#pragma once
// Modbus frames: RTU (address, function, data, CRC-16/MODBUS low byte first; frames end where
// the line falls silent, and inside a packet where their length and CRC say) and ASCII (":",
// the same bytes as hex pairs, the LRC as a hex pair, CR LF). Requests and replies are told
// apart by their length and by the request seen last; the fields are named as the Modbus
// application protocol names them.

#include <memory>
#include <string>
#include <string_view>

#include "engine/decode_frames.h"

std::unique_ptr<FrameDecoder> MakeModbusRtuDecoder();
std::unique_ptr<FrameDecoder> MakeModbusAsciiDecoder();

// "Read Holding Registers" for 3; empty for a code the protocol does not name.
std::string_view ModbusFunctionName(int function);
// "Illegal Data Address" for 2; empty for a code the protocol does not name.
std::string_view ModbusExceptionName(int code);
