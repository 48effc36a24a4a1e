// Files a player keeps (scores, replays, settings): written whole or not at
// all, and set aside rather than lost when they are found damaged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Replaces `path` with `bytes`: they go to a temporary file in the same folder,
// are flushed to the disk, and the temporary is renamed over `path`, so that a
// crash or power cut at any moment leaves either the old file or the new one.
// On failure the old file is untouched, no temporary is left behind, and
// `error` says what went wrong in one line (a read-only or full disk among it).
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

// Reads a whole file. False with `error` set when it cannot be read; a missing
// file sets `missing` instead of being an error.
bool ReadWholeFile(const std::string& path, std::string& bytes, bool& missing, std::string& error);
// The same, for a file that must be a regular one of at most `limit` bytes: a
// device, a FIFO or a folder is refused at once rather than read for ever or
// waited on.
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, bool& missing,
                     std::string& error);

// Renames a damaged `path` to `path` + `suffix` + the date and time (with a
// number added if that name is taken), so that nothing a player kept is ever
// deleted. Returns the new name, or an empty string with `error` set.
std::string MoveAside(const std::string& path, const std::string& suffix, std::string& error);
// The same, for a new name of `asidePrefix` + the date and time: "scores.bad-"
// sets scores.json aside as scores.bad-20250601-140322.
std::string MoveAsideAs(const std::string& path, const std::string& asidePrefix,
                        std::string& error);

// Makes `path` and any missing parent folders (mode 0700 for new ones).
bool MakeFolders(const std::string& path, std::string& error);
