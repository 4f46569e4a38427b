#include "engine/network_ports.h"

#include "engine/options_file.h"
#include "platform/win32/port_names.h"

std::vector<std::string> NetworkPortsUsed;

namespace {
constexpr const char* kNetworkPortsKey = "NetworkPorts";
}

void LoadNetworkPorts() {
  NetworkPortsUsed = UserOptionsFile().ReadList(kNetworkPortsKey);
  if (NetworkPortsUsed.size() > kNetworkPortsKept) NetworkPortsUsed.resize(kNetworkPortsKept);
}

bool RememberNetworkPort(const std::string& name) {
  if (!win32posix::IsNetworkPortName(name)) return true;
  std::erase(NetworkPortsUsed, name);
  NetworkPortsUsed.insert(NetworkPortsUsed.begin(), name);
  if (NetworkPortsUsed.size() > kNetworkPortsKept) NetworkPortsUsed.resize(kNetworkPortsKept);
  return UserOptionsFile().Write({.lists = {{kNetworkPortsKey, NetworkPortsUsed}}});
}

void ResetNetworkPorts() { NetworkPortsUsed.clear(); }
