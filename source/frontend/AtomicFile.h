// Files a player keeps (scores, replays, settings): written whole or not at
// all, and set aside rather than lost when they are found damaged.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

// Replaces `path` with `bytes`: they go to a temporary file in the same folder,
// are flushed to the disk, and the temporary is renamed over `path`, so that a
// crash or power cut at any moment leaves either the old file or the new one.
// A symbolic link is written through: its target is replaced, in the target's
// folder, and the link stays. The file keeps its mode (a new one gets 0600).
// Temporaries an earlier write of the same file left in a crash are removed.
// On failure the old file is untouched, no temporary is left behind, and
// `error` says what went wrong in one line (a read-only or full disk, or a
// folder that could not be flushed, among it).
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

// Creates `path` with `bytes`, whole or not at all as above, but never over an
// existing file: when the name is taken, false with `taken` set and nothing
// changed. The file's modification time is set to `modified`.
bool CreateFileAtomically(const std::string& path, std::string_view bytes, const timespec& modified,
                          bool& taken, std::string& error);

// Removes from `folder` the temporaries of files whose names `ours` accepts
// that a write cut short by a crash left behind. A temporary being written
// right now is never touched: its writer holds it locked.
void RemoveStaleTemporaries(const std::string& folder,
                            const std::function<bool(std::string_view)>& ours);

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

// Makes `path` and any missing parent folders (mode 0700 for new ones), each
// new one's entry flushed to the disk in its parent.
bool MakeFolders(const std::string& path, std::string& error);
