#pragma once
// The lines sent from the edit line: kept in the options file, newest last, and walked in the
// edit line with Up and Down.

#include <cstddef>
#include <string>
#include <vector>

// How many sent lines the history keeps.
inline constexpr std::size_t kHistoryLength = 100;
