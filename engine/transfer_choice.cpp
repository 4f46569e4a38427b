/*
 * Maps each way of sending files to its option word, its menu caption and its transfer protocol.
 * Words and captions come from one table, which is also searched backwards to read a word, while a
 * switch gives the protocol.
 */
#include "engine/transfer_choice.h"

#include <array>

namespace {

struct Row {
  FileSending sending;
  std::string_view word;
  std::string_view caption;
};

constexpr std::array kRows{
    Row{FileSending::AsTheyAre, "raw", "as they are"},
    Row{FileSending::Xmodem, "xmodem", "XMODEM"},
    Row{FileSending::Xmodem1k, "xmodem-1k", "XMODEM-1K"},
    Row{FileSending::Ymodem, "ymodem", "YMODEM"},
};
// Kept apart from kRows, so a new choice needs an entry here as well as a row there and a case in
// SendProtocolOf.
constexpr std::array kOrder{FileSending::AsTheyAre, FileSending::Xmodem, FileSending::Xmodem1k,
                            FileSending::Ymodem};

// A value without a row gets the first one, raw, so the reference is valid for any input.
const Row& RowOf(FileSending sending) {
  for (const Row& row : kRows) {
    if (row.sending == sending) return row;
  }
  return kRows.front();
}

}  // namespace

std::span<const FileSending> FileSendings() { return kOrder; }

std::string_view FileSendingWord(FileSending sending) { return RowOf(sending).word; }

std::optional<FileSending> FileSendingFromWord(std::string_view word) {
  for (const Row& row : kRows) {
    // The match is exact: "XMODEM" is not "xmodem" and gives nullopt.
    if (row.word == word) return row.sending;
  }
  return std::nullopt;
}

std::string_view FileSendingCaption(FileSending sending) { return RowOf(sending).caption; }

std::optional<TransferProtocol> SendProtocolOf(FileSending sending) {
  switch (sending) {
    case FileSending::AsTheyAre: return std::nullopt;
    case FileSending::Xmodem: return TransferProtocol::Xmodem;
    case FileSending::Xmodem1k: return TransferProtocol::Xmodem1k;
    case FileSending::Ymodem: return TransferProtocol::Ymodem;
  }
  return std::nullopt;
}

TransferProtocol ReceiveProtocolOf(FileSending sending) {
  return SendProtocolOf(sending).value_or(TransferProtocol::Ymodem);
}
