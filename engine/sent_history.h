#pragma once
// The lines sent from the edit line: kept in the options file, newest last, and walked in the
// edit line with Up and Down.

#include <cstddef>
#include <string>
#include <vector>

// How many sent lines the history keeps.
inline constexpr std::size_t kHistoryLength = 100;

// The history, oldest first.
extern std::vector<std::string> SentHistory;

// Reads the history from the options file, keeping its newest kHistoryLength lines.
void LoadSentHistory();
// Adds a sent line (not an empty one, nor the newest again), keeps the newest kHistoryLength and
// stores the history. False when the options file could not be written.
bool RememberSentLine(const std::string& line);
// An empty history and no walk (process start).
void ResetSentHistory();

// Up: the edit line shows the line sent before the one it shows (the newest first); the text
// typed before the walk began is kept. At the oldest line nothing changes.
void ShowOlderSentLine();
// Down: the line sent after the one shown; past the newest, the text typed before the walk.
void ShowNewerSentLine();
// The next walk starts again at the newest line (after a line was sent).
void RestartHistoryWalk();
