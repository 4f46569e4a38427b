#pragma once
// The run-time library's file layer: a file read and written in blocks of bytes.
//
// Every operation of BlockFile returns an IoResult: 0 on success, the operating-system (Win32)
// error code when the system call failed, 100 for a short block read, 101 for a short block
// write, 103 when the file is not open. RaisingBlockFile offers the same steps, raising
// EInOutError with that code instead. Paths may separate folders with "\" or "/"; a path holding
// a zero byte names no file and is refused with 123.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/errors.h"
#include "platform/win32/win32.h"

namespace rtl {

enum class FileAccess { ReadOnly, ReadWrite };

// Which access other openers of the same file are granted while it is open.
enum FileShare : unsigned { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareReadWrite = 3 };

class BlockFile {
 public:
  BlockFile() = default;
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;
  BlockFile(BlockFile&& other) noexcept;
  BlockFile& operator=(BlockFile&& other) noexcept;  // closes this file first
  ~BlockFile();                                      // closes an open file, ignoring the result

  // Opens an existing file. On failure the file stays closed.
  IoResult OpenExisting(std::string_view path, FileAccess access, FileShare share);
  // Creates the file, or truncates an existing one, for reading and writing.
  // On failure the file stays closed and an existing file keeps its contents.
  IoResult CreateOrTruncate(std::string_view path, FileShare share);
  // Opens the file for reading and writing, its position at its end, creating it when missing.
  // A file that exists but cannot be opened gives the open's own code. On failure the file stays
  // closed.
  IoResult OpenForAppending(std::string_view path, FileShare share);
  // Creates a new file named `prefix` and 16 random characters nobody can foresee, for reading
  // and writing; never opens a file that exists. With `permissionsOf` not empty the new file has
  // that file's permission bits, else those of any new file. Sets `name` on success; on failure
  // the file stays closed, `name` is unchanged and nothing is created.
  IoResult CreateUnique(std::string_view prefix, std::string_view permissionsOf, FileShare share,
                        std::string& name);
  // Reads exactly `count` bytes; 100 when fewer were there (the bytes read are in `buffer`).
  IoResult Read(void* buffer, std::size_t count);
  // One read of at most `count` bytes (at most 4 GiB - 1): fewer, even none, is no error.
  // `got` is written only on success. Inline: a serial port is read one byte at a time.
  IoResult ReadSome(void* buffer, std::size_t count, std::size_t& got) {
    if (!IsOpen()) return kIoFileNotOpen;
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD)),
                  &read, nullptr)) {
      return static_cast<IoResult>(GetLastError());
    }
    got = read;
    return 0;
  }
  // Writes all `count` bytes; 101 when fewer were written.
  IoResult Write(const void* data, std::size_t count);
  // One write of at most `count` bytes (at most 4 GiB - 1): fewer, even none, is no error (a
  // device's write time-out ran out). `put` is written only on success.
  IoResult WriteSome(const void* data, std::size_t count, std::size_t& put);
  // Size in bytes; `size` is unchanged on failure.
  IoResult Size(std::int64_t& size);
  // Moves the position to `position` bytes from the start.
  IoResult Seek(std::int64_t position);
  // Makes what was written durable on the disk.
  IoResult Flush();
  // Closes the file; it counts as closed even when the system reports a failure.
  IoResult Close();

  bool IsOpen() const { return handle_ != nullptr; }
  // The Win32 handle while open (nullptr when closed), for the device calls beyond blocks of
  // bytes. It stays owned by this file.
  void* Handle() const { return handle_; }

 private:
  IoResult Open(std::string_view path, std::uint32_t access, FileShare share,
                std::uint32_t disposition);
  void* handle_ = nullptr;  // a Win32 HANDLE
};

// The raising forms of the same steps.
class RaisingBlockFile {
 public:
  void OpenExisting(std::string_view path, FileAccess access, FileShare share) {
    RaiseOnIoError(file_.OpenExisting(path, access, share));
  }
  void CreateOrTruncate(std::string_view path, FileShare share) {
    RaiseOnIoError(file_.CreateOrTruncate(path, share));
  }
  void Read(void* buffer, std::size_t count) { RaiseOnIoError(file_.Read(buffer, count)); }
  void Write(const void* data, std::size_t count) { RaiseOnIoError(file_.Write(data, count)); }
  std::int64_t Size() {
    std::int64_t size = 0;
    RaiseOnIoError(file_.Size(size));
    return size;
  }
  void Seek(std::int64_t position) { RaiseOnIoError(file_.Seek(position)); }
  void Flush() { RaiseOnIoError(file_.Flush()); }
  void Close() { RaiseOnIoError(file_.Close()); }
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  BlockFile file_;  // closed by its destructor when an error leaves early
};

}  // namespace rtl
