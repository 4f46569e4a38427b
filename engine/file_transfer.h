#pragma once
// A file transfer under way in the terminal: the protocol's state machine, its files, and the
// bytes it still has to write. It takes the received bytes through the tap while it runs; the
// engine's ticks step it (Terminal::TransferStep).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/received_tap.h"
#include "engine/transfer_files.h"
#include "engine/xmodem_receiver.h"
#include "engine/xmodem_sender.h"

// "XMODEM", "XMODEM-1K", "YMODEM".
const char* ProtocolName(TransferProtocol protocol);

class FileTransfer : public ReceivedBytesWatcher {
 public:
  FileTransfer(TransferProtocol protocol, std::unique_ptr<OutgoingFiles> files, std::uint32_t now);
  FileTransfer(TransferProtocol protocol, const std::string& folder, std::uint32_t now);

  void Received(std::string_view bytes, std::uint32_t tick) override;
  void Tick(std::uint32_t now);
  void Cancel();
  // Ends it as failed, told with `why` (the port gone, a write refused).
  void Fail(const std::string& why);
  // What is still to be written, taken from the state machine as it comes.
  std::string& Unwritten();
  TransferState State() const;
  const std::string& Failure() const;
  // The action line's progress: "YMODEM sending fw.bin: 1024 of 2048 bytes, 0 retries".
  std::string Progress() const;
  // One line per file that ended since the last call ("YMODEM received fw.bin, 2048 bytes in
  // 1.2 s, 0 retries"), then the transfer's end when it ended.
  std::string TakeEndedLines(std::uint32_t now);
  // The last of those lines; empty before the first.
  const std::string& LastEndedLine() const { return lastLine_; }

 private:
  TransferProtocol protocol_;
  std::unique_ptr<OutgoingFiles> files_;
  std::unique_ptr<IncomingFolder> folder_;
  std::unique_ptr<XmodemSender> sender_;
  std::unique_ptr<XmodemReceiver> receiver_;
  std::string unwritten_;
  std::uint32_t fileStart_;
  std::size_t filesTold_ = 0;
  bool endTold_ = false;
  std::string lastLine_;
};
