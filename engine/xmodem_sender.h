#pragma once
// The sending side of XMODEM, XMODEM-1K and YMODEM as a state machine: fed the bytes the
// receiver sends and the ticks of the clock, it gives the bytes to write. It waits for the
// receiver's NAK (checksums) or C (CRC), sends each block until it is acknowledged, and ends each
// file with EOT; YMODEM leads each file with block 0 and ends the batch with an empty one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/transfer_frames.h"

struct OutgoingFile {
  std::string name;  // as block 0 gives it (no folder)
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since 1970
};

// Where the sender reads the files' bytes.
class OutgoingFileReader {
 public:
  virtual ~OutgoingFileReader() = default;
  // Fills `out` with bytes of file `index` from `offset` on (fewer only at the file's end);
  // false when the file cannot be read.
  virtual bool Read(std::size_t index, std::uint64_t offset, std::size_t count,
                    std::string& out) = 0;
};

class XmodemSender {
 public:
  // XMODEM sends the first file only. `reader` must outlive the sender.
  XmodemSender(TransferProtocol protocol, std::vector<OutgoingFile> files,
               OutgoingFileReader& reader, std::uint32_t now);

  void Received(std::string_view bytes, std::uint32_t now);
  void Tick(std::uint32_t now);
  // Ends the transfer at once with the cancel sequence.
  void Cancel();
  // The bytes to write now; the sender waits for an answer to them.
  std::string TakeOutput();

  TransferState State() const { return state_; }
  const std::string& Failure() const { return failure_; }
  // Ends a running transfer as failed for `why`, with the protocol's cancel sequence.
  void Fail(const std::string& why);
  // The file going out (an index into the files), its bytes acknowledged, the retries so far.
  std::size_t FileIndex() const { return file_; }
  std::uint64_t FileDone() const { return fileDone_; }
  int Retries() const { return retries_; }
  // Files whose last block was acknowledged.
  std::size_t FilesDone() const { return filesDone_; }
  const std::vector<OutgoingFile>& Files() const { return files_; }

 private:
  enum class Step { WaitStart, WaitBlockAnswer, WaitEotAnswer, WaitFinalAnswer };
  void Answer(char byte, std::uint32_t now);
  void Start(bool crc, std::uint32_t now);
  void SendNext(std::uint32_t now);
  void Resend(std::uint32_t now);

  TransferProtocol protocol_;
  std::vector<OutgoingFile> files_;
  OutgoingFileReader* reader_;
  TransferState state_ = TransferState::Running;
  std::string failure_;
  Step step_ = Step::WaitStart;
  std::uint32_t since_;  // the wait began
  bool crc_ = true;
  std::size_t file_ = 0;
  bool headerSent_ = false;  // YMODEM: block 0 of file_ went out (and was acknowledged)
  bool batchEnd_ = false;    // the empty block 0 is out
  std::uint8_t number_ = 1;
  std::uint64_t fileDone_ = 0;
  std::size_t lastData_ = 0;  // file bytes in the block awaiting its answer
  std::string last_;          // that block, for a resend
  int tries_ = 0;             // of the block (or EOT) awaiting its answer
  int retries_ = 0;
  int cans_ = 0;
  std::size_t filesDone_ = 0;
  std::string output_;
};
