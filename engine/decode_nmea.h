#pragma once
// NMEA 0183 sentences: "$" or "!", the address (talker and sentence), fields separated by
// commas, "*" and two hex digits (the XOR of the characters between "$" and "*"), CR LF.

#include <memory>
#include <string_view>

#include "engine/decode_frames.h"

std::unique_ptr<FrameDecoder> MakeNmeaDecoder();

// What a talker or a sentence is, in words ("GPS", "fix data"); empty when not known.
std::string_view NmeaTalkerName(std::string_view talker);
std::string_view NmeaSentenceName(std::string_view sentence);
