#pragma once
// File-system queries of the run-time library. Paths may separate folders with "\" or "/".
// A path holding a zero byte names no file: the queries answer false for it and the operations
// refuse it with 123, touching nothing.

#include <string>
#include <string_view>

#include "platform/rtl/errors.h"

namespace rtl {

// True when an ordinary file (not a directory) exists at `path`.
bool FileExists(std::string_view path);
// True when a directory exists at `path`.
bool DirectoryExists(std::string_view path);
// Creates one directory level. Returns 0 or the Win32 error code (183 when it exists already,
// 3 when the parent is missing).
IoResult CreateDir(std::string_view path);
// Deletes a file. Returns 0 or the Win32 error code.
IoResult DeleteFile(std::string_view path);
// Makes `path` the working folder. Returns 0 or the Win32 error code (2 or 3 when it is missing
// or not a folder, 5 when refused); the working folder is then unchanged.
IoResult SetCurrentDir(std::string_view path);
// Puts the file `from` in place of `to` in one step (an existing `to` is replaced).
// Returns 0 or the Win32 error code; on failure `to` is unchanged.
IoResult ReplaceFile(std::string_view from, std::string_view to);
// The name `path` finally stands for after following symbolic links: itself when it is no link
// or names nothing; a link's missing target when the link dangles. Returns 0 and sets `target`,
// or the Win32 error code (1921 for a loop of links) with `target` unchanged.
IoResult FollowLinks(std::string_view path, std::string& target);

}  // namespace rtl
