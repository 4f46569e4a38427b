#pragma once
// The files of a transfer on disk: the files a sender reads, and the folder a receiver writes
// into. A received file is written as "name.part" and takes its final name only once complete;
// a name is never one that exists already ("name (1).ext").

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/xmodem_receiver.h"
#include "engine/xmodem_sender.h"

namespace transfer {

// The name a received file may take in the folder: no folder parts, no "..", no control
// characters; "received" when nothing is left.
std::string SafeName(const std::string& sent);
// `name` when neither it nor its ".part" exists in `folder`, else "name (1).ext", ...
std::string FreeName(const std::string& folder, const std::string& name);

}  // namespace transfer

class OutgoingFiles : public OutgoingFileReader {
 public:
  ~OutgoingFiles() override;
  // Adds the file at `path` (its name is the last part of the path). False when it cannot be
  // read.
  bool Add(const std::string& path);
  const std::vector<OutgoingFile>& Files() const { return files_; }
  bool Read(std::size_t index, std::uint64_t offset, std::size_t count, std::string& out) override;

 private:
  std::vector<OutgoingFile> files_;
  std::vector<std::string> paths_;
  std::size_t openIndex_ = static_cast<std::size_t>(-1);
  int fd_ = -1;
};

// A received file as it ended.
struct IncomingFileResult {
  std::string name;  // the name in the folder (".part" when incomplete)
  std::uint64_t bytes = 0;
  bool complete = false;
};

class IncomingFolder : public IncomingFileSink {
 public:
  // `stamp` names an XMODEM file: "xmodem-YYYYMMDD-HHMMSS.bin" (a local time, given so tests can
  // set it).
  IncomingFolder(std::string folder, std::string stamp);
  ~IncomingFolder() override;
  bool Begin(const std::string& name, std::optional<std::uint64_t> size,
             std::int64_t mtime) override;
  bool Write(std::string_view bytes) override;
  void End(bool complete) override;
  const std::vector<IncomingFileResult>& Results() const { return results_; }

 private:
  std::string folder_;
  std::string stamp_;
  std::string final_;
  std::int64_t mtime_ = 0;
  std::uint64_t bytes_ = 0;
  std::FILE* file_ = nullptr;
  std::vector<IncomingFileResult> results_;
};

// The local time now as YYYYMMDD-HHMMSS.
std::string TransferStampNow();
