// The high-score table: the ten best games by score, the earlier first on a
// tie, kept as scores.json in the profile (docs/replays.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Replay.h"

struct SScoreEntry {
  std::int32_t Score = 0;
  std::int64_t Date = 0;  // seconds since 1970-01-01 UTC when START was chosen
  EOutcome Outcome = EOutcome::Quit;
  std::uint32_t Continues = 0;
  std::string Replay;  // the replay's file name in replays/, or empty when none was saved
  bool operator==(const SScoreEntry&) const = default;
};

class CScoreTable {
 public:
  static constexpr std::size_t MaxEntries = 10;

  // Best first.
  const std::vector<SScoreEntry>& Entries() const { return List; }
  bool Empty() const { return List.empty(); }
  // Adds a game in its place, as the newest; false when it is not among the
  // ten best (the table is then unchanged).
  bool Add(const SScoreEntry& entry);
  // Whether an entry names this replay file.
  bool Keeps(std::string_view replay) const;
  // The index of the entry saved last, or -1 for an empty table: the one
  // added last or marked, otherwise the latest by date and name.
  int Newest() const;
  // Marks the entry of this replay as the one saved last (a table read from a
  // file does not say which it was).
  void MarkNewest(std::string_view replay);

  std::string ToJson() const;
  // Reads a whole scores.json strictly. A file of a newer format version sets
  // `newer` and is refused, as is anything damaged; `error` then says why in
  // one line, and the table is left as it was.
  bool FromJson(std::string_view text, std::string& error, bool& newer);

 private:
  std::vector<SScoreEntry> List;
  int Latest = -1;  // the index of the entry added or marked last, or -1
};

// Whether `a` ranks above `b`: the higher score, then the earlier game, then
// the earlier replay name.
bool RanksAbove(const SScoreEntry& a, const SScoreEntry& b);

// Whether `name` is one the game gives replays (20250601-140322.vkr,
// 20250601-140322-2.vkr, ...); the others in replays/ are a player's own.
bool IsGameReplayName(std::string_view name);
// Whether the replay named `a` was begun before `b`: the game's names by
// their date, then by their number as a number (X.vkr, X-2.vkr, X-10.vkr);
// the player's own names after them, as text.
bool ReplayNameBefore(std::string_view a, std::string_view b);

// "2025-06-01T14:03:22Z" for a time in seconds since 1970 UTC.
std::string IsoDate(std::int64_t seconds);
// The reverse, for exactly that shape and a real date; false otherwise.
bool ParseIsoDate(std::string_view text, std::int64_t& seconds);
