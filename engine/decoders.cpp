/*
 * Makes a new decoder for the caller to own; the frameEnd byte matters to the Delimiter case
 * alone.
 */
#include "engine/decoders.h"

#include "engine/decode_modbus.h"
#include "engine/decode_nmea.h"

std::unique_ptr<FrameDecoder> MakeFrameDecoder(Decoding decoding, std::uint8_t frameEnd) {
  switch (decoding) {
    case Decoding::None: return nullptr;
    case Decoding::ModbusRtu: return MakeModbusRtuDecoder();
    case Decoding::ModbusAscii: return MakeModbusAsciiDecoder();
    case Decoding::Nmea: return MakeNmeaDecoder();
    case Decoding::Slip: return MakeSlipDecoder();
    case Decoding::Cobs: return MakeCobsDecoder();
    case Decoding::Delimiter: return MakeDelimiterDecoder(frameEnd);
  }
  // A value with no case above is treated like None.
  return nullptr;
}
