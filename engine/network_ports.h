#pragma once
// The ports on other machines started on before: kept in the options file, newest first, and
// offered again in the settings dialog's port drop-down. Remembered, never probed.

#include <cstddef>
#include <string>
#include <vector>

// How many network ports are kept.
inline constexpr std::size_t kNetworkPortsKept = 10;
