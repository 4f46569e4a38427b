#pragma once
// Walking the history of sent lines in the edit line, as Up and Down do.

// Up: the edit line shows the line sent before the one it shows (the newest first); the text
// typed before the walk began is kept. At the oldest line nothing changes.
void ShowOlderSentLine();
// Down: the line sent after the one shown; past the newest, the text typed before the walk.
void ShowNewerSentLine();
// The next walk starts again at the newest line (after a line was sent).
void RestartHistoryWalk();
