/*
 * Keeps the network port names in memory and under one options key, newest first, each name once
 * after it is remembered.
 */
#include "engine/network_ports.h"

#include "engine/terminal.h"
#include "platform/win32/port_names.h"

namespace {
constexpr const char* kNetworkPortsKey = "NetworkPorts";
}

void Terminal::LoadNetworkPorts() {
  NetworkPortsUsed = UserOptionsFile().ReadList(kNetworkPortsKey);
  if (NetworkPortsUsed.size() > kNetworkPortsKept) NetworkPortsUsed.resize(kNetworkPortsKept);
}

bool Terminal::RememberNetworkPort(const std::string& name) {
  // Other port names count as success: false means only that the list could not be written.
  if (!win32posix::IsNetworkPortName(name)) return true;
  // Erased before the insert, so a name used again moves to the front instead of appearing twice.
  std::erase(NetworkPortsUsed, name);
  NetworkPortsUsed.insert(NetworkPortsUsed.begin(), name);
  if (NetworkPortsUsed.size() > kNetworkPortsKept) NetworkPortsUsed.resize(kNetworkPortsKept);
  return UserOptionsFile().Write({.lists = {{kNetworkPortsKey, NetworkPortsUsed}}});
}
