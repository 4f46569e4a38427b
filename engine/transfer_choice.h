#pragma once
// How a "*file" send goes out: as the file's bytes, or by XMODEM, XMODEM-1K or YMODEM. The same
// choice names the protocol a receive waits with (YMODEM when files go as they are).

#include <optional>
#include <span>
#include <string_view>

#include "engine/transfer_frames.h"

enum class FileSending { AsTheyAre, Xmodem, Xmodem1k, Ymodem };

// Every choice, in the order the menu shows them.
std::span<const FileSending> FileSendings();
// The word of --transfer= and of the options file: raw, xmodem, xmodem-1k, ymodem.
std::string_view FileSendingWord(FileSending sending);
// nullopt for any other word.
std::optional<FileSending> FileSendingFromWord(std::string_view word);
// The menu's words: "as they are", "XMODEM", "XMODEM-1K", "YMODEM".
std::string_view FileSendingCaption(FileSending sending);
// The protocol a send takes; nullopt: the bytes as they are.
std::optional<TransferProtocol> SendProtocolOf(FileSending sending);
// The protocol a receive waits with.
TransferProtocol ReceiveProtocolOf(FileSending sending);
