// Files and the device-independent part of handles, on POSIX.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "platform/win32/file_paths.h"
#include "platform/win32/handle_table.h"
#include "platform/win32/network_port.h"
#include "platform/win32/port_names.h"
#include "platform/win32/posix_seams.h"
#include "platform/win32/win32.h"

namespace win32posix {
namespace {

std::function<void()>& BetweenLookAndOpen() {
  static std::function<void()> hook;
  return hook;
}

void RunBetweenLookAndOpen() {
  if (const std::function<void()>& hook = BetweenLookAndOpen()) hook();
}

// Share modes among openers through this layer: each open file description holds shared
// byte-range locks on marker bytes far beyond any real data, one marker per fact below, and an
// opener first checks that no other description holds a marker its wish conflicts with.
enum ShareMarker { kHasRead, kHasWrite, kDeniesRead, kDeniesWrite };
constexpr off_t kShareMarkerBase = std::numeric_limits<off_t>::max() - 8;

// A run of markers next to each other costs one lock call: a probe or a hold of the run is the
// same as one per marker, as every marker of it is wanted.
struct MarkerRun {
  int first = -1;
  int count = 0;
};

template <class Call>
void ForEachRun(const bool (&wanted)[4], Call call) {
  MarkerRun run;
  for (int marker = 0; marker <= 4; ++marker) {
    if (marker < 4 && wanted[marker]) {
      if (run.count == 0) run.first = marker;
      ++run.count;
    } else if (run.count > 0) {
      if (!call(run)) return;
      run = {};
    }
  }
}

bool RunHeldElsewhere(int fd, MarkerRun run) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kShareMarkerBase + run.first;
  probe.l_len = run.count;
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

void HoldRun(int fd, MarkerRun run) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareMarkerBase + run.first;
  lock.l_len = run.count;
  fcntl(fd, F_OFD_SETLK, &lock);  // a write-only description cannot hold it: sharing then unchecked
}

bool ShareConflict(int fd, DWORD access, DWORD share) {
  bool wanted[4] = {};
  wanted[kHasRead] = !(share & FILE_SHARE_READ);
  wanted[kHasWrite] = !(share & FILE_SHARE_WRITE);
  wanted[kDeniesRead] = access & GENERIC_READ;
  wanted[kDeniesWrite] = access & GENERIC_WRITE;
  bool conflict = false;
  ForEachRun(wanted, [&](MarkerRun run) {
    conflict = RunHeldElsewhere(fd, run);
    return !conflict;
  });
  return conflict;
}

void HoldShareMarkers(int fd, DWORD access, DWORD share) {
  bool held[4] = {};
  held[kHasRead] = access & GENERIC_READ;
  held[kHasWrite] = access & GENERIC_WRITE;
  held[kDeniesRead] = !(share & FILE_SHARE_READ);
  held[kDeniesWrite] = !(share & FILE_SHARE_WRITE);
  ForEachRun(held, [&](MarkerRun run) {
    HoldRun(fd, run);
    return true;
  });
}

std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ENOENT means a missing file, or a missing folder on the way (3) as Windows tells them apart.
DWORD NotFoundCode(const std::string& path) {
  struct stat info {};
  const std::string parent = ParentFolder(path);
  if (stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

void SetLastErrorForPath(int error, const std::string& path) {
  if (error == ENOENT) {
    SetLastError(NotFoundCode(path));
  } else {
    SetLastErrorFromErrno(error);
  }
}

int OpenFlags(DWORD access, DWORD disposition) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
  flags |= (reads && writes) ? O_RDWR : (writes ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    default: break;
  }
  return flags;
}

// Makes a tty handle: exclusive through flock and TIOCEXCL, and raw, as a COM port is.
HANDLE AdoptTty(int fd, DWORD access, const struct stat& info) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    SetLastError(error == EWOULDBLOCK ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  if (const DWORD error = PrepareTty(fd, info.st_rdev); error != ERROR_SUCCESS) {
    ReleaseTty(fd);
    close(fd);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  auto object = std::make_unique<HandleObject>();
  object->fd = fd;
  object->kind = HandleKind::Tty;
  object->access = access;
  object->device = info.st_rdev;
  return AddHandle(std::move(object));
}

// `openFlags`: what `fd` was opened with.
HANDLE AdoptFile(int fd, int openFlags, DWORD access, DWORD share, DWORD disposition,
                 const struct stat& info) {
  if (S_ISREG(info.st_mode)) {
    if (ShareConflict(fd, access, share)) {
      close(fd);
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
    HoldShareMarkers(fd, access, share);
    // Whatever the open found: a file made between the look and the open is emptied too.
    if (disposition == CREATE_ALWAYS && ftruncate(fd, 0) != 0) {
      const int error = errno;
      close(fd);
      SetLastErrorFromErrno(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  // The open's own flags say what the status flags are: no need to ask for them.
  if (openFlags & O_NONBLOCK) fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK);
  auto object = std::make_unique<HandleObject>();
  object->fd = fd;
  object->access = access;
  return AddHandle(std::move(object));
}

// Linux gives up after 40 links in a row; so does the resolution here.
constexpr int kMaxLinksInARow = 40;

// The folder part of `path` including its last "/", or "" for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// 16 characters of 6 random bits each: 96 bits nobody can foresee.
bool DrawNamePart(std::string& part) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    got += static_cast<std::size_t>(n);
  }
  part.clear();
  for (const unsigned char byte : bytes) part += kAlphabet[byte & 63];
  return true;
}

}  // namespace

void SetBetweenLookAndOpen(std::function<void()> hook) { BetweenLookAndOpen() = std::move(hook); }

}  // namespace win32posix

using namespace win32posix;

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void*,
                   DWORD creationDisposition, DWORD, HANDLE) {
  if (fileName && IsNetworkPortName(fileName)) return NetOpen(fileName, desiredAccess);
  const std::string path = ResolveDevicePath(fileName ? fileName : "");
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const bool wantsWrite = (desiredAccess & GENERIC_WRITE) || creationDisposition == CREATE_ALWAYS;
  // An open that may create must know first whether the file is there; an open of an existing
  // file learns all it needs from the open and its fstat (a capture file is opened so for every
  // packet).
  const bool mayCreate = creationDisposition != OPEN_EXISTING;
  bool existed = true;
  if (mayCreate) {
    struct stat before {};
    existed = stat(path.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (existed && wantsWrite && IsReadOnlyFile(before)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (existed && creationDisposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
  }

  if (mayCreate) RunBetweenLookAndOpen();
  const int flags = OpenFlags(desiredAccess, creationDisposition);
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    SetLastErrorForPath(errno, path);  // a folder opened for writing gives EISDIR, 5
    return INVALID_HANDLE_VALUE;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) ||
      (!mayCreate && wantsWrite && IsReadOnlyFile(info))) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISCHR(info.st_mode) && isatty(fd)) return AdoptTty(fd, desiredAccess, info);
  return AdoptFile(fd, flags, desiredAccess, shareMode, creationDisposition, info);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void*) {
  if (read) *read = 0;
  HandleRef object = FindHandle(file);
  if (!object) return FALSE;
  DWORD ignored = 0;
  DWORD* count = read ? read : &ignored;
  if (!(object->access & GENERIC_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (object->kind == HandleKind::Tty) {
    // A byte-by-byte reader mostly finds its bytes read ahead already: served here, at the cost
    // of a copy.
    if (!object->hungUp && object->readAheadEnd - object->readAheadStart >= toRead) {
      *count = TakeReadAhead(*object, static_cast<char*>(buffer), toRead);
      return TRUE;
    }
    return TtyRead(*object, buffer, toRead, count);
  }
  if (object->kind == HandleKind::Net) return NetRead(*object, buffer, toRead, count);
  auto* out = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < toRead) {
    const ssize_t got = ::read(object->fd, out + done, toRead - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *count = done;
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    if (got == 0) break;  // end of file
    done += static_cast<DWORD>(got);
  }
  *count = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* data, DWORD toWrite, DWORD* written, void*) {
  if (written) *written = 0;
  HandleRef object = FindHandle(file);
  if (!object) return FALSE;
  DWORD ignored = 0;
  DWORD* count = written ? written : &ignored;
  if (!(object->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (object->kind == HandleKind::Tty) return TtyWrite(*object, data, toWrite, count);
  if (object->kind == HandleKind::Net) return NetWrite(*object, data, toWrite, count);
  const auto* in = static_cast<const char*>(data);
  DWORD done = 0;
  while (done < toWrite) {
    const ssize_t put = ::write(object->fd, in + done, toWrite - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      *count = done;
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    done += static_cast<DWORD>(put);
  }
  *count = done;
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  HandleRef taken = TakeHandle(object);
  if (!taken) return FALSE;
  if (taken->kind == HandleKind::Net) {
    NetClose(*taken);
    return TRUE;
  }
  // A call on another thread still inside the handle closes it as it returns (the object's
  // end): its descriptor must not be closed, and its number reused, under it.
  if (taken.use_count() > 1) return TRUE;
  const int fd = std::exchange(taken->fd, -1);
  if (taken->kind == HandleKind::Tty) ReleaseTty(fd);
  if (close(fd) != 0 && errno != EINTR) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  HandleRef object = FindHandle(file);
  if (!object) return FALSE;
  if (object->kind == HandleKind::File && fsync(object->fd) != 0 && errno != EINVAL) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  HandleRef object = FindHandle(file);
  if (!object) return FALSE;
  struct stat info {};
  if (fstat(object->fd, &info) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  size->QuadPart = info.st_size;
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD moveMethod) {
  HandleRef object = FindHandle(file);
  if (!object) return FALSE;
  const int whence =
      moveMethod == FILE_END ? SEEK_END : (moveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_SET);
  const off_t position = lseek(object->fd, distance.QuadPart, whence);
  if (position < 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (newPosition) newPosition->QuadPart = position;
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName) {
  const std::string path = NativePath(fileName);
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) {
    SetLastErrorForPath(path.empty() ? ENOENT : errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if (IsReadOnlyFile(info)) return FILE_ATTRIBUTE_READONLY;
  return FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryA(LPCSTR pathName, void*) {
  const std::string path = NativePath(pathName);
  if (mkdir(path.c_str(), 0777) == 0) return TRUE;
  const int error = errno;
  SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error));
  return FALSE;
}

BOOL SetCurrentDirectoryA(LPCSTR pathName) {
  const std::string path = NativePath(pathName);
  if (chdir(path.c_str()) == 0) return TRUE;
  SetLastErrorForPath(errno, path);
  return FALSE;
}

BOOL DeleteFileA(LPCSTR fileName) {
  const std::string path = NativePath(fileName);
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    SetLastErrorForPath(errno, path);
    return FALSE;
  }
  // Files and links only: a device node, FIFO or socket is no file to delete (a capture file
  // named /dev/null must not take the device away).
  const bool fileLike = S_ISREG(info.st_mode) || S_ISLNK(info.st_mode);
  if (!fileLike || IsReadOnlyFile(path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    SetLastErrorForPath(errno, path);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags) {
  const std::string from = NativePath(existing), to = NativePath(replacement);
  struct stat target {};
  if (lstat(to.c_str(), &target) == 0) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(target.st_mode) || IsReadOnlyFile(to)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    SetLastErrorForPath(errno, from);
    return FALSE;
  }
  return TRUE;
}

BOOL ResolveSymbolicLinksA(LPCSTR fileName, std::string* finalName) {
  std::string path = NativePath(fileName);
  for (int links = 0; links <= kMaxLinksInARow; ++links) {
    struct stat info {};
    const bool found = !path.empty() && lstat(path.c_str(), &info) == 0;
    if (!found && !path.empty() && errno != ENOENT) {
      SetLastErrorForPath(errno, path);
      return FALSE;
    }
    if (!found || !S_ISLNK(info.st_mode)) {
      *finalName = links == 0 ? std::string(fileName ? fileName : "") : path;
      return TRUE;
    }
    std::string target(256, '\0');
    ssize_t length = 0;
    while ((length = readlink(path.c_str(), target.data(), target.size())) >= 0 &&
           static_cast<std::size_t>(length) == target.size()) {
      target.resize(target.size() * 2);  // the target may have been cut: ask again
    }
    if (length < 0) {
      SetLastErrorForPath(errno, path);
      return FALSE;
    }
    target.resize(static_cast<std::size_t>(length));
    path = target.starts_with('/') ? target : FolderOf(path) + target;
  }
  SetLastError(ERROR_CANT_RESOLVE_FILENAME);
  return FALSE;
}

HANDLE CreateUniqueFileA(LPCSTR prefix, DWORD shareMode, LPCSTR permissionsOf,
                         std::string* fileName) {
  const std::string start = NativePath(prefix);
  mode_t mode = 0666;  // less the umask, as any new file
  if (permissionsOf) {
    const std::string model = NativePath(permissionsOf);
    struct stat info {};
    if (stat(model.c_str(), &info) != 0) {
      SetLastErrorForPath(errno, model);
      return INVALID_HANDLE_VALUE;
    }
    mode = info.st_mode & 07777;
  }
  // Names are drawn at random, so a clash with an existing file is all but impossible; the
  // bound only keeps a broken random source from looping forever.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string part;
    if (!DrawNamePart(part)) {
      SetLastErrorFromErrno(errno);
      return INVALID_HANDLE_VALUE;
    }
    const std::string path = start + part;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                        permissionsOf ? 0600 : mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      SetLastErrorForPath(errno, path);
      return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    if ((permissionsOf && fchmod(fd, mode) != 0) || fstat(fd, &info) != 0) {
      const int error = errno;
      close(fd);
      unlink(path.c_str());
      SetLastErrorFromErrno(error);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE handle =
        AdoptFile(fd, O_RDWR, GENERIC_READ | GENERIC_WRITE, shareMode, CREATE_NEW, info);
    if (handle == INVALID_HANDLE_VALUE) {
      unlink(path.c_str());
      return INVALID_HANDLE_VALUE;
    }
    *fileName = std::string(prefix ? prefix : "") + part;
    return handle;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}
