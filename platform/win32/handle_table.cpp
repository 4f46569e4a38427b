/*
 * Maps HANDLE values to shared HandleObjects under one mutex: AddHandle registers an object,
 * FindHandleInTable hands out a share and remembers it for the calling thread, and TakeHandle
 * unregisters it. Each removal raises handlesClosed, which is what makes the lookups remembered by
 * other threads stale. The object's destructor closes the descriptor when CloseHandle has not done
 * so.
 */
#include "platform/win32/handle_table.h"

#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace win32posix {
namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<HANDLE, HandleRef> objects;
  std::uintptr_t next = 0x1000;  // handle values are never reused within a process
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

HandleObject::~HandleObject() {
  if (fd < 0 || kind == HandleKind::Net) return;  // a network port's socket is its connection's
  if (kind == HandleKind::Tty) ReleaseTty(fd);
  close(fd);
}

HANDLE AddHandle(std::unique_ptr<HandleObject> object) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The step comes before the use, so the first handle is 0x1004 and later ones follow four apart.
  table.next += 4;
  auto handle = reinterpret_cast<HANDLE>(table.next);
  table.objects.emplace(handle, HandleRef(std::move(object)));
  return handle;
}

namespace detail {

thread_local constinit LastLookup lastLookup;
std::atomic<std::uint64_t> handlesClosed{0};

HandleRef FindHandleInTable(HANDLE handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.objects.find(handle);
  if (found == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Handle values are never reused, so the pair stays true until some handle is closed (counted
  // under the same lock).
  lastLookup.handle = handle;
  lastLookup.object = found->second;
  lastLookup.closed = handlesClosed.load(std::memory_order_seq_cst);
  return found->second;
}

}  // namespace detail

HandleRef TakeHandle(HANDLE handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.objects.find(handle);
  if (found == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HandleRef object = std::move(found->second);
  table.objects.erase(found);
  // Counted after the erase and still under the lock: a thread that sees the new count and turns
  // to the table no longer finds the handle.
  detail::handlesClosed.fetch_add(1, std::memory_order_seq_cst);
  return object;
}

HandleRef FindTty(HANDLE handle) {
  HandleRef object = FindHandle(handle);
  if (!object) return nullptr;
  if (object->kind != HandleKind::Tty) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  // A hung-up tty stays registered, so its handle must still be closed.
  if (object->hungUp) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  return object;
}

}  // namespace win32posix
