#include "Profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "AtomicFile.h"

namespace {

namespace fs = std::filesystem;

// How long a save waits for another copy of the game to finish its own; a
// save takes milliseconds, so a longer wait means that copy is stuck.
constexpr auto LockPatience = std::chrono::seconds(5);
constexpr auto LockRetry = std::chrono::milliseconds(10);

constexpr std::string_view ReplayExtension = ".vkr";
constexpr std::string_view TemporaryMark = ".tmp-";  // WriteFileAtomically's temporaries
constexpr std::size_t TemporaryTail = 6;             // the random letters after the mark

bool Digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 20250601-140322 from a replay's date.
std::string Stamp(std::int64_t date) {
  constexpr std::int64_t LastDate = 253402300799;  // 9999-12-31T23:59:59Z
  const std::string iso = IsoDate(std::clamp(date, std::int64_t{0}, LastDate));
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + "-" + iso.substr(11, 2) +
         iso.substr(14, 2) + iso.substr(17, 2);
}

// A game replay's name in time order: its stamp, then its number (1 when none).
struct SReplayName {
  std::string Stamp;
  unsigned long long Number = 1;
  std::string Name;
};

SReplayName ParseReplayName(const std::string& name) {
  SReplayName parsed{name.substr(0, 15), 1, name};
  const std::string_view rest =
      std::string_view(name).substr(15, name.size() - 15 - ReplayExtension.size());
  if (!rest.empty())
    parsed.Number = std::strtoull(std::string(rest.substr(1)).c_str(), nullptr, 10);
  return parsed;
}

std::string PathIn(const std::string& folder, const std::string& name) {
  std::string path = folder;
  path += '/';
  path += name;
  return path;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// A temporary left by a write that was cut short, of a file named `ours`.
bool StaleTemporary(const std::string& name, bool (*ours)(std::string_view)) {
  const std::size_t mark = name.rfind(TemporaryMark);
  if (mark == std::string::npos || name.size() - mark - TemporaryMark.size() != TemporaryTail) {
    return false;
  }
  return ours(std::string_view(name).substr(0, mark));
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

}  // namespace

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

void ReportOnStderr(const std::string& message) {
  std::fprintf(stderr, "verkuolin: %s\n", message.c_str());
}

CFolderLock::~CFolderLock() {
  if (Fd >= 0) ::close(Fd);  // closing releases the lock
}

bool CFolderLock::Acquire(const std::string& folder, std::string& error) {
  const std::string path = folder + "/.lock";
  Fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (Fd < 0) {
    error = "cannot lock " + folder + ": " + std::strerror(errno);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + LockPatience;
  while (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error = "cannot lock " + folder + ": " + std::strerror(errno);
    } else if (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(LockRetry);
      continue;
    } else {
      error = "another copy of the game has kept " + folder + " locked for seconds";
    }
    ::close(Fd);
    Fd = -1;
    return false;
  }
  return true;
}

bool IsGameReplayName(const std::string& name) {
  const std::string_view n(name);
  if (n.size() < 15 + ReplayExtension.size() || !n.ends_with(ReplayExtension)) return false;
  if (!Digits(n.substr(0, 8)) || n[8] != '-' || !Digits(n.substr(9, 6))) return false;
  const std::string_view rest = n.substr(15, n.size() - 15 - ReplayExtension.size());
  if (rest.empty()) return true;
  // -2, -3, ...: never -0, -1 or a leading zero, so that each name has one reading.
  return rest.size() >= 2 && rest.size() <= 10 && rest[0] == '-' && Digits(rest.substr(1)) &&
         rest[1] != '0' && rest != "-1";
}

std::string SaveReplayIn(const std::string& folder, const SReplay& replay, std::string& error) {
  // Numbers only grow within a second, even after older ones were removed,
  // so that a name's number keeps telling the newer game.
  const std::string stamp = Stamp(replay.Date);
  unsigned long long last = 0;
  for (const std::string& name : NamesIn(folder)) {
    if (IsGameReplayName(name) && name.compare(0, stamp.size(), stamp) == 0) {
      last = std::max(last, ParseReplayName(name).Number);
    }
  }
  std::string name;
  for (unsigned long long n = last + 1;; n++) {
    name = stamp;
    if (n > 1) name += "-" + std::to_string(n);
    name += ReplayExtension;
    if (!Exists(PathIn(folder, name))) break;
  }
  if (!WriteFileAtomically(PathIn(folder, name), EncodeReplay(replay), error)) return {};
  return name;
}

CReplayFolder::CReplayFolder(std::string folder, CReport report)
    : Folder(std::move(folder)), Report(std::move(report)) {}

void CReplayFolder::Save(const SReplay& replay) {
  if (!Saving) return;
  std::string error;
  CFolderLock lock;
  if (!MakeFolders(Folder, error) || !lock.Acquire(Folder, error) ||
      SaveReplayIn(Folder, replay, error).empty()) {
    Report("cannot save replays in " + Folder + ": " + error + "; no more are saved there");
    Saving = false;
  }
}

CProfile::CProfile(std::string folder, CReport report)
    : Root(std::move(folder)), Report(std::move(report)) {}

CProfile::ERead CProfile::ReadTable(CScoreTable& table, bool locked) {
  const std::string path = TablePath();
  std::string bytes;
  std::string why;
  bool missing = false;
  if (!ReadWholeFile(path, bytes, missing, why)) {
    if (missing) return ERead::Missing;
  } else {
    bool newer = false;
    if (table.FromJson(bytes, why, newer)) return ERead::Read;
    if (newer) {
      ReportOnce("the score table " + path + " is " + why +
                 "; it is left as it is, and this game's scores are not entered in it");
      return ERead::Newer;
    }
    why = path + " is damaged (" + why + ")";
  }
  if (!locked) return ERead::Damaged;
  std::string error;
  const std::string aside = MoveAsideAs(path, Root + "/scores.bad-", error);
  if (aside.empty()) {
    ReportOnce("the score table: " + why + ", and " + error + "; scores are not entered in it");
    return ERead::Unusable;
  }
  Report("the score table: " + why + "; it is kept as " + aside +
         ", and a fresh table begins (every replay is kept)");
  // Its games' replays are no longer named by any table: none is removed in this run.
  Pruning = false;
  return ERead::SetAside;
}

void CProfile::ReportOnce(const std::string& message) {
  if (std::find(Reported.begin(), Reported.end(), message) != Reported.end()) return;
  Reported.push_back(message);
  Report(message);
}

void CProfile::Load() {
  CScoreTable table;
  ERead read = ReadTable(table, false);
  if (read == ERead::Damaged) {
    // Only under the lock: another copy may be replacing the file right now.
    CFolderLock lock;
    std::string error;
    if (lock.Acquire(Root, error)) {
      table = CScoreTable();
      read = ReadTable(table, true);
    } else {
      ReportOnce("the score table " + TablePath() + " cannot be read, and " + error);
      read = ERead::Unusable;
    }
  }
  if (read == ERead::Read || read == ERead::Missing || read == ERead::SetAside) Scores = table;
}

void CProfile::StopSaving(const std::string& why) {
  Report("cannot save: " + why + "; the game goes on without saving scores or replays");
  Saving = false;
}

void CProfile::SaveGame(const SReplay& replay) {
  SScoreEntry entry{replay.Score, replay.Date, replay.Outcome, replay.Continues, ""};
  if (!Saving) {
    Scores.Add(entry);
    return;
  }
  CFolderLock lock;
  std::string error;
  entry.Replay = StoreReplay(replay, lock, error);
  if (entry.Replay.empty()) {
    Scores.Add(entry);
    return;
  }
  // What the table holds now, another copy's games included.
  CScoreTable table;
  const ERead read = ReadTable(table, true);
  if (read == ERead::Newer || read == ERead::Unusable) {
    Scores.Add(entry);
    return;
  }
  if (table.Add(entry) && !WriteFileAtomically(TablePath(), table.ToJson(), error)) {
    StopSaving(error);
    Scores.Add(entry);
    return;
  }
  Scores = table;
  if (Pruning) RemoveUnkeptReplays(table);
}

std::string CProfile::StoreReplay(const SReplay& replay, CFolderLock& lock, std::string& why) {
  if (!MakeFolders(ReplaysFolder(), why)) {
    StopSaving(why);
    return "";
  }
  if (!lock.Acquire(Root, why)) {
    Report(why + "; this game is not saved");
    return "";
  }
  RemoveStaleTemporaries();
  std::string name = SaveReplayIn(ReplaysFolder(), replay, why);
  if (name.empty()) StopSaving(why);
  return name;
}

std::string CProfile::SavePractice(const SReplay& replay) {
  if (!Saving) return "";
  CFolderLock lock;
  std::string error;
  const std::string name = StoreReplay(replay, lock, error);
  if (name.empty()) return "";
  // The table names the replays kept for good; one that cannot be read keeps them all.
  CScoreTable table;
  const ERead read = ReadTable(table, true);
  if (Pruning && (read == ERead::Read || read == ERead::Missing)) RemoveUnkeptReplays(table);
  return ReplaysFolder() + "/" + name;
}

void CProfile::RemoveUnkeptReplays(const CScoreTable& table) {
  std::vector<SReplayName> others;
  for (const std::string& name : NamesIn(ReplaysFolder())) {
    if (IsGameReplayName(name) && !table.Keeps(name)) others.push_back(ParseReplayName(name));
  }
  if (others.size() <= static_cast<std::size_t>(KeptOtherReplays)) return;
  std::sort(others.begin(), others.end(), [](const SReplayName& a, const SReplayName& b) {
    return a.Stamp != b.Stamp ? a.Stamp > b.Stamp : a.Number > b.Number;
  });
  for (std::size_t i = KeptOtherReplays; i < others.size(); i++) {
    const std::string path = ReplaysFolder() + "/" + others[i].Name;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      ReportOnce("cannot remove the old replay " + path + ": " + std::strerror(errno));
    }
  }
}

// Every writer of these files holds the lock, so under it a temporary can
// only be one a crash or power cut left behind.
void CProfile::RemoveStaleTemporaries() {
  const auto table = [](std::string_view name) { return name == "scores.json"; };
  const auto replay = [](std::string_view name) { return IsGameReplayName(std::string(name)); };
  for (const std::string& name : NamesIn(Root)) {
    if (StaleTemporary(name, table)) ::unlink((Root + "/" + name).c_str());
  }
  for (const std::string& name : NamesIn(ReplaysFolder())) {
    if (StaleTemporary(name, replay)) ::unlink((ReplaysFolder() + "/" + name).c_str());
  }
}
