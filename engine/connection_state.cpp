/*
 * Defines a global connection record that begins with its members' defaults.
 */
#include "engine/connection_state.h"

TConnectionState ConnectionState{};
