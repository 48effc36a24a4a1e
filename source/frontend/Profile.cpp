/*
 * Saves finished games and practice results in the player's folder on a background thread, so that
 * play does not wait for the disk. SaveGame and SavePracticeBest queue a job under the mutex and
 * wake the saver, which locks the folder, reads the file afresh, adds the result and replaces the
 * file. A finished job leaves the queue as the saver's table is copied to Posted, from which Table
 * builds what is shown, with the games still queued added. Load flushes first because it works on
 * the saver's own state, and the destructor flushes before it ends the thread.
 */
#include "Profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <variant>

#include "AtomicFile.h"

namespace {

namespace fs = std::filesystem;

// How often the saver tries the lock again while another copy holds it.
constexpr auto LockRetry = std::chrono::milliseconds(50);
// How long the end of a run waits for the lock before saying why it waits.
constexpr auto LockPatience = std::chrono::seconds(5);
constexpr std::string_view AsidePrefix = "scores.bad-";
constexpr std::string_view PracticeAsidePrefix = "practice.bad-";
constexpr std::int64_t NanosecondsPerSecond = 1000000000;

// 20250601-140322 from a replay's date.
std::string Stamp(std::int64_t date) {
  constexpr std::int64_t LastDate = 253402300799;  // 9999-12-31T23:59:59Z
  // The clamp keeps the year at four digits, which the fixed positions below count on. A date
  // before 1970 gives 19700101-000000.
  const std::string iso = IsoDate(std::clamp(date, std::int64_t{0}, LastDate));
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + "-" + iso.substr(11, 2) +
         iso.substr(14, 2) + iso.substr(17, 2);
}

// The number of a game replay's name: 1 for 20250601-140322.vkr, 2 for -2.
unsigned long long NumberOf(const std::string& name) {
  // Starting at 9 passes the dash between date and time, at 8: in 20250601-140322-12.vkr the one
  // at 15 is found, and strtoull reads 12 and stops at the dot.
  const std::size_t dash = name.find('-', 9);
  return dash == std::string::npos ? 1 : std::strtoull(name.c_str() + dash + 1, nullptr, 10);
}

std::string PathIn(const std::string& folder, const std::string& name) {
  std::string path = folder;
  path += '/';
  path += name;
  return path;
}

// A folder that cannot be read gives no names, and an error midway gives those read so far;
// callers are not told. The names come in no set order.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

// When a file was last written, in nanoseconds; 0 when it cannot be told.
std::int64_t SavedAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return std::int64_t{info.st_mtim.tv_sec} * NanosecondsPerSecond + info.st_mtim.tv_nsec;
}

// A game replay's place in the order the games were saved: by its file's
// date (which saving keeps from going back), then by its name.
struct SSaved {
  std::int64_t At = 0;
  std::string Name;
  bool operator<(const SSaved& other) const {
    return At != other.At ? At < other.At : ReplayNameBefore(Name, other.Name);
  }
};

bool IsGameReplayFile(std::string_view name) { return IsGameReplayName(name); }

}  // namespace

// An XDG_DATA_HOME that is unset or not absolute is passed over for HOME, and such a HOME for the
// user's entry in the password database. The result is empty when none of them gives an absolute
// path.
std::string DefaultProfileFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/verkuolin";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/share/verkuolin";
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

void ReportOnStderr(const std::string& message) {
  std::fprintf(stderr, "verkuolin: %s\n", message.c_str());
}

CFolderLock::~CFolderLock() {
  if (Fd >= 0) ::close(Fd);  // closing releases the lock
}

bool CFolderLock::Open(const std::string& folder, std::string& error) {
  if (Fd >= 0) return true;
  const std::string path = folder + "/.lock";
  // Readable by all, so that a run as root leaves a lock the player can still take.
  Fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // flock does not need a descriptor open for writing, so a lock file that can only be read still
  // serves, provided it exists.
  if (Fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (Fd < 0) error = "cannot lock " + folder + ": " + std::strerror(errno);
  return Fd >= 0;
}

// Never waits: Busy means that another holder has the lock and a later try may get it, Failed that
// it cannot be had at all. Once taken, the lock lasts until this object is destroyed.
CFolderLock::EResult CFolderLock::TryAcquire(const std::string& folder, std::string& error) {
  if (!Open(folder, error)) return EResult::Failed;
  while (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return EResult::Busy;
    error = "cannot lock " + folder + ": " + std::strerror(errno);
    return EResult::Failed;
  }
  return EResult::Held;
}

bool CFolderLock::Acquire(const std::string& folder, std::string& error) {
  if (!Open(folder, error)) return false;
  while (::flock(Fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error = "cannot lock " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Returns the name of the new file, or an empty string on failure. With 20250601-140322.vkr and
// 20250601-140322-3.vkr in the folder, the next game of that second becomes -4, though -2 is free.
std::string SaveReplayIn(const std::string& folder, const SReplay& replay, std::string& error) {
  // Numbers only grow within a second, even after older ones were removed,
  // so that a name's number keeps telling the newer game.
  const std::string stamp = Stamp(replay.Date);
  unsigned long long last = 0;
  std::int64_t latest = 0;
  for (const std::string& name : NamesIn(folder)) {
    if (!IsGameReplayName(name)) continue;
    latest = std::max(latest, SavedAt(PathIn(folder, name)));
    if (name.compare(0, stamp.size(), stamp) == 0) last = std::max(last, NumberOf(name));
  }
  // After every replay here, even those a clock running ahead dated in the future.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t at =
      std::max(std::int64_t{now.tv_sec} * NanosecondsPerSecond + now.tv_nsec, latest + 1);
  const timespec modified{static_cast<time_t>(at / NanosecondsPerSecond),
                          static_cast<long>(at % NanosecondsPerSecond)};
  const std::string bytes = EncodeReplay(replay);
  for (unsigned long long n = last + 1;; n++) {
    std::string name = stamp;
    if (n > 1) name += "-" + std::to_string(n);
    name += ".vkr";
    bool taken = false;
    if (CreateFileAtomically(PathIn(folder, name), bytes, modified, taken, error)) return name;
    if (!taken) return {};
  }
}

CReplayFolder::CReplayFolder(std::string folder, CReport report)
    : Folder(std::move(folder)), Report(std::move(report)) {}

// Works on the caller's thread and waits for the lock as long as another holds it. The first
// failure ends saving for this object, so the report comes once.
void CReplayFolder::Save(const SReplay& replay) {
  if (!Saving) return;
  std::string error;
  CFolderLock lock;
  if (MakeFolders(Folder, error) && lock.Acquire(Folder, error)) {
    RemoveStaleTemporaries(Folder, IsGameReplayFile);
    if (!SaveReplayIn(Folder, replay, error).empty()) return;
  }
  Report("cannot save replays in " + Folder + ": " + error + "; no more are saved there");
  Saving = false;
}

CProfile::CProfile(std::string folder, CReport report)
    : Root(std::move(folder)), Report(std::move(report)) {}

CProfile::~CProfile() {
  // The flush empties the queue before Ending is set. The thread must be joined before the members
  // it uses are destroyed; it exists only if something was saved.
  Flush();
  {
    const std::lock_guard<std::mutex> hold(Mutex);
    Ending = true;
  }
  Changed.notify_all();
  if (Saver.joinable()) Saver.join();
}

// Reads a kept file and says what may be done next. After Missing or SetAside a fresh file can be
// written; after Newer or Unusable the one there must be left alone. Damaged is the answer only
// without the lock: nothing has been moved or reported, and the caller may read again once it
// holds the lock.
template <class TKept>
CProfile::ERead CProfile::ReadKept(const SKeptFile& file, TKept& table, bool locked) {
  std::string bytes;
  std::string why;
  bool missing = false;
  if (!ReadWholeFile(file.Path, bytes, missing, why)) {
    if (missing) return ERead::Missing;
  } else {
    bool newer = false;
    if (table.FromJson(bytes, why, newer)) return ERead::Read;
    if (newer) {
      ReportOnce(std::string(file.What) + " " + file.Path + " is " + why +
                 "; it is left as it is, and " + file.NotEntered + " are not entered in it");
      return ERead::Newer;
    }
    why = file.Path + " is damaged (" + why + ")";
  }
  if (!locked) return ERead::Damaged;
  std::string error;
  const std::string aside = MoveAsideAs(file.Path, PathIn(Root, file.AsidePrefix), error);
  if (aside.empty()) {
    ReportOnce(std::string(file.What) + ": " + why + ", and " + error + "; " + file.NotEntered +
               " are not entered in it");
    return ERead::Unusable;
  }
  Report(std::string(file.What) + ": " + why + "; it is kept as " + aside + ", and a fresh " +
         file.Fresh + " begins" + file.AsideNote);
  return ERead::SetAside;
}

CProfile::ERead CProfile::ReadTable(CScoreTable& table, bool locked) {
  const SKeptFile file{TablePath(),       std::string(AsidePrefix),
                       "the score table", "this game's scores",
                       "table",           " (every replay is kept while that file is there)"};
  const ERead read = ReadKept(file, table, locked);
  if (read == ERead::Read) MarkNewestSaved(table);
  return read;
}

CProfile::ERead CProfile::ReadPractice(CPracticeTable& table, bool locked) {
  const SKeptFile file{PracticePath(),         std::string(PracticeAsidePrefix),
                       "the practice results", "this game's results",
                       "record of them",       ""};
  return ReadKept(file, table, locked);
}

// The whole text is compared, so trouble met again at each save is told once, but a new reason is
// told.
void CProfile::ReportOnce(const std::string& message) {
  if (std::find(Reported.begin(), Reported.end(), message) != Reported.end()) return;
  Reported.push_back(message);
  Report(message);
}

void CProfile::Load() {
  // The saver is idle from here on: no game is handed over meanwhile.
  Flush();
  CScoreTable table;
  ERead read = ReadTable(table, false);
  if (read == ERead::Damaged) {
    // Only under the lock: another copy may be replacing the file right now.
    // While it holds the lock, the next save sets the table aside.
    CFolderLock lock;
    std::string error;
    if (lock.TryAcquire(Root, error) == CFolderLock::EResult::Held) {
      table = CScoreTable();
      read = ReadTable(table, true);
    }
  }
  // A missing file or one set aside counts as an empty table; after the other results the scores
  // already held stay.
  if (read == ERead::Read || read == ERead::Missing || read == ERead::SetAside) Scores = table;
  CPracticeTable practice;
  if (ReadPractice(practice, false) == ERead::Damaged) {
    CFolderLock lock;
    std::string error;
    if (lock.TryAcquire(Root, error) == CFolderLock::EResult::Held) {
      practice = CPracticeTable();
      ReadPractice(practice, true);
    }
  }
  const std::lock_guard<std::mutex> hold(Mutex);
  Posted = Scores;
  Fresh = true;
  // Merged and not assigned, so that a best of this run that never reached the file survives a
  // reload.
  PracticeKept.Merge(practice);
}

// Shown is changed here and in SaveGame, there outside the mutex, so both belong to one thread;
// the saver touches only Posted.
const CScoreTable& CProfile::Table() {
  const std::lock_guard<std::mutex> hold(Mutex);
  if (Fresh) {
    Fresh = false;
    // Unsaved and Waiting grow together, but the saver shortens only Waiting, so the surplus at
    // the front of Unsaved is already dealt with in Posted. With 3 entries here and 1 job waiting,
    // two are dropped and the last is added to the fresh table.
    Shown = Posted;
    while (Unsaved.size() > Waiting.size()) Unsaved.pop_front();
    for (const std::optional<SScoreEntry>& entry : Unsaved) {
      if (entry) Shown.Add(*entry);
    }
  }
  return Shown;
}

void CProfile::SaveGame(const SReplay& replay) {
  std::optional<SScoreEntry> entry;
  if (!replay.Practice) entry = {replay.Score, replay.Date, replay.Outcome, replay.Continues, ""};
  {
    const std::lock_guard<std::mutex> hold(Mutex);
    Waiting.emplace_back(replay);
    Unsaved.push_back(entry);
    // Cleared so that PracticeKeptAs does not name the previous practice game's file while this
    // one waits.
    if (replay.Practice) PracticeReplay.clear();
    if (!Saver.joinable()) Saver = std::thread(&CProfile::SaveInBackground, this);
  }
  if (entry) Shown.Add(*entry);
  Changed.notify_all();
}

std::string CProfile::PracticeKeptAs() {
  const std::lock_guard<std::mutex> hold(Mutex);
  return PracticeReplay;
}

void CProfile::SavePracticeBest(const SPracticeBest& best) {
  {
    const std::lock_guard<std::mutex> hold(Mutex);
    // Only a better result is worth a write.
    if (!PracticeKept.Add(best)) return;
    Waiting.emplace_back(best);
    // An empty entry for a job without a score: Table compares the lengths of the two queues, and
    // without it a game already in Posted would be added again.
    Unsaved.emplace_back();
    if (!Saver.joinable()) Saver = std::thread(&CProfile::SaveInBackground, this);
  }
  Changed.notify_all();
}

CPracticeTable CProfile::PracticeBests() {
  const std::lock_guard<std::mutex> hold(Mutex);
  return PracticeKept;
}

// Returns once the queue is empty. FlushBegan starts the saver's count of the time waited, so only
// during a flush can it report a held lock or go on without it; otherwise it keeps trying.
void CProfile::Flush() {
  std::unique_lock<std::mutex> hold(Mutex);
  if (Waiting.empty()) return;
  FlushBegan = std::chrono::steady_clock::now();
  Changed.notify_all();
  Changed.wait(hold, [this] { return Waiting.empty(); });
  FlushBegan.reset();
}

// Takes the jobs in order, with the mutex released while files are written. A job that meets a
// held lock stays at the front and is tried again after 50 ms or at the next wake, so no later job
// overtakes it.
void CProfile::SaveInBackground() {
  bool waitReported = false;
  std::unique_lock<std::mutex> hold(Mutex);
  for (;;) {
    Changed.wait(hold, [this] { return !Waiting.empty() || Ending; });
    // Ending alone does not stop the thread: what still waits is saved first.
    if (Waiting.empty()) return;
    const SJob job = Waiting.front();
    const auto waited = FlushBegan.has_value() ? std::chrono::steady_clock::now() - *FlushBegan
                                               : std::chrono::steady_clock::duration::zero();
    hold.unlock();
    if (waited > LockPatience && !waitReported) {
      waitReported = true;
      Report("waiting for another copy of the game to finish saving in " + Root);
    }
    const bool unlocked = waited > ExitPatience;
    const bool saved = std::holds_alternative<SReplay>(job)
                           ? TrySave(std::get<SReplay>(job), unlocked)
                           : TrySaveBest(std::get<SPracticeBest>(job), unlocked);
    hold.lock();
    if (!saved) {
      Changed.wait_for(hold, LockRetry);
      continue;
    }
    // Removed only now, so that Flush cannot return while the job is being written. Posted changes
    // under the same hold, so Table never sees the shorter queue with the old scores.
    Waiting.pop_front();
    Posted = Scores;
    Fresh = true;
    Changed.notify_all();
  }
}

// No later job turns saving on again: games then go only into this run's table, and practice bests
// are not written.
void CProfile::StopSaving(const std::string& why) {
  Report("cannot save: " + why + "; the game goes on without saving scores or replays");
  Saving = false;
}

// False means only that a lock was held; no replay or table has been written then, so the job can
// be run again from its start. All other ends, failures included, are true and finish the job. The
// replay is written before the table, so that an entry can carry the name its file really got.
bool CProfile::TrySave(const SReplay& replay, bool unlocked) {
  SScoreEntry entry{replay.Score, replay.Date, replay.Outcome, replay.Continues, ""};
  // A game that could not be entered in the file stays in this run's table;
  // a practice game is never entered in either.
  const auto keepUnsaved = [&] {
    if (!replay.Practice) Scores.Add(entry);
    return true;
  };
  std::string error;
  if (Saving && !MakeFolders(ReplaysFolder(), error)) StopSaving(error);
  // The table's folder and the replays' each under its own lock, which every
  // writer in either takes.
  CFolderLock tableLock;
  CFolderLock replaysLock;
  const std::pair<CFolderLock*, std::string> locks[] = {{&tableLock, Root},
                                                        {&replaysLock, ReplaysFolder()}};
  for (const auto& [lock, folder] : locks) {
    if (!Saving || unlocked) break;
    const CFolderLock::EResult taken = lock->TryAcquire(folder, error);
    // Leaving destroys both lock objects, so a first lock already taken is not held while the
    // second is waited for.
    if (taken == CFolderLock::EResult::Busy) return false;
    if (taken == CFolderLock::EResult::Failed) StopSaving(error);
  }
  if (!Saving) return keepUnsaved();
  RemoveStaleTemporaries(Root, [](std::string_view name) { return name == "scores.json"; });
  RemoveStaleTemporaries(ReplaysFolder(), IsGameReplayFile);
  entry.Replay = SaveReplayIn(ReplaysFolder(), replay, error);
  if (replay.Practice) {
    const std::lock_guard<std::mutex> hold(Mutex);
    PracticeReplay = entry.Replay.empty() ? "" : PathIn(ReplaysFolder(), entry.Replay);
  }
  if (entry.Replay.empty()) {
    StopSaving(error);
    return keepUnsaved();
  }
  // Rewriting the table without its lock could wipe out what the other copy is entering; the
  // replay is a file of its own and can be kept.
  if (unlocked) {
    Report("another copy of the game kept " + Root + " locked for too long: the game of " +
           IsoDate(replay.Date) + " is kept as " + PathIn(ReplaysFolder(), entry.Replay) +
           (replay.Practice ? "" : " but not entered in the table"));
    return keepUnsaved();
  }
  // What the table holds now, another copy's games included.
  CScoreTable table;
  const ERead read = ReadTable(table, true);
  if (read == ERead::Newer || read == ERead::Unusable) return keepUnsaved();
  if (!replay.Practice && table.Add(entry) &&
      !WriteFileAtomically(TablePath(), table.ToJson(), error)) {
    StopSaving(error);
    return keepUnsaved();
  }
  if (!replay.Practice) Scores = table;
  RemoveUnkeptReplays(table, entry.Replay);
  return true;
}

// Answers as TrySave does, false only for a held lock. No replay is written, so the lock on the
// profile folder is enough.
bool CProfile::TrySaveBest(const SPracticeBest& best, bool unlocked) {
  // Without the lock another copy's results could be lost: they wait for the next run.
  if (!Saving || unlocked) return true;
  std::string error;
  CFolderLock lock;
  const CFolderLock::EResult taken = lock.TryAcquire(Root, error);
  if (taken == CFolderLock::EResult::Busy) return false;
  if (taken == CFolderLock::EResult::Failed) {
    StopSaving(error);
    return true;
  }
  RemoveStaleTemporaries(Root, [](std::string_view name) { return name == "practice.json"; });
  // What the file holds now, another copy's results included.
  CPracticeTable table;
  const ERead read = ReadPractice(table, true);
  if (read == ERead::Newer || read == ERead::Unusable) return true;
  if (table.Add(best) && !WriteFileAtomically(PracticePath(), table.ToJson(), error)) {
    StopSaving(error);
    return true;
  }
  // Brings in better results that another copy has saved. The mutex is taken only here, so the
  // game can read its bests while the file is worked on.
  const std::lock_guard<std::mutex> hold(Mutex);
  PracticeKept.Merge(table);
  return true;
}

// Goes by the dates of the replay files, with the name to settle a tie. Entries with no replay, or
// whose file has no date to read, are passed over, and if none is left nothing is marked.
void CProfile::MarkNewestSaved(CScoreTable& table) const {
  std::optional<SSaved> newest;
  for (const SScoreEntry& e : table.Entries()) {
    if (e.Replay.empty()) continue;
    SSaved saved{SavedAt(PathIn(ReplaysFolder(), e.Replay)), e.Replay};
    if (saved.At != 0 && (!newest || *newest < saved)) newest = std::move(saved);
  }
  if (newest) table.MarkNewest(newest->Name);
}

// Deletes the oldest replays that no table names, beyond a set number. It must follow the writing
// of the table, whose entries decide what stays, and needs both locks held.
void CProfile::RemoveUnkeptReplays(const CScoreTable& table, const std::string& saved) {
  // The games of a table set aside are kept as well: all of them while one
  // cannot be read to tell which they were.
  std::vector<CScoreTable> aside;
  for (const std::string& name : NamesIn(Root)) {
    if (!name.starts_with(AsidePrefix)) continue;
    std::string bytes;
    std::string error;
    bool missing = false;
    bool newer = false;
    CScoreTable old;
    if (ReadWholeFile(PathIn(Root, name), bytes, missing, error) &&
        old.FromJson(bytes, error, newer)) {
      aside.push_back(std::move(old));
    } else if (!missing) {
      return;
    }
  }
  const auto kept = [&](const std::string& name) {
    return name == saved || table.Keeps(name) ||
           std::any_of(aside.begin(), aside.end(),
                       [&name](const CScoreTable& old) { return old.Keeps(name); });
  };
  std::vector<SSaved> others;
  for (const std::string& name : NamesIn(ReplaysFolder())) {
    if (IsGameReplayName(name) && !kept(name)) {
      others.push_back({SavedAt(PathIn(ReplaysFolder(), name)), name});
    }
  }
  // The game just saved, when not in the table, is the newest of the others.
  const std::size_t keep = KeptOtherReplays - (table.Keeps(saved) ? 0 : 1);
  if (others.size() <= keep) return;
  // The comparison is turned round to put the newest first, so the loop removes from the oldest
  // end.
  std::sort(others.begin(), others.end(), [](const SSaved& a, const SSaved& b) { return b < a; });
  for (std::size_t i = keep; i < others.size(); i++) {
    const std::string path = PathIn(ReplaysFolder(), others[i].Name);
    // A file that is already gone needs no report; other failures are told, and the loop goes on
    // to the next.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      ReportOnce("cannot remove the old replay " + path + ": " + std::strerror(errno));
    }
  }
}
