// The high-score table and the profile: ranking, strict reading, saving with
// replays, removing old replays, and what happens when the files or the disk
// let the game down or a second copy of it saves at the same time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "GameFixture.h"
#include "Profile.h"
#include "ScoreAttack.h"
#include "ScoreTable.h"
#include "TitleScores.h"

namespace {

namespace fs = std::filesystem;

// It is a midnight, so an offset in seconds reads straight off as the time of day: June2025 + 61
// becomes 00:01:01 in a replay's name.
constexpr std::int64_t June2025 = 1748736000;  // 2025-06-01T00:00:00Z

// The outcome and the continues are fixed, so entries made here differ only in what ranking looks
// at: score, date and replay name. An empty name stands for an entry without a replay.
SScoreEntry Entry(std::int32_t score, std::int64_t date, const std::string& replay = "") {
  return {score, date, EOutcome::GameOver, 0, replay};
}

// The date matters twice: it ranks ties, and the file name of the saved replay is derived from it.
// Two games with the same date therefore compete for one name and have to be numbered.
SReplay Game(std::int32_t score, std::int64_t date) {
  SReplay r;
  r.GameVersion = "1.0";
  r.Date = date;
  r.Score = score;
  r.Outcome = EOutcome::GameOver;
  r.AppendPass(16);
  r.AppendPass(0);
  return r;
}

// A file that cannot be opened reads as an empty string, so comparing with known text also fails
// when the file is gone. Binary mode keeps the comparison exact to the byte.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary and closes at the end of the statement, so the file is complete on
// return. The folder must already exist, as a failed open is not reported.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ScoreTable, KeepsTheTenBestTheEarlierFirstOnATie) {
  CScoreTable table;
  // The first four go in out of order, so their final places can only come from the ranking and
  // not from the order of the calls.
  EXPECT_TRUE(table.Add(Entry(500, June2025 + 5, "e")));
  EXPECT_TRUE(table.Add(Entry(700, June2025 + 9, "l")));
  EXPECT_TRUE(table.Add(Entry(500, June2025 + 1, "a")));  // same score, earlier: above
  EXPECT_TRUE(table.Add(Entry(500, June2025 + 5, "f")));  // same score and second: by name
  // Scores 100 to 105 join the four above and fill the table to exactly ten.
  for (int i = 0; i < 6; i++) EXPECT_TRUE(table.Add(Entry(100 + i, June2025 + 20 + i)));
  EXPECT_EQ(table.Entries().size(), 10u);
  // It ties with the 100 dated June2025 + 20 and is later, so it would be eleventh. Add() returns
  // false for an entry that does not get in.
  EXPECT_FALSE(table.Add(Entry(100, June2025 + 99))) << "below all ten";
  // It ranks below the earlier 101, at tenth place, and pushes the 100 out, so the size stays ten.
  EXPECT_TRUE(table.Add(Entry(101, June2025 + 99)));  // beats the 100 only
  ASSERT_EQ(table.Entries().size(), 10u);
  std::vector<std::string> order;
  // Score and replay name are joined so that the order within a tie shows too; the entries from
  // 100 to 105 have no name to add.
  for (const auto& e : table.Entries()) order.push_back(std::to_string(e.Score) + e.Replay);
  EXPECT_EQ(order, (std::vector<std::string>{"700l", "500a", "500e", "500f", "105", "104", "103",
                                             "102", "101", "101"}));
  // Newest() is an index into Entries() and goes by date, not rank: here it points at the last
  // row.
  EXPECT_EQ(table.Entries()[table.Newest()].Date, June2025 + 99);
  EXPECT_TRUE(table.Keeps("e"));
  // Six rows carry an empty replay name, yet an empty name must not count as a replay the table
  // holds.
  EXPECT_FALSE(table.Keeps(""));
}

TEST(ScoreTable, WritesJsonItReadsBackAndDatesAsUtc) {
  CScoreTable table;
  // 3723 seconds are 1 h 2 min 3 s, hence 01:02:03 below. The score is the largest a signed 32-bit
  // number holds, and the next entry covers the lower end with score 0 at date 0.
  table.Add({2147483647, June2025 + 3723, EOutcome::Ending, 3, "20250601-010203.vkr"});
  table.Add({0, 0, EOutcome::Quit, 0, ""});
  const std::string json = table.ToJson();
  EXPECT_NE(json.find("\"2025-06-01T01:02:03Z\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"1970-01-01T00:00:00Z\""), std::string::npos) << json;
  CScoreTable read;
  std::string error;
  // Starts out true so that the check below proves FromJson() clears it on an ordinary table.
  bool newer = true;
  ASSERT_TRUE(read.FromJson(json, error, newer)) << error;
  EXPECT_FALSE(newer);
  EXPECT_EQ(read.Entries(), table.Entries());
  // The first is 2000-02-29T00:00:00Z, a leap day in a century year that has one; the second is
  // 2100-02-28T23:59:59Z, the last second of February in a century year that has none.
  for (std::int64_t t : {std::int64_t{951782400}, std::int64_t{4107542399}, June2025}) {
    std::int64_t back = -1;
    EXPECT_TRUE(ParseIsoDate(IsoDate(t), back)) << IsoDate(t);
    EXPECT_EQ(back, t) << IsoDate(t);
  }
}

TEST(ScoreTable, RefusesDamagedAndNewerTablesWithAReason) {
  // A valid entry from which the cases are made by changing one thing at a time, so that each
  // refusal has a single cause.
  const std::string entry =
      R"({"score": 1, "date": "2025-06-01T00:00:00Z", "outcome": "gameover", "continues": 0, "replay": "a.vkr"})";
  auto table = [](const std::string& version, const std::string& entries) {
    return R"({"format": "verkuolin-scores", "version": )" + version + R"(, "entries": [)" +
           entries + "]}";
  };
  // Replaces the first place where `from` occurs. `from` must occur in the entry: otherwise find()
  // gives npos and replace() throws.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string e = entry;
    e.replace(e.find(from), from.size(), to);
    return table("1", e);
  };
  // One entry and ten copies make eleven, one more than a table may hold.
  std::string eleven = entry;
  for (int i = 0; i < 10; i++) eleven += "," + entry;
  // Reason is only a part of the expected message, so the wording around it may change. The field
  // name with a line break holds a JSON escape that decodes to a real one; the message has to show
  // it escaped again.
  struct {
    const char* Name;
    std::string Text;
    const char* Reason;
  } cases[] = {
      {"empty", "", "not JSON"},
      {"cut short", table("1", entry).substr(0, 60), "not JSON"},
      {"another file", R"({"format": "other", "version": 1, "entries": []})", "not a score table"},
      {"an array", "[]", "not a score table"},
      {"newer", table("2", entry), "newer version"},
      {"version 0", table("0", entry), "unknown table format"},
      {"version as text", table("\"1\"", entry), "no format version"},
      {"eleven entries", table("1", eleven), "more than 10"},
      {"unknown field", with("\"replay\"", "\"colour\": 1, \"replay\""), "unknown field"},
      {"line break in a field's name", with("\"replay\"", "\"col\\nour\": 1, \"replay\""),
       "unknown field \"col\\nour\""},
      {"missing field", with(", \"continues\": 0", ""), "no continues"},
      {"fractional score", with("\"score\": 1", "\"score\": 1.5"), "score"},
      {"score out of range", with("\"score\": 1", "\"score\": 2147483648"), "score"},
      {"negative continues", with("\"continues\": 0", "\"continues\": -1"), "continues"},
      {"no such day", with("2025-06-01", "2025-02-29"), "date"},
      {"date without zone", with("00:00:00Z", "00:00:00"), "date"},
      {"unknown outcome", with("gameover", "won"), "outcome"},
      {"replay elsewhere", with("a.vkr", "../a.vkr"), "plain file name"},
      {"hidden replay", with("a.vkr", ".vkr"), "plain file name"},
  };
  for (const auto& c : cases) {
    CScoreTable read;
    // The table starts with an entry of its own, so a refused read that emptied it or added to it
    // would show in the count below.
    read.Add(Entry(9, June2025));
    std::string error;
    bool newer = false;
    EXPECT_FALSE(read.FromJson(c.Text, error, newer)) << c.Name;
    // Only version 2 may set the flag. Version 0 is unknown as well but not newer, and the profile
    // treats the two differently: a newer table is left alone, a damaged one set aside.
    EXPECT_EQ(newer, std::string(c.Name) == "newer") << c.Name;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.Name << ": a reason is one line";
    EXPECT_EQ(read.Entries().size(), 1u) << c.Name << ": a refused file changes nothing";
  }
}

// Games begun in the same second are told apart by their names' numbers,
// compared as numbers: the earlier ranks above on a tie, the later is newest.
TEST(ScoreTable, GamesOfTheSameSecondGoByTheNumberInTheirNames) {
  const std::string x = "20250601-000000";
  // Each list is in the order the table must produce. Comparing as text would fail: "-10" sorts
  // before "-2", and "-2.vkr" before ".vkr", since '-' comes before '.'. In the last list a name
  // that is not in the game's form goes after the numbered ones and counts as newest.
  const std::vector<std::vector<std::string>> cases = {
      {x + ".vkr", x + "-2.vkr"},
      {x + "-2.vkr", x + "-10.vkr"},
      {x + ".vkr", x + "-9.vkr", x + "-10.vkr", x + "-11.vkr"},
      {x + "-99.vkr", x + "-100.vkr", "mine.vkr"},
  };
  for (const auto& names : cases) {
    // The file lists them in the other order.
    std::string entries;
    // Walking the list backwards makes the file's order wrong throughout, so FromJson() has to
    // rank the entries itself and not trust the order it reads.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      if (!entries.empty()) entries += ",";
      entries += R"({"score": 7, "date": "2025-06-01T00:00:00Z", "outcome": "quit",)"
                 R"( "continues": 0, "replay": ")" +
                 *name + "\"}";
    }
    CScoreTable table;
    std::string error;
    bool newer = false;
    ASSERT_TRUE(table.FromJson(
        R"({"format": "verkuolin-scores", "version": 1, "entries": [)" + entries + "]}", error,
        newer))
        << error;
    std::vector<std::string> ranked;
    for (const SScoreEntry& e : table.Entries()) ranked.push_back(e.Replay);
    EXPECT_EQ(ranked, names);
    // All the dates are equal here, so the name alone decides which is newest.
    EXPECT_EQ(table.Entries()[table.Newest()].Replay, names.back()) << names.back();
  }
}

// Each test gets a temporary root of its own. Folder below it is only named, not made, so a test
// can see when the profile first creates it, and whatever the profiles report collects in
// Messages.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sht-profile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Root = pattern;
    Folder = Root + "/verkuolin";
  }
  // Some tests take away write permission on the folder. It is given back first, because
  // remove_all() could not empty the folder without it.
  void TearDown() override {
    ::chmod(Folder.c_str(), 0700);
    fs::remove_all(Root);
  }
  // The callback keeps `this`, so a profile must not outlive the fixture. Profiles made one after
  // another report into the same Messages, which lets a test count reports over all of them.
  CProfile Make() {
    return CProfile(Folder, [this](const std::string& m) { Messages.push_back(m); });
  }
  // With the error code a folder that does not exist yet gives an empty set instead of an
  // exception. The lock file is left out, since it may stay behind after a save.
  std::set<std::string> Replays() const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(Folder + "/replays", error)) {
      const std::string name = e.path().filename().string();
      if (name != ".lock") names.insert(name);
    }
    return names;
  }
  // The folder must exist here, or the iterator throws. rfind() from position 0 matches only at
  // the start of the name.
  std::vector<std::string> Aside() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("scores.bad-", 0) == 0) names.push_back(name);
    }
    return names;
  }

  // Runs `save` in a child that is an ordinary user (nobody when the tests
  // run as root, so that modes are obeyed); returns its exit status.
  static int AsPlayer(const std::function<int()>& save) {
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights. The child leaves by _exit(), which runs none of the parent's exit handlers or
    // destructors.
    const pid_t child = ::fork();
    if (child == 0) {
      // The group goes first: once the user id is given up, the process may no longer change its
      // group.
      if (::geteuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) ::_exit(10);
      ::_exit(save());
    }
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child ended by a signal. It cannot be mistaken
    // for an exit status, which lies between 0 and 255.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  // Gives the player the folder (when the tests run as root).
  void Own(const std::string& path) const {
    // Without root the files already belong to the user running the tests, and chown() to nobody
    // would be refused.
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(path.c_str(), Nobody, Nobody), 0) << path;
    }
  }
  // Saves these games in a profile run of their own.
  void Run(const std::vector<SReplay>& games) {
    // Flush() waits until the games are on disk, so the next run or check starts from finished
    // files and not from what this profile holds in memory.
    CProfile profile = Make();
    profile.Load();
    for (const SReplay& game : games) profile.SaveGame(game);
    profile.Flush();
  }

  // Serves as the user id and as the group id.
  static constexpr uid_t Nobody = 65534;
  std::string Root;
  std::string Folder;
  std::vector<std::string> Messages;
};

TEST_F(ProfileTest, AFreshProfileIsMadeOnlyByTheFirstSave) {
  CProfile profile = Make();
  profile.Load();
  EXPECT_TRUE(profile.Table().Empty());
  EXPECT_FALSE(fs::exists(Folder)) << "reading makes nothing";

  // 61 seconds after midnight give the name 20250601-000101.vkr expected below.
  const SReplay game = Game(4200, June2025 + 61);
  profile.SaveGame(game);
  profile.Flush();
  EXPECT_TRUE(Messages.empty());
  ASSERT_EQ(profile.Table().Entries().size(), 1u);
  const SScoreEntry& entry = profile.Table().Entries()[0];
  EXPECT_EQ(entry.Replay, "20250601-000101.vkr");
  EXPECT_EQ(entry.Score, 4200);
  EXPECT_EQ(Replays(), std::set<std::string>{"20250601-000101.vkr"});
  SReplay read;
  std::string error;
  ASSERT_TRUE(LoadReplay(Folder + "/replays/" + entry.Replay, read, error)) << error;
  EXPECT_EQ(read, game);

  // A second profile knows only what the files say, so equal entries show that the table was
  // really written.
  CProfile again = Make();
  again.Load();
  EXPECT_EQ(again.Table().Entries(), profile.Table().Entries());
}

TEST_F(ProfileTest, KeepsTheTablesReplaysAndTheNewestTwentyOthers) {
  CProfile profile = Make();
  profile.Load();
  fs::create_directories(Folder + "/replays");
  // Its name is not one the game gives, so it must neither be removed nor take one of the twenty
  // places.
  WriteText(Folder + "/replays/my-best.vkr", "a player's own file");
  // 35 games in the same second, the best early: names -2 to -35 must sort as numbers.
  for (int i = 0; i < 35; i++) profile.SaveGame(Game(i < 10 ? 1000 - i : i, June2025));
  profile.Flush();
  EXPECT_TRUE(Messages.empty());
  std::set<std::string> expected{"my-best.vkr", "20250601-000000.vkr"};
  // The first ten games score 1000 down to 991 and make up the table. The first has the plain name
  // and game i has the number i + 1, so the table holds the plain name and -2 to -10.
  for (int n = 2; n <= 10; n++) expected.insert("20250601-000000-" + std::to_string(n) + ".vkr");
  // The other 25 are -11 to -35. The newest twenty of them are -16 to -35, so -11 to -15 are gone.
  for (int n = 16; n <= 35; n++) expected.insert("20250601-000000-" + std::to_string(n) + ".vkr");
  EXPECT_EQ(Replays(), expected);
  for (const SScoreEntry& e : profile.Table().Entries()) EXPECT_EQ(Replays().count(e.Replay), 1u);
}

TEST_F(ProfileTest, ADamagedTableIsSetAsideOnceAndEveryReplayKept) {
  fs::create_directories(Folder + "/replays");
  WriteText(Folder + "/scores.json", "{\"format\": \"verkuolin-scores\", \"vers");
  // 25 replays are more than the twenty that would be kept without a table, so an ordinary
  // clean-up would show as missing files.
  for (int i = 0; i < 25; i++) {
    std::string error;
    // An empty string back from SaveReplayIn() means the save failed.
    ASSERT_FALSE(SaveReplayIn(Folder + "/replays", Game(i, June2025 - 100 + i), error).empty());
  }
  CProfile profile = Make();
  profile.Load();
  EXPECT_TRUE(profile.Table().Empty());
  ASSERT_EQ(Aside().size(), 1u);
  EXPECT_EQ(ReadText(Folder + "/" + Aside()[0]), "{\"format\": \"verkuolin-scores\", \"vers");
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("damaged"), std::string::npos) << Messages[0];
  EXPECT_NE(Messages[0].find(Aside()[0]), std::string::npos) << Messages[0];

  profile.SaveGame(Game(5, June2025));
  profile.SaveGame(Game(6, June2025 + 1));
  profile.Flush();
  // Still the one message from Load(): neither save reports the damaged table again.
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_EQ(profile.Table().Entries().size(), 2u);
  // The 25 from before and the two just saved.
  EXPECT_EQ(Replays().size(), 27u) << "no replay is removed after a table was set aside";
}

TEST_F(ProfileTest, ATableOfANewerVersionIsLeftAloneAndReportedOnce) {
  fs::create_directories(Folder);
  // The field "x" would be refused in a version 1 table. The version has to be judged first, so
  // that the message speaks of a newer version and not of an unknown field.
  const std::string newer =
      R"({"format": "verkuolin-scores", "version": 7, "entries": [], "x": 1})";
  WriteText(Folder + "/scores.json", newer);
  CProfile profile = Make();
  profile.Load();
  profile.SaveGame(Game(10, June2025));
  profile.SaveGame(Game(20, June2025 + 1));
  profile.Flush();
  EXPECT_EQ(ReadText(Folder + "/scores.json"), newer);
  EXPECT_TRUE(Aside().empty());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("newer version"), std::string::npos) << Messages[0];
  // Only the table is left unwritten; the replays of both games are saved all the same.
  EXPECT_EQ(Replays().size(), 2u);
  EXPECT_EQ(profile.Table().Entries().size(), 2u) << "this run's games still show";
}

TEST_F(ProfileTest, AFullDiskIsReportedOnceAndTheGameGoesOn) {
  CProfile profile = Make();
  profile.Load();
  // Saved before the limit is set, so there is a good table on disk that the failing saves must
  // leave untouched.
  profile.SaveGame(Game(1, June2025));
  profile.Flush();
  const std::string table = ReadText(Folder + "/scores.json");
  // A file-size limit fails writes as a full disk does.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // A write beyond the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
  // the write fail with an error the profile can handle.
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  // Only the soft limit goes down. A lowered hard limit could not be raised again without root.
  tiny.rlim_cur = 10;
  ::setrlimit(RLIMIT_FSIZE, &tiny);
  profile.SaveGame(Game(2, June2025 + 1));
  profile.SaveGame(Game(3, June2025 + 2));
  // Both saves must be over before the limit is lifted, or a late one could succeed. The limit
  // holds for the whole process, so it is put back before the first ASSERT, which may leave the
  // test early.
  profile.Flush();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("without saving"), std::string::npos) << Messages[0];
  EXPECT_EQ(ReadText(Folder + "/scores.json"), table);
  EXPECT_EQ(Replays().size(), 1u) << "no temporary is left";
  EXPECT_EQ(profile.Table().Entries().size(), 3u) << "this run's games still show";
}

TEST_F(ProfileTest, AReadOnlyProfileIsReportedOnce) {
  // Root writes into read-only folders: as root, the saving is done by a child
  // that has become the ordinary user nobody.
  constexpr uid_t Nobody = 65534;
  fs::create_directories(Folder);
  const bool root = ::geteuid() == 0;
  if (root) {
    // The child must own both folders, so that the missing write permission is what stops it and
    // not somebody else's ownership.
    ASSERT_EQ(::chown(Root.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chown(Folder.c_str(), Nobody, Nobody), 0);
  }
  ::chmod(Folder.c_str(), 0500);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As in AsPlayer(), the group must change before the user.
    if (root && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) ::_exit(10);
    CProfile profile = Make();
    profile.Load();
    profile.SaveGame(Game(1, June2025));
    profile.SaveGame(Game(2, June2025));
    profile.Flush();
    // The child's Messages is a copy the parent never sees, so the child checks for itself and
    // reports by exit status.
    if (Messages.size() != 1) ::_exit(11);
    if (Messages[0].find("without saving") == std::string::npos) ::_exit(12);
    if (profile.Table().Entries().size() != 2) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot become nobody, 11: not one message, "
                                       "12: not the message, 13: the run's games lost";
  // Not even a lock file, a temporary or an empty replays folder may be left.
  EXPECT_TRUE(fs::is_empty(Folder));
}

TEST_F(ProfileTest, TwoCopiesSavingAtOnceLoseNoScore) {
  constexpr int Copies = 3;
  constexpr int GamesEach = 12;
  std::vector<pid_t> children;
  for (int copy = 0; copy < Copies; copy++) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Any message at all ends the child with status 3, which the parent sees as a failure.
      CProfile profile(Folder, [](const std::string&) { ::_exit(3); });
      profile.Load();
      // The scores interleave: copy 0 gets 0, 3, 6 and so on, copy 1 gets 1, 4, 7. Together the
      // three children save each score from 0 to 35 once, and the games with equal i share a
      // second and so compete for a name.
      for (int i = 0; i < GamesEach; i++) profile.SaveGame(Game(i * Copies + copy, June2025 + i));
      profile.Flush();
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  CProfile profile = Make();
  profile.Load();
  std::vector<int> scores;
  for (const SScoreEntry& e : profile.Table().Entries()) {
    scores.push_back(e.Score);
    SReplay replay;
    std::string error;
    ASSERT_TRUE(LoadReplay(Folder + "/replays/" + e.Replay, replay, error)) << error;
    // Guards against an entry that names a replay another copy saved in the same second.
    EXPECT_EQ(replay.Score, e.Score);
  }
  std::vector<int> best;
  // 36 games make the best ten 35 down to 26. A copy that wrote its own table without taking in
  // the others' would leave a gap here.
  for (int s = Copies * GamesEach - 1; s >= Copies * GamesEach - 10; s--) best.push_back(s);
  EXPECT_EQ(scores, best);
  EXPECT_EQ(Replays().size(), 30u) << "ten in the table and the twenty newest others";
}

TEST_F(ProfileTest, TemporariesLeftByACrashAreRemovedAndNoOthers) {
  fs::create_directories(Folder + "/replays");
  // Both have the name of a file the profile writes, followed by ".tmp-" and six characters.
  const std::string left[] = {Folder + "/scores.json.tmp-Ab3xYz",
                              Folder + "/replays/20250101-000000.vkr.tmp-q1w2e3"};
  // Each misses in one way: a file that is not the table, a name that is not a game's, and an
  // ending of eight characters instead of six.
  const std::string kept[] = {Folder + "/settings.json.tmp-Ab3xYz",
                              Folder + "/replays/mine.tmp-abcdef",
                              Folder + "/scores.json.tmp-toolong1"};
  for (const auto& path : left) WriteText(path, "half");
  for (const auto& path : kept) WriteText(path, "someone else's");
  CProfile profile = Make();
  // There is no Load() before it: saving alone has to clear the leftovers.
  profile.SaveGame(Game(1, June2025));
  profile.Flush();
  for (const auto& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

// A table set aside names games no table names any more: they are kept in
// every later run, all of them while the table cannot be read.
TEST_F(ProfileTest, TheReplaysOfASetAsideTableAreKeptInLaterRuns) {
  struct {
    const char* Name;
    void (*SetAside)(const std::string& folder);
    std::size_t Left;  // replays left after two more runs (30 before them)
  } cases[] = {
      {"cut short, by the game",
       [](const std::string& folder) { fs::resize_file(folder + "/scores.json", 40); }, 30 + 13},
      {"readable, by hand",
       [](const std::string& folder) {
         fs::rename(folder + "/scores.json", folder + "/scores.bad-20250101-000000");
       },
       10 + 10 + 20},
  };
  for (const auto& c : cases) {
    // Both cases start from an empty profile, or the second would count the first one's replays.
    fs::remove_all(Folder);
    std::vector<SReplay> games;
    for (int i = 0; i < 10; i++) games.push_back(Game(800, June2025 + i));
    // The ten games of 800 fill the table. Of these 25 the newest twenty stay, so the first run
    // leaves 30 replays.
    for (int i = 0; i < 25; i++) games.push_back(Game(1, June2025 + 100 + i));
    Run(games);
    std::vector<std::string> best;
    CProfile before = Make();
    before.Load();
    for (const SScoreEntry& e : before.Table().Entries()) best.push_back(e.Replay);
    ASSERT_EQ(best.size(), 10u) << c.Name;
    c.SetAside(Folder);
    // Ten games for the fresh table and three more.
    std::vector<SReplay> later;
    // Ten of the twelve fill the fresh table, the earlier ones first as all tie; the other two
    // join the rest.
    for (int i = 0; i < 12; i++) later.push_back(Game(2, June2025 + 200 + i));
    Run(later);
    // A run of its own, so that what protects the old replays has to be found on disk and not
    // remembered by an earlier profile.
    Run({Game(1, June2025 + 300)});
    for (const std::string& name : best) EXPECT_EQ(Replays().count(name), 1u) << c.Name << name;
    // Cut short, nothing is removed: 30 + 12 + 1 = 43. Readable, 10 named by the old table and 10
    // by the new one stay, with the 20 newest others: the 3 new ones and 17 of the old 20. That
    // makes 40.
    EXPECT_EQ(Replays().size(), c.Left) << c.Name;
  }
}

// A clock that ran ahead named 30 replays in the future; once it is right
// again, the games saved are still the newest.
TEST_F(ProfileTest, AClockSetBackNeitherRemovesTheGameJustSavedNorMarksAFutureOneNew) {
  constexpr std::int64_t Year = 365 * 86400;
  std::vector<SReplay> ahead;
  for (int i = 0; i < 10; i++) ahead.push_back(Game(100, June2025 + Year + i));
  // Ten in the table and twenty others are just what is kept, so each further save forces a choice
  // about what to remove.
  for (int i = 0; i < 20; i++) ahead.push_back(Game(0, June2025 + Year + 10 + i));
  Run(ahead);
  // Their files' dates ran ahead with the clock as well.
  const timespec future[2] = {{std::time(nullptr) + Year, 0}, {std::time(nullptr) + Year, 0}};
  for (const std::string& name : Replays()) {
    // Sets both the access and the modification time, so neither the name nor the file's date
    // tells that these replays are older than the coming ones.
    ASSERT_EQ(::utimensat(AT_FDCWD, (Folder + "/replays/" + name).c_str(), future, 0), 0);
  }
  CProfile profile = Make();
  profile.Load();
  // It pushes the last of the 100s out of the table. With the next game that makes 22 others, of
  // which two must go; by date alone the game just saved would be the first to be removed.
  profile.SaveGame(Game(500, June2025));    // enters the table
  profile.SaveGame(Game(0, June2025 + 1));  // does not
  profile.Flush();
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Replays().count("20250601-000000.vkr"), 1u);
  EXPECT_EQ(Replays().count("20250601-000001.vkr"), 1u) << "the game just saved is kept";
  EXPECT_EQ(Replays().size(), 30u);
  const CScoreTable& table = profile.Table();
  // Nine entries with dates a year ahead are still in the table, so the highest date cannot be
  // what decides.
  EXPECT_EQ(table.Entries()[table.Newest()].Replay, "20250601-000000.vkr");
  CProfile again = Make();
  again.Load();
  // The mark must also come out right from the files alone, without the memory of the profile that
  // saved the game.
  EXPECT_EQ(again.Table().Entries()[again.Table().Newest()].Replay, "20250601-000000.vkr");
}

// Another copy holding a lock (of the profile, or of its replays/ as shtsim
// --save-replays does) holds up no frame: the game shows at once and is
// saved when the lock is free.
TEST_F(ProfileTest, ASaveWaitsForTheLockWithoutHoldingUpTheGame) {
  for (const char* sub : {"", "/replays"}) {
    fs::remove_all(Folder);
    fs::create_directories(Folder + "/replays");
    CProfile profile = Make();
    profile.Load();
    {
      // Held until the end of the block, in this same process: the lock has to keep out the
      // profile's saver here too, not just other processes.
      CFolderLock other;
      std::string error;
      ASSERT_TRUE(other.Acquire(Folder + sub, error)) << error;
      profile.SaveGame(Game(300, June2025));
      EXPECT_EQ(profile.Table().Entries().size(), 1u) << sub << ": shown at once";
      // Time enough for a saver that ignores the lock to write something and be caught by the next
      // check.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_TRUE(Replays().empty()) << sub << ": nothing written under another's lock";
    }
    // Comes after the block, when the lock is free again, because it waits for the save to finish.
    profile.Flush();
    EXPECT_TRUE(Messages.empty()) << sub;
    EXPECT_EQ(Replays().size(), 1u) << sub;
    CProfile again = Make();
    again.Load();
    ASSERT_EQ(again.Table().Entries().size(), 1u) << sub;
    EXPECT_EQ(again.Table().Entries()[0].Replay, "20250601-000000.vkr") << sub;
  }
}

// Where the frame loop runs again on one window (the title after practice),
// neither the end of a run nor the start of the next waits for a save held
// up by another copy's lock: the profile's own end does.
TEST_F(ProfileTest, ARunAfterPracticeNeverWaitsForTheSaver) {
  fs::create_directories(Folder + "/replays");
  CProfile profile = Make();
  // It uses the profile but does not own it; the test still saves and flushes through the profile
  // directly.
  CScoreAttack attack(&profile, nullptr);
  attack.KeepAcrossRuns();
  attack.Started();
  {
    CFolderLock other;
    std::string error;
    ASSERT_TRUE(other.Acquire(Folder, error)) << error;
    profile.SaveGame(Game(300, June2025));
    // End of one run and start of the next, both under the other's lock. Had either waited, the
    // saver would have given up on the lock and written, and the replay would show below.
    attack.Stopping();
    attack.Started();
    EXPECT_TRUE(Replays().empty()) << "a run waited for the saver, until it gave up the lock";
    EXPECT_EQ(profile.Table().Entries().size(), 1u);
  }
  profile.Flush();
  EXPECT_EQ(Replays().size(), 1u);
}

// Replays saved into one folder at the same time, named by the same second,
// all stay: none replaces another.
TEST_F(ProfileTest, ReplaysSavedAtOnceNeverReplaceEachOther) {
  constexpr int Writers = 4;
  constexpr int GamesEach = 15;
  fs::create_directories(Folder);
  std::vector<std::thread> writers;
  for (int w = 0; w < Writers; w++) {
    // All writers use the same date and so want the same name. `w` is captured by value because
    // the loop variable changes while the threads run.
    writers.emplace_back([this, w] {
      for (int i = 0; i < GamesEach; i++) {
        std::string error;
        // w * 100 + i differs for every game as long as GamesEach is at most 100, so each score
        // stands for one file.
        EXPECT_FALSE(SaveReplayIn(Folder, Game(w * 100 + i, June2025), error).empty()) << error;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  std::set<int> scores;
  // Everything in the folder must load as a replay, so a forgotten temporary or lock file fails
  // the test as well.
  for (const auto& e : fs::directory_iterator(Folder)) {
    SReplay replay;
    std::string error;
    ASSERT_TRUE(LoadReplay(e.path().string(), replay, error)) << error;
    scores.insert(replay.Score);
  }
  // 4 writers with 15 games each make 60 different scores; a replaced file would leave fewer.
  EXPECT_EQ(scores.size(), static_cast<std::size_t>(Writers * GamesEach));
}

// A lock file the player cannot write (left by a run as root) is still taken;
// on a disk that is all read-only, one message says nothing is saved.
TEST_F(ProfileTest, ALockFileThatCannotBeWrittenStillServes) {
  struct {
    const char* Name;
    bool ReadOnly;  // the folders as well as the lock
    std::size_t Messages;
    std::size_t Saved;
  } cases[] = {{"the lock only", false, 0, 2}, {"everything", true, 1, 0}};
  for (const auto& c : cases) {
    fs::remove_all(Root + "/p");
    // Folder moves to a place still under Root, so TearDown() cleans it up with the rest.
    Folder = Root + "/p";
    fs::create_directories(Folder + "/replays");
    // mkdtemp() makes the root accessible to its owner alone, so without this the player could not
    // even reach the folder inside.
    Own(Root);
    Own(Folder);
    Own(Folder + "/replays");
    for (const std::string& lock : {Folder + "/.lock", Folder + "/replays/.lock"}) {
      WriteText(lock, "");
      ::chmod(lock.c_str(), 0444);  // and the owner stays root
    }
    if (c.ReadOnly) {
      ::chmod((Folder + "/replays").c_str(), 0500);
      ::chmod(Folder.c_str(), 0500);
    }
    // The messages arrive in the child's copy of the fixture, so the child compares them and
    // returns a code.
    const int status = AsPlayer([&] {
      CProfile profile = Make();
      profile.Load();
      profile.SaveGame(Game(1, June2025));
      profile.SaveGame(Game(2, June2025));
      profile.Flush();
      if (Messages.size() != c.Messages) return 11;
      if (c.Messages > 0 && Messages[0].find("without saving") == std::string::npos) return 12;
      // In both cases the two games show in memory, saved or not.
      if (profile.Table().Entries().size() != 2) return 13;
      return 0;
    });
    EXPECT_EQ(status, 0) << c.Name
                         << ": 10: cannot become nobody, 11: not that many messages, 12: not the "
                            "message, 13: the run's games lost";
    ::chmod(Folder.c_str(), 0700);
    ::chmod((Folder + "/replays").c_str(), 0700);
    // Counted by the parent after the modes are back, which the next case's remove_all() needs
    // too.
    EXPECT_EQ(Replays().size(), c.Saved) << c.Name;
  }
}

TEST_F(ProfileTest, TemporariesOfASaveReplaysFolderGoAtItsNextSave) {
  fs::create_directories(Folder);
  WriteText(Folder + "/20250101-000000.vkr.tmp-q1w2e3", "half");
  WriteText(Folder + "/mine.vkr.tmp-q1w2e3", "someone else's");
  CReplayFolder folder(Folder, [this](const std::string& m) { Messages.push_back(m); });
  // The file is there as soon as Save() returns: unlike with a profile, nothing has to be flushed.
  folder.Save(Game(1, June2025));
  EXPECT_TRUE(Messages.empty());
  EXPECT_FALSE(fs::exists(Folder + "/20250101-000000.vkr.tmp-q1w2e3"));
  EXPECT_TRUE(fs::exists(Folder + "/mine.vkr.tmp-q1w2e3"));
  EXPECT_TRUE(fs::exists(Folder + "/20250601-000000.vkr"));
}

// Numbers start at 2, since the first game of a second has none, and carry no leading zero: -1 and
// -02 are refused. A time of five digits, another separator, an empty number and a temporary's
// ending are refused too.
TEST(ReplayNames, OnlyTheGamesOwnNamesCount) {
  for (const char* name :
       {"20250601-140322.vkr", "20250601-140322-2.vkr", "20250601-140322-35.vkr"}) {
    EXPECT_TRUE(IsGameReplayName(name)) << name;
  }
  for (const char* name :
       {"20250601-140322-1.vkr", "20250601-140322-02.vkr", "20250601-14032.vkr", "my-best.vkr",
        "20250601-140322.vkr.tmp-abcdef", "20250601x140322.vkr", "20250601-140322-.vkr"}) {
    EXPECT_FALSE(IsGameReplayName(name)) << name;
  }
}

class TitleScoresTest : public GameTest {};

TEST_F(TitleScoresTest, ShowsTheFiveBestUnderTheMenuAndMarksTheNewest) {
  CScoreTable table;
  DrawTitleScores(table);
  EXPECT_TRUE(Platform.Events().empty()) << "an empty table draws nothing";

  for (int i = 0; i < 8; i++)
    table.Add({1000 * (i + 1), June2025 + i * 86400, EOutcome::Timeout, 0, ""});
  // It ranks below 8000, 7000 and 6000. With the heading at texts[0], rank 4 is texts[4].
  table.Add({5500, June2025 + 30 * 86400, EOutcome::Ending, 1, ""});  // the newest, fourth
  DrawTitleScores(table);
  const auto texts = Texts();
  // The heading and five rows, though the table holds nine entries.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], "HIGH SCORES");
  EXPECT_EQ(texts[1].substr(0, 14), "1       8000  ");
  EXPECT_NE(texts[1].find("TIMEOUT"), std::string::npos);
  EXPECT_NE(texts[4].find("ENDING"), std::string::npos) << texts[4];
  int marked = 0;
  for (const auto& text : texts) marked += text.find("NEW") != std::string::npos ? 1 : 0;
  EXPECT_EQ(marked, 1);
  EXPECT_NE(texts[4].find("NEW"), std::string::npos);
  for (const SPlatformEvent& e : Platform.Events()) {
    // Clear of the menu (y 100 and 150), the overlay and the panel (x 500 on).
    EXPECT_GT(e.Y, 170);
    EXPECT_GE(e.X, 100);
    // Counts 8 pixels a character to find where the text ends.
    EXPECT_LE(e.X + 8 * static_cast<int>(std::string(e.String).size()), 500) << e.String;
  }
}

TEST_F(TitleScoresTest, AGameThatUsedContinuesIsMarkedAndStillRanksByScore) {
  CScoreTable table;
  table.Add({3000, June2025, EOutcome::GameOver, 0, ""});
  table.Add({9000, June2025 + 86400, EOutcome::Timeout, 2, ""});
  // A count of two digits makes the longest mark, so this row also tests the width.
  table.Add({5000, June2025 + 2 * 86400, EOutcome::Ending, 12, ""});
  table.Add({7000, June2025 + 3 * 86400, EOutcome::Ending, 0, ""});  // the newest
  DrawTitleScores(table);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 5u);
  // The size is compared first, because the unsigned subtraction would wrap round for a text
  // shorter than the tail.
  const auto ends = [](const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  // Best first, whatever the continues.
  EXPECT_EQ(texts[1].substr(0, 14), "1       9000  ");
  EXPECT_TRUE(ends(texts[1], "TIMEOUT   C2")) << texts[1];
  EXPECT_EQ(texts[2].substr(0, 14), "2       7000  ");
  // The newest game used no continues, so NEW stands where the other rows have their C mark.
  EXPECT_TRUE(ends(texts[2], "ENDING    NEW")) << texts[2];
  EXPECT_TRUE(ends(texts[3], "ENDING    C12")) << texts[3];
  // No continues and not the newest, so the row has no mark; its outcome holds no letter C that
  // could be mistaken for one.
  EXPECT_EQ(texts[4].find('C'), std::string::npos) << texts[4];
  for (const SPlatformEvent& e : Platform.Events()) {
    EXPECT_LE(e.X + 8 * static_cast<int>(std::string(e.String).size()), 500) << e.String;
  }
}

}  // namespace
