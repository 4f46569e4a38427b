/*
 * Keeps each thread's last error code and translates errno values into Win32 codes. The code is
 * thread-local, so a failure on one thread does not change what another reads.
 */
#include <cerrno>

#include "platform/win32/handle_table.h"
#include "platform/win32/win32.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

namespace win32posix {

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    // ENOENT alone cannot say whether the file or a folder on the way is missing;
    // SetLastErrorForPath looks at the parent folder for that.
    case ENOENT:
    case ENXIO:
    case ENODEV: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTTY: return ERROR_INVALID_FUNCTION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EIO: return ERROR_IO_DEVICE;
    case EPIPE:
    case ECONNRESET: return ERROR_BROKEN_PIPE;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ETIME:
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    // EWOULDBLOCK has the same value on Linux; AdoptTty picks that case out itself and reports
    // ERROR_ACCESS_DENIED.
    case EAGAIN: return ERROR_SHARING_VIOLATION;
    default: return ERROR_GEN_FAILURE;
  }
}

void SetLastErrorFromErrno(int error) { SetLastError(Win32ErrorFromErrno(error)); }

}  // namespace win32posix
