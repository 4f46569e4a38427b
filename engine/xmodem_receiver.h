#pragma once
// The receiving side of XMODEM, XMODEM-1K and YMODEM as a state machine: fed the bytes the
// sender sends and the ticks of the clock, it gives the bytes to write (C or NAK to start, ACK
// or NAK per block) and hands each file's bytes to a sink. A YMODEM file is cut to the size its
// block 0 gives; an XMODEM file keeps the sender's padding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/transfer_frames.h"

// Where the receiver puts the files.
class IncomingFileSink {
 public:
  virtual ~IncomingFileSink() = default;
  // A file begins: `name` as the sender gave it (empty for XMODEM), its size when told. False
  // when it cannot be made.
  virtual bool Begin(const std::string& name, std::optional<std::uint64_t> size,
                     std::int64_t mtime) = 0;
  virtual bool Write(std::string_view bytes) = 0;
  // The file ends: complete, or not (a failure or a cancel).
  virtual void End(bool complete) = 0;
};

class XmodemReceiver {
 public:
  // `sink` must outlive the receiver. The first C (or NAK) goes out at once.
  XmodemReceiver(TransferProtocol protocol, IncomingFileSink& sink, std::uint32_t now);

  void Received(std::string_view bytes, std::uint32_t now);
  void Tick(std::uint32_t now);
  void Cancel();
  std::string TakeOutput();

  TransferState State() const { return state_; }
  const std::string& Failure() const { return failure_; }
  // Ends a running transfer as failed for `why`, with the protocol's cancel sequence.
  void Fail(const std::string& why);
  // The file coming in: its name (YMODEM), its size when told, its bytes so far.
  bool InFile() const { return inFile_; }
  const std::string& FileName() const { return name_; }
  std::optional<std::uint64_t> FileSize() const { return size_; }
  std::uint64_t FileDone() const { return written_; }
  int Retries() const { return retries_; }
  std::size_t FilesDone() const { return filesDone_; }

 private:
  void Parse(std::uint32_t now);
  void TakeBlock(std::uint8_t number, std::string_view data, std::uint32_t now);
  void Refuse(std::uint32_t now);
  void AskToStart(std::uint32_t now);

  TransferProtocol protocol_;
  IncomingFileSink* sink_;
  TransferState state_ = TransferState::Running;
  std::string failure_;
  bool crc_ = true;
  bool started_ = false;  // a block came: no more C or NAK to start
  int startTries_ = 0;
  std::uint32_t startedAsking_;
  std::uint32_t since_;     // the last answer went out
  std::uint32_t lastByte_;  // the last byte came
  std::string pending_;     // bytes of a block not yet whole
  bool expectHeader_;       // YMODEM: block 0 comes next
  std::uint8_t expected_ = 1;
  bool inFile_ = false;
  bool eotSeen_ = false;
  std::string name_;
  std::optional<std::uint64_t> size_;
  std::uint64_t written_ = 0;
  int tries_ = 0;
  int retries_ = 0;
  std::size_t filesDone_ = 0;
  std::string output_;
};
