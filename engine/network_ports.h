#pragma once
// The ports on other machines started on before: kept in the options file, newest first, and
// offered again in the settings dialog's port drop-down. Remembered, never probed.

#include <cstddef>
#include <string>
#include <vector>

// How many network ports are kept.
inline constexpr std::size_t kNetworkPortsKept = 10;

// The ports, newest first.
extern std::vector<std::string> NetworkPortsUsed;

// Reads the ports from the options file, keeping the newest kNetworkPortsKept.
void LoadNetworkPorts();
// Puts the name of a port on another machine first (once), keeps the newest kNetworkPortsKept
// and stores them. Any other name changes nothing (true). False when the options file could not
// be written.
bool RememberNetworkPort(const std::string& name);
// None (process start).
void ResetNetworkPorts();
