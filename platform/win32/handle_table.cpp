#include "platform/win32/handle_table.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace win32posix {
namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<HANDLE, std::unique_ptr<HandleObject>> objects;
  std::uintptr_t next = 0x1000;  // handle values are never reused within a process
  // Counts the handles closed so far: a lookup a thread remembers is good while it stands still.
  std::atomic<std::uint64_t> closed{0};
};

// The last lookup of this thread. A thread that reads its own stream byte by byte finds its
// handle here without taking the table's lock.
struct LastLookup {
  HANDLE handle = nullptr;
  HandleObject* object = nullptr;
  std::uint64_t closed = 0;
};
thread_local LastLookup lastLookup;

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

HANDLE AddHandle(std::unique_ptr<HandleObject> object) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.next += 4;
  auto handle = reinterpret_cast<HANDLE>(table.next);
  table.objects.emplace(handle, std::move(object));
  return handle;
}

HandleObject* FindHandle(HANDLE handle) {
  Table& table = TheTable();
  LastLookup& last = lastLookup;
  if (handle == last.handle && last.closed == table.closed.load(std::memory_order_acquire)) {
    return last.object;
  }
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.objects.find(handle);
  if (found == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Objects never move while registered, and handle values are never reused, so the pair stays
  // true until some handle is closed.
  last = {handle, found->second.get(), table.closed.load(std::memory_order_relaxed)};
  return last.object;
}

std::unique_ptr<HandleObject> TakeHandle(HANDLE handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.objects.find(handle);
  if (found == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::unique_ptr<HandleObject> object = std::move(found->second);
  table.objects.erase(found);
  table.closed.fetch_add(1, std::memory_order_release);
  return object;
}

}  // namespace win32posix
