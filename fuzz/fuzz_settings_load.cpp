// The settings loader on arbitrary file contents and lengths: no crash, all or nothing, and every
// length byte within its field's capacity afterwards.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/settings.h"
#include "platform/rtl/errors.h"

// The settings file lives in the working directory: give the run a scratch one (corpus paths
// must then be absolute).
namespace {
std::string scratch;
void RemoveScratch() { std::filesystem::remove_all(scratch); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = (std::filesystem::temp_directory_path() / "vovaredu-fuzz-XXXXXX").string();
  if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) std::abort();
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(SettingsFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TSettings record;
  std::memset(&record, 0xA5, sizeof record);
  record.TerminalChar.length = 1;
  TSettings before;
  std::memcpy(&before, &record, sizeof before);
  bool raised = false;
  try {
    LoadSettings(record);
  } catch (const rtl::EInOutError& error) {
    raised = true;
    if (error.ErrorCode != 100) std::abort();
  }
  if (raised != (size < sizeof(TSettings))) std::abort();
  if (raised && std::memcmp(&before, &record, sizeof before) != 0) std::abort();  // all or nothing
  if (!raised && std::memcmp(&record.PortName, data, 512) != 0) std::abort();     // byte for byte
  if (record.TerminalChar.length > 1) std::abort();
  if (record.PortName.view().size() > 255 || record.OutputFileName.view().size() > 255) {
    std::abort();
  }
  return 0;
}
