#pragma once
// The run-time library's two exceptions and the texts the user sees for them.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rtl {

// Result code of every stream and file operation: 0 for success, otherwise the operating-system
// error code, or one of the run-time codes below.
using IoResult = std::int32_t;
constexpr IoResult kIoReadBeyondEnd = 100;   // a block read got fewer bytes than asked
constexpr IoResult kIoDiskWriteError = 101;  // a block write wrote fewer bytes than asked
constexpr IoResult kIoFileNotOpen = 103;     // a step on a file that is not open

// The message of an I/O error code: 2 "File not found", 3 "Invalid filename",
// 4 "Too many open files", 5 "File access denied", 100 "Read beyond end of file",
// 101 "Disk full", any other "I/O error <code>".
std::string IoErrorMessage(IoResult code);

// Raised by the raising file operations; carries the IoResult code.
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(IoResult code) : std::runtime_error(IoErrorMessage(code)), ErrorCode(code) {}
  IoResult ErrorCode;
};

// Raised by the raising integer conversions.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EInOutError when `code` is not 0.
void RaiseOnIoError(IoResult code);

// The text the default error handler shows for a message: a "." is appended when the message's
// last byte sorts after "." (so a message ending in a letter or digit gets a full stop).
std::string MessageWithFullStop(std::string_view message);

}  // namespace rtl
