#pragma once
// Rules a user watching a board for faults might keep: 20 regular expressions, each tested on
// every line. The receive and rules benchmarks run the same ones.

#include <vector>

#include "engine/rules.h"

namespace bench {

std::vector<Rule> FaultRules();

}  // namespace bench
