// The profile folder: the high-score table (scores.json) and the replays
// (replays/*.vkr) of the games played, kept safe from crashes, damage, full
// disks and a second copy of the game saving at the same time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "PracticeTable.h"
#include "Replay.h"
#include "ScoreTable.h"

// Where the game keeps a player's files: $XDG_DATA_HOME/verkuolin, or
// ~/.local/share/verkuolin when that is not set; empty when neither is known.
std::string DefaultProfileFolder();

// A path from the command line made absolute, so that it names the same file
// after the program has moved to its data; unchanged if that fails.
std::string AbsolutePath(const std::string& path);

// One line for the player, on standard error.
void ReportOnStderr(const std::string& message);
using CReport = std::function<void(const std::string&)>;

// Holds a folder's lock file (.lock) locked while it lives, so that two copies
// of the game take turns at the folder's files. Each folder has its own.
class CFolderLock {
 public:
  enum class EResult { Held, Busy, Failed };
  CFolderLock() = default;
  ~CFolderLock();
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;
  // Takes the lock, or says it is Busy (another copy holds it) without
  // waiting, or Failed with `error` set when the lock file cannot be opened.
  // A lock file that cannot be written (left by a run as root, or on a
  // read-only disk) is still locked through reading.
  EResult TryAcquire(const std::string& folder, std::string& error);
  // Waits as long as another copy holds it; false with `error` set otherwise.
  bool Acquire(const std::string& folder, std::string& error);

 private:
  bool Open(const std::string& folder, std::string& error);
  int Fd = -1;
};

// Saves a replay in `folder` under a name made of its date (UTC) that no file
// there has yet: 20250601-140322.vkr, then 20250601-140322-2.vkr and so on;
// a name another writer takes meanwhile is never replaced. The file is dated
// after every game replay there, whatever the clock says, so that its date
// tells the order they were saved in. Returns the name, or an empty string
// with `error` set.
std::string SaveReplayIn(const std::string& folder, const SReplay& replay, std::string& error);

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

// The profile's files, kept by a saver thread of its own so that the frame
// loop never waits for the disk or for another copy of the game: a game is
// shown in the table at once and saved as soon as the folder's lock is free.
class CProfile {
 public:
  static constexpr int KeptOtherReplays = 20;  // replays of games not in the table

  explicit CProfile(std::string folder, CReport report = ReportOnStderr);
  // Saves every game still waiting (Flush), then stops the saver.
  ~CProfile();
  CProfile(const CProfile&) = delete;
  CProfile& operator=(const CProfile&) = delete;

  const std::string& Folder() const { return Root; }
  std::string TablePath() const { return Root + "/scores.json"; }
  std::string ReplaysFolder() const { return Root + "/replays"; }

  // Reads the table. A damaged or unreadable one is set aside as
  // scores.bad-<date> and reported, and a fresh table begins; one of a newer
  // version is reported and left alone, and games are then not entered in it.
  void Load();
  // The table as last read or saved, with the games handed to SaveGame that
  // are not saved yet (or could not be).
  const CScoreTable& Table();

  // Hands over a game that has ended and returns at once. The saver keeps its
  // replay, enters it in the table (merged with whatever another copy of the
  // game saved meanwhile) and removes the replays no longer kept, waiting for
  // the lock as long as it takes. On a read-only or full disk it says so once
  // and saves nothing more in this run.
  void SaveGame(const SReplay& replay);
  // Waits until every game handed over is saved. When another copy keeps the
  // lock past ExitPatience, the replays are saved without entering them in
  // the table, and that is reported.
  void Flush();
  // Where the last practice game handed over (a replay marked as practice,
  // which SaveGame keeps among the replays of games not in the table and
  // never enters) was saved, once Flush has returned; empty if it could not be.
  std::string PracticeKeptAs();

  // Hands over a practice section's result and returns at once; the saver
  // keeps it in practice.json (merged with another copy's) when it is the
  // section's best. A damaged practice.json is set aside as
  // practice.bad-<date> like the table; one of a newer version is left alone.
  void SavePracticeBest(const SPracticeBest& best);
  // The best of each section, as read by Load and with every result since.
  CPracticeTable PracticeBests();
  std::string PracticePath() const { return Root + "/practice.json"; }

  static constexpr auto ExitPatience = std::chrono::seconds(30);

 private:
  enum class ERead { Read, Missing, Damaged, SetAside, Newer, Unusable };
  // Reads the table file into `table`. A damaged one is set aside when the
  // caller holds the lock (`locked`) and is otherwise only found Damaged.
  ERead ReadTable(CScoreTable& table, bool locked);
  ERead ReadPractice(CPracticeTable& table, bool locked);
  // A file of the profile read as the table is, and what its reports call it.
  struct SKeptFile {
    std::string Path;
    std::string AsidePrefix;  // a damaged one is moved to this, then the date
    const char* What;         // "the score table"
    const char* NotEntered;   // what then goes unsaved
    const char* Fresh;        // what begins in its place
    const char* AsideNote;    // said of the file set aside
  };
  template <class TKept>
  ERead ReadKept(const SKeptFile& file, TKept& table, bool locked);
  // Says a thing the first time only: a state that lasts is reported once.
  void ReportOnce(const std::string& message);
  void StopSaving(const std::string& why);
  void SaveInBackground();
  // Saves one game; false when another copy holds the lock (`unlocked`: save
  // its replay without taking the lock, and leave the table alone).
  bool TrySave(const SReplay& replay, bool unlocked);
  bool TrySaveBest(const SPracticeBest& best, bool unlocked);
  void MarkNewestSaved(CScoreTable& table) const;
  void RemoveUnkeptReplays(const CScoreTable& table, const std::string& saved);

  std::string Root;
  CReport Report;

  // The frame loop's.
  CScoreTable Shown;
  // The entries of the games in Waiting, as handed over (none for a practice game).
  std::deque<std::optional<SScoreEntry>> Unsaved;

  // Shared, under Mutex.
  std::mutex Mutex;
  std::condition_variable Changed;
  // Handed over, not saved yet, oldest first: games and practice results.
  using SJob = std::variant<SReplay, SPracticeBest>;
  std::deque<SJob> Waiting;
  CScoreTable Posted;           // the saver's table after the last game it saved
  bool Fresh = false;           // Posted is newer than what Shown was made from
  std::string PracticeReplay;   // where the saver kept the last practice game
  CPracticeTable PracticeKept;  // every section's best known to this run
  std::optional<std::chrono::steady_clock::time_point> FlushBegan;
  bool Ending = false;
  std::thread Saver;

  // The saver's (and Load's while the saver is idle).
  CScoreTable Scores;
  bool Saving = true;  // false after a write failed
  std::vector<std::string> Reported;
};
