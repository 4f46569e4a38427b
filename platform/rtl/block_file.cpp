/*
 * Opens, reads, writes and closes one file through Win32 calls, turning their failures into result
 * codes. The handle is the only state: nullptr means closed, and a failed open never stores one,
 * so the other steps can test it first. The openers that take a path share one private step that
 * closes an earlier file and checks the name; creating a unique file does both for itself.
 * Full-block reads and writes loop over the system calls until all bytes are moved or an error
 * ends them.
 */
#include "platform/rtl/block_file.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/rtl/file_names.h"
#include "platform/rtl/file_system.h"
#include "platform/win32/win32.h"

namespace rtl {
namespace {

// Must come straight after the failing call, since another Win32 call may replace the thread's
// error code.
IoResult LastErrorCode() { return static_cast<IoResult>(GetLastError()); }

DWORD ShareFlags(FileShare share) {
  DWORD flags = 0;
  if (share & kShareRead) flags |= FILE_SHARE_READ;
  if (share & kShareWrite) flags |= FILE_SHARE_WRITE;
  return flags;
}

// ReadFile and WriteFile move at most 4 GiB - 1 per call.
constexpr std::size_t kMaxChunk = std::numeric_limits<DWORD>::max();

}  // namespace

BlockFile::~BlockFile() {
  if (IsOpen()) Close();
}

BlockFile::BlockFile(BlockFile&& other) noexcept : handle_(other.handle_) {
  // Leaves the source closed, so two destructors never close the same handle.
  other.handle_ = nullptr;
}

BlockFile& BlockFile::operator=(BlockFile&& other) noexcept {
  if (this == &other) return *this;
  if (IsOpen()) Close();
  handle_ = other.handle_;
  other.handle_ = nullptr;
  return *this;
}

IoResult BlockFile::Open(std::string_view path, std::uint32_t access, FileShare share,
                         std::uint32_t disposition) {
  if (IsOpen()) Close();
  // c_str() would end at the zero byte and so name a different, shorter path.
  if (HoldsZeroByte(path)) return kIoInvalidName;
  const std::string name(path);
  HANDLE handle = CreateFileA(name.c_str(), access, ShareFlags(share), nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // INVALID_HANDLE_VALUE is not nullptr; stored, it would make IsOpen true.
  if (handle == INVALID_HANDLE_VALUE) return LastErrorCode();
  handle_ = handle;
  return 0;
}

IoResult BlockFile::OpenExisting(std::string_view path, FileAccess access, FileShare share) {
  const DWORD rights =
      access == FileAccess::ReadOnly ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
  return Open(path, rights, share, OPEN_EXISTING);
}

IoResult BlockFile::CreateOrTruncate(std::string_view path, FileShare share) {
  return Open(path, GENERIC_READ | GENERIC_WRITE, share, CREATE_ALWAYS);
}

IoResult BlockFile::OpenForAppending(std::string_view path, FileShare share) {
  // Creating truncates, so only a path found missing goes that way.
  if (!FileExists(path)) return CreateOrTruncate(path, share);
  IoResult code = OpenExisting(path, FileAccess::ReadWrite, share);
  std::int64_t size = 0;
  if (code == 0) code = Size(size);
  if (code == 0) code = Seek(size);
  // Size or Seek can fail after the open succeeded; the file is then closed and the first error
  // code kept.
  if (code != 0 && IsOpen()) Close();
  return code;
}

IoResult BlockFile::CreateUnique(std::string_view prefix, std::string_view permissionsOf,
                                 FileShare share, std::string& name) {
  if (IsOpen()) Close();
  if (HoldsZeroByte(prefix) || HoldsZeroByte(permissionsOf)) return kIoInvalidName;
  const std::string model(permissionsOf);
  std::string created;
  HANDLE handle = CreateUniqueFileA(std::string(prefix).c_str(), ShareFlags(share),
                                    model.empty() ? nullptr : model.c_str(), &created);
  if (handle == INVALID_HANDLE_VALUE) return LastErrorCode();
  handle_ = handle;
  name = std::move(created);
  return 0;
}

IoResult BlockFile::Read(void* buffer, std::size_t count) {
  if (!IsOpen()) return kIoFileNotOpen;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const DWORD chunk = static_cast<DWORD>(std::min(count - done, kMaxChunk));
    DWORD got = 0;
    if (!ReadFile(handle_, out + done, chunk, &got, nullptr)) return LastErrorCode();
    // With 10 bytes asked for and 4 left, the first pass gets 4 and the second none: the result is
    // 100, with 4 bytes in the buffer.
    if (got == 0) return kIoReadBeyondEnd;
    done += got;
  }
  return 0;
}

IoResult BlockFile::Write(const void* data, std::size_t count) {
  if (!IsOpen()) return kIoFileNotOpen;
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  // Runs at least once, so a count of 0 still makes one WriteFile call and reports its error.
  do {
    const DWORD chunk = static_cast<DWORD>(std::min(count - done, kMaxChunk));
    DWORD put = 0;
    if (!WriteFile(handle_, in + done, chunk, &put, nullptr)) return LastErrorCode();
    // A short write ends the loop at once; the rest is not tried again.
    if (put < chunk) return kIoDiskWriteError;
    done += put;
  } while (done < count);
  return 0;
}

IoResult BlockFile::WriteSome(const void* data, std::size_t count, std::size_t& put) {
  if (!IsOpen()) return kIoFileNotOpen;
  DWORD written = 0;
  if (!WriteFile(handle_, data, static_cast<DWORD>(std::min(count, kMaxChunk)), &written,
                 nullptr)) {
    return LastErrorCode();
  }
  put = written;
  return 0;
}

IoResult BlockFile::Size(std::int64_t& size) {
  if (!IsOpen()) return kIoFileNotOpen;
  LARGE_INTEGER value{};
  if (!GetFileSizeEx(handle_, &value)) return LastErrorCode();
  size = value.QuadPart;
  return 0;
}

IoResult BlockFile::Seek(std::int64_t position) {
  if (!IsOpen()) return kIoFileNotOpen;
  LARGE_INTEGER distance{};
  distance.QuadPart = position;
  if (!SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN)) return LastErrorCode();
  return 0;
}

IoResult BlockFile::Flush() {
  if (!IsOpen()) return kIoFileNotOpen;
  if (!FlushFileBuffers(handle_)) return LastErrorCode();
  return 0;
}

IoResult BlockFile::Close() {
  if (!IsOpen()) return kIoFileNotOpen;
  HANDLE handle = handle_;
  // Cleared before CloseHandle, so that after a failed close the destructor does not try the
  // handle again.
  handle_ = nullptr;
  if (!CloseHandle(handle)) return LastErrorCode();
  return 0;
}

}  // namespace rtl
