// The profile folder: the high-score table (scores.json) and the replays
// (replays/*.vkr) of the games played, kept safe from crashes, damage, full
// disks and a second copy of the game saving at the same time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Replay.h"
#include "ScoreTable.h"

// Where the game keeps a player's files: $XDG_DATA_HOME/verkuolin, or
// ~/.local/share/verkuolin when that is not set; empty when neither is known.
std::string DefaultProfileFolder();

// One line for the player, on standard error.
void ReportOnStderr(const std::string& message);
using CReport = std::function<void(const std::string&)>;

// Holds a folder's lock file (.lock) locked while it lives, so that two copies
// of the game take turns at the folder's files.
class CFolderLock {
 public:
  CFolderLock() = default;
  ~CFolderLock();
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;
  // Waits up to a few seconds for the lock; false with `error` set otherwise.
  bool Acquire(const std::string& folder, std::string& error);

 private:
  int Fd = -1;
};

// Saves a replay in `folder` (which must exist and whose lock the caller
// holds) under a name made of its date (UTC) that no file there has yet:
// 20250601-140322.vkr, then 20250601-140322-2.vkr and so on. Returns the
// name, or an empty string with `error` set.
std::string SaveReplayIn(const std::string& folder, const SReplay& replay, std::string& error);

// Whether `name` is one the game gives replays; the others in replays/ are
// a player's own and never removed.
bool IsGameReplayName(const std::string& name);

// A folder where every game's replay is saved and nothing is removed (shtsim
// --save-replays). The first failure to save is reported and ends saving.
class CReplayFolder {
 public:
  explicit CReplayFolder(std::string folder, CReport report = ReportOnStderr);
  void Save(const SReplay& replay);

 private:
  std::string Folder;
  CReport Report;
  bool Saving = true;
};

class CProfile {
 public:
  static constexpr int KeptOtherReplays = 20;  // replays of games not in the table

  explicit CProfile(std::string folder, CReport report = ReportOnStderr);

  const std::string& Folder() const { return Root; }
  std::string TablePath() const { return Root + "/scores.json"; }
  std::string ReplaysFolder() const { return Root + "/replays"; }

  // Reads the table. A damaged or unreadable one is set aside as
  // scores.bad-<date> and reported, and a fresh table begins; one of a newer
  // version is reported and left alone, and games are then not entered in it.
  void Load();
  // The table as last read or saved (with the games of this run that could
  // not be saved).
  const CScoreTable& Table() const { return Scores; }

  // Keeps a game that has ended: its replay, its place in the table (merged
  // with whatever another copy of the game saved meanwhile), and removes the
  // replays no longer kept. On a read-only or full disk it says so once and
  // saves nothing more in this run.
  void SaveGame(const SReplay& replay);
  // Keeps a practice game's replay, never entered in the table but counted
  // among the replays of games not in it; the path it is kept at, or an
  // empty string when it could not be saved.
  std::string SavePractice(const SReplay& replay);

 private:
  enum class ERead { Read, Missing, Damaged, SetAside, Newer, Unusable };
  // Reads the table file into `table`. A damaged one is set aside when the
  // caller holds the lock (`locked`) and is otherwise only found Damaged.
  ERead ReadTable(CScoreTable& table, bool locked);
  // Says a thing the first time only: a state that lasts is reported once.
  void ReportOnce(const std::string& message);
  void StopSaving(const std::string& why);
  // Under `lock`, taken here: the replay saved in replays/, its name, or an
  // empty string when it could not be (`why` then says so).
  std::string StoreReplay(const SReplay& replay, CFolderLock& lock, std::string& why);
  void RemoveUnkeptReplays(const CScoreTable& table);
  void RemoveStaleTemporaries();

  std::string Root;
  CReport Report;
  CScoreTable Scores;
  bool Saving = true;   // false after a write failed
  bool Pruning = true;  // false once a damaged table was set aside: keep every replay
  std::vector<std::string> Reported;
};
