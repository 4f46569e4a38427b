/*
 * Reads the files a transfer sends and stores the ones it receives. OutgoingFiles checks each path
 * when it is added and later serves blocks by index and offset through one open descriptor.
 * IncomingFolder takes files one after another as Begin, Write and End: the data goes into a
 * ".part" file, and End gives it the final name and records a result. The name helpers keep
 * received names inside the folder and clear of existing ones.
 */
#include "engine/transfer_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace transfer {

std::string SafeName(const std::string& sent) {
  // Both separators count, whatever system the sender runs: "..\dir\a.txt" becomes "a.txt".
  const std::size_t slash = sent.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? sent : sent.substr(slash + 1);
  std::string name;
  for (const char c : last) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up stay, so UTF-8 names survive. Without the unsigned cast a signed char
    // would put them below 0x20 and drop them.
    if (u >= 0x20 && u != 0x7F) name += c;
  }
  if (name.empty() || name == "." || name == "..") return "received";
  return name;
}

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still counts as a taken name.
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string FreeName(const std::string& folder, const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".profile" becomes ".profile (1)", while "a.tar.gz" becomes
  // "a.tar (1).gz".
  const bool hasExt = dot != std::string::npos && dot > 0;
  const std::string stem = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : std::string();
  std::string candidate = name;
  for (int n = 1;; ++n) {
    const std::string path = folder + "/" + candidate;
    if (!Exists(path) && !Exists(path + ".part")) return candidate;
    candidate = stem + " (" + std::to_string(n) + ")" + ext;
  }
}

}  // namespace transfer

OutgoingFiles::~OutgoingFiles() {
  if (fd_ >= 0) close(fd_);
}

bool OutgoingFiles::Add(const std::string& path) {
  struct stat st {};
  // Folders and devices are refused too, since the size recorded below has meaning for regular
  // files.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) {
    return false;
  }
  const std::size_t slash = path.rfind('/');
  files_.push_back({slash == std::string::npos ? path : path.substr(slash + 1),
                    static_cast<std::uint64_t>(st.st_size),
                    static_cast<std::int64_t>(st.st_mtime)});
  paths_.push_back(path);
  return true;
}

bool OutgoingFiles::Read(std::size_t index, std::uint64_t offset, std::size_t count,
                         std::string& out) {
  if (index >= paths_.size()) return false;
  if (index != openIndex_) {
    if (fd_ >= 0) close(fd_);
    fd_ = open(paths_[index].c_str(), O_RDONLY | O_CLOEXEC);
    // Remembered even when the open failed: further reads of this index then fail at once instead
    // of trying again.
    openIndex_ = index;
    if (fd_ < 0) return false;
  }
  if (fd_ < 0) return false;
  out.resize(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(fd_, out.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) return false;
    // The end of the file is no error: 128 bytes asked at offset 256 of a 300-byte file give 44
    // and true, so the caller must look at the size of out.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

IncomingFolder::IncomingFolder(std::string folder, std::string stamp)
    : folder_(std::move(folder)), stamp_(std::move(stamp)) {}

IncomingFolder::~IncomingFolder() {
  if (file_ != nullptr) End(false);
}

bool IncomingFolder::Begin(const std::string& name, std::optional<std::uint64_t> /*size*/,
                           std::int64_t mtime) {
  // A file still open here was never ended by its sender, so it is recorded as incomplete.
  if (file_ != nullptr) End(false);
  const std::string wanted = name.empty() ? "xmodem-" + stamp_ + ".bin" : transfer::SafeName(name);
  final_ = transfer::FreeName(folder_, wanted);
  mtime_ = mtime;
  bytes_ = 0;
  // O_EXCL makes the open fail if the name was taken after FreeName looked, rather than write into
  // another file.
  const int fd = open((folder_ + "/" + final_ + ".part").c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    close(fd);
    return false;
  }
  return true;
}

bool IncomingFolder::Write(std::string_view bytes) {
  if (file_ == nullptr) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return false;
  bytes_ += bytes.size();
  return true;
}

void IncomingFolder::End(bool complete) {
  if (file_ == nullptr) return;
  // fclose writes out what is still buffered, so its failure means lost data and the file must not
  // count as complete.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  const std::string part = folder_ + "/" + final_ + ".part";
  IncomingFileResult result{final_ + ".part", bytes_, false};
  if (complete && closed) {
    // Another program may have taken the name meanwhile: the file never replaces it.
    std::string name = final_;
    if (access((folder_ + "/" + name).c_str(), F_OK) == 0) {
      name = transfer::FreeName(folder_, final_);
    }
    const std::string path = folder_ + "/" + name;
    // link fails when the target exists, where rename would replace it. On failure the data stays
    // under the ".part" name and the result stays incomplete.
    if (link(part.c_str(), path.c_str()) == 0) {
      unlink(part.c_str());
      if (mtime_ > 0) {
        // The first entry is the access time, which is left as it is; only the modification time
        // is set.
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime_), 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
      }
      result = {name, bytes_, true};
    }
  }
  results_.push_back(result);
}

std::string TransferStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}
