// Replays: the file format read strictly, the keys played back pass by pass,
// and how the watcher tells a game's outcome from outside the rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

#include "Enemy.h"
#include "GameFixture.h"
#include "GameWatcher.h"
#include "Replay.h"
#include "ReplayPlayer.h"
#include "Scene.h"
#include "TheatreBackend.h"

namespace {

// A replay of `passes` passes whose keys change every `every` passes.
SReplay MakeReplay(std::uint32_t passes, std::uint32_t every) {
  SReplay r;
  r.GameVersion = "1.0";
  r.Date = 1748786602;
  r.Score = 123456;
  r.Outcome = EOutcome::Timeout;
  r.Continues = 2;
  r.RandState = 0xdeadbeef;
  for (int i = 0; i < SReplay::KeyCount; i++) r.StartKeys[i] = static_cast<std::uint8_t>(i % 4);
  for (std::uint32_t p = 0; p < passes; p++)
    r.AppendPass(static_cast<std::uint8_t>((p / every) % 3 + 1));
  return r;
}

std::string WithChecksum(std::string bytes) {
  const std::uint32_t crc = Crc32(std::string_view(bytes).substr(0, bytes.size() - 4));
  for (int i = 0; i < 4; i++)
    bytes[bytes.size() - 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
  return bytes;
}

TEST(ReplayFile, ReadsBackWhatWasWrittenByteForByte) {
  for (std::uint32_t every : {1u, 2u, 7u, 200u, 100000u}) {
    const SReplay written = MakeReplay(27000, every);
    const std::string bytes = EncodeReplay(written);
    SReplay read;
    std::string error;
    ASSERT_TRUE(DecodeReplay(bytes, read, error)) << error;
    EXPECT_EQ(read, written) << every;
    EXPECT_EQ(EncodeReplay(read), bytes) << every;
  }
}

TEST(ReplayFile, AWholeGameChangingKeysEveryPassStaysWellUnder64KB) {
  // The worst case: 27,000 passes (a whole game with its ending), no two alike.
  EXPECT_EQ(EncodeReplay(MakeReplay(27000, 1)).size(), 64u + 27000u + 4u);
  // Keys held for a few passes, as a player does: two bytes a run.
  EXPECT_LT(EncodeReplay(MakeReplay(27000, 5)).size(), 12000u);
}

TEST(ReplayFile, RefusesDamagedTruncatedAndNewerFilesWithAReason) {
  const std::string good = EncodeReplay(MakeReplay(500, 3));
  auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes, bool fixCrc) {
    std::string b = good;
    for (std::uint8_t v : bytes) b[at++] = static_cast<char>(v);
    return fixCrc ? WithChecksum(b) : b;
  };
  // A run that claims 2^32 + 1 passes: five count bytes, the last too big.
  std::string longRun = good.substr(0, 64) + std::string("\x81\xff\xff\xff\xff\x1f", 6) + "crc!";
  longRun.replace(60, 4, std::string("\x06\0\0\0", 4));
  struct {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"empty", "", "not a replay"},
      {"another file", "PNG\r\n\x1a\n" + good.substr(8), "not a replay"},
      {"cut in the header", good.substr(0, 40), "cut short"},
      {"cut in the keys", good.substr(0, good.size() - 10), "cut short"},
      {"bytes after the end", good + "x", "after its end"},
      {"newer format", patched(8, {3, 0}, false), "newer version"},
      {"format 0", patched(8, {0, 0}, false), "unknown replay format"},
      {"a flipped bit", patched(70, {static_cast<std::uint8_t>(good[70] ^ 4)}, false), "checksum"},
      {"reserved field", patched(10, {1}, true), "reserved"},
      {"unknown outcome", patched(52, {4}, true), "outcome"},
      {"key state 4", patched(53, {4}, true), "key state"},
      {"version not text", patched(12, {'1', 0, '2'}, true), "version"},
      {"no passes", patched(40, {0, 0, 0, 0}, true), "no passes"},
      {"runs too short", patched(40, {0xf5, 1, 0, 0}, true), "end before"},
      {"runs too long", patched(40, {0xf3, 1, 0, 0}, true), "longer than"},
      {"same keys twice", patched(64, {0x82}, true), "same keys"},
      {"run length too long", WithChecksum(longRun), "too long"},
  };
  for (const auto& c : cases) {
    SReplay read;
    std::string error;
    EXPECT_FALSE(DecodeReplay(c.Bytes, read, error)) << c.Name;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.Name;
  }
}

// A practice game taken over at pass 200 of a replay of 500.
SReplay MakePractice() {
  SReplay r = FirstPassesOf(MakeReplay(500, 3), 200);
  r.Practice = true;
  r.HandOverPass = 200;
  for (std::uint32_t p = 0; p < 300; p++) r.AppendPass(static_cast<std::uint8_t>(p % 5 == 0));
  return r;
}

TEST(ReplayFile, APracticeGameIsFormat2AndAGameStaysFormat1) {
  const SReplay game = MakeReplay(500, 3);
  const std::string gameBytes = EncodeReplay(game);
  EXPECT_EQ(gameBytes[8], 1);

  const SReplay practice = MakePractice();
  const std::string bytes = EncodeReplay(practice);
  EXPECT_EQ(bytes[8], 2);
  EXPECT_EQ(bytes[64], 1);  // practice
  EXPECT_EQ(bytes.substr(68, 4), std::string("\xc8\0\0\0", 4));
  SReplay read;
  std::string error;
  ASSERT_TRUE(DecodeReplay(bytes, read, error)) << error;
  EXPECT_TRUE(read.Practice);
  EXPECT_EQ(read.HandOverPass, 200u);
  EXPECT_EQ(read.Format, SReplay::PracticeFormat);
  EXPECT_EQ(read.Passes, 500u);
  EXPECT_EQ(read.Section, -1);
  EXPECT_EQ(read.Ships, -1);
  EXPECT_EQ(EncodeReplay(read), bytes);
  // A practice section's start keeps what it set.
  SReplay section = practice;
  section.Section = 2;
  section.Ships = 0;
  const std::string sectionBytes = EncodeReplay(section);
  EXPECT_EQ(sectionBytes.substr(65, 2), std::string("\3\1", 2));
  ASSERT_TRUE(DecodeReplay(sectionBytes, read, error)) << error;
  EXPECT_EQ(read.Section, 2);
  EXPECT_EQ(read.Ships, 0);
  EXPECT_EQ(EncodeReplay(read), sectionBytes);
  // Its first 200 passes are the replay's.
  CReplayKeys original(game.Runs);
  CReplayKeys taken(read.Runs);
  for (std::uint32_t pass = 0; pass < 200; pass++) EXPECT_EQ(taken.At(pass), original.At(pass));

  // A game written in format 2 reads back as one and is written back alike.
  SReplay later = game;
  later.Format = SReplay::PracticeFormat;
  const std::string laterBytes = EncodeReplay(later);
  ASSERT_TRUE(DecodeReplay(laterBytes, read, error)) << error;
  EXPECT_FALSE(read.Practice);
  EXPECT_EQ(EncodeReplay(read), laterBytes);
}

TEST(ReplayFile, RefusesAPracticeGameThatCannotBe) {
  const std::string good = EncodeReplay(MakePractice());
  auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::string b = good;
    for (std::uint8_t v : bytes) b[at++] = static_cast<char>(v);
    return WithChecksum(b);
  };
  struct {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"hand-over at the last pass's end", patched(68, {0xf4, 1, 0, 0}), "past the game's end"},
      {"hand-over far past the end", patched(68, {0, 0, 0, 1}), "past the game's end"},
      {"hand-over before the first pass", patched(68, {0, 0, 0, 0}), "before its first pass"},
      {"a game with a hand-over pass", patched(64, {0}), "not practice has a hand-over"},
      {"a game with a practice section", patched(64, {0, 1, 0, 0, 0, 0, 0, 0}),
       "not practice has a hand-over"},
      {"unknown kind", patched(64, {2}), "unknown kind"},
      {"unknown section", patched(65, {17}), "unknown practice section 16"},
      {"too many ships", patched(66, {7}), "6 ships in reserve set"},
      {"reserved bytes", patched(67, {1}), "reserved"},
      {"cut in the practice fields", good.substr(0, 70), "cut short"},
      {"a practice game of a newer format", patched(8, {3, 0}), "newer version"},
  };
  for (const auto& c : cases) {
    SReplay read;
    std::string error;
    EXPECT_FALSE(DecodeReplay(c.Bytes, read, error)) << c.Name;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.Name;
  }
}

TEST(ReplayFile, KeysComeBackPassByPassAndNoneAfterTheLast) {
  SReplay r;
  const std::uint8_t keys[] = {0, 0, 16, 16, 16, 1, 0, 0, 0, 127};
  for (std::uint8_t k : keys) r.AppendPass(k);
  EXPECT_EQ(r.Runs.size(), 5u);
  CReplayKeys cursor(r.Runs);
  for (std::uint32_t pass = 0; pass < std::size(keys); pass++)
    EXPECT_EQ(cursor.At(pass), keys[pass]);
  EXPECT_EQ(cursor.At(9), 127);  // the same pass again
  EXPECT_EQ(cursor.At(10), 0);
  EXPECT_EQ(cursor.At(3), 16);  // back to an earlier pass
}

// The watcher around the game as the frame loop runs it.
class WatcherTest : public GameTest {
 protected:
  void Step() {
    Watch.BeforePass();
    Frame();
    Watch.AfterMove();
  }
  // START from the title, then an empty field: no ship, no stage, only what a test makes.
  void StartGame() {
    new CTitle();
    Step();
    HoldKeys({KEY_Z});
    Step();
    HoldKeys({});
    ASSERT_TRUE(Watch.Began());
    for (CTaskList* list : {Game->SceneList, Game->MyShipList}) ClearTaskList(list);
    Game->MyShip = nullptr;
  }
  // The boss's second form, fresh: the two halves have made their first Move.
  std::vector<CHig2*> SecondForm() {
    (new CHig1(250, 60))->Hp = 0;
    Step();
    return All<CHig2>(Game->EnemyList);
  }

  CGameWatcher Watch;
};

TEST_F(WatcherTest, TellsTheBossBeatenFromItsClockRunningOut) {
  enum EHow { ShotDown, ShotDownAtZero, OutOfTime, OutOfTimeNoRoom, LoneOutOfTime };
  struct {
    const char* Name;
    EHow How;
    EOutcome Outcome;
  } cases[] = {
      {"both halves shot down", ShotDown, EOutcome::Ending},
      {"shot down as the clock reads 0", ShotDownAtZero, EOutcome::Ending},
      {"out of time", OutOfTime, EOutcome::Timeout},
      {"out of time, no room to retreat", OutOfTimeNoRoom, EOutcome::Timeout},
      {"a lone half out of time", LoneOutOfTime, EOutcome::Timeout},
  };
  for (const auto& c : cases) {
    Restart();
    Watch.Reset();
    StartGame();
    if (c.How == LoneOutOfTime) {
      while (Game->EnemyList->NumFreeTask > 2) new CSmallEnemy(-100, -100);
    }
    auto halves = SecondForm();
    ASSERT_FALSE(halves.empty()) << c.Name;
    if (c.How == ShotDown) {
      for (CHig2* half : halves) half->Hp = 0;
    } else if (c.How == ShotDownAtZero) {
      Game->BossTime = 0;
      for (CHig2* half : halves) half->Hp = 0;
    } else {
      // Read as 2 and 1, then as 0 and -1 in the pass that ends the fight.
      Game->BossTime = 2;
      if (c.How == OutOfTimeNoRoom) {
        while (Game->EnemyList->NumFreeTask > 0) new CSmallEnemy(-100, -100);
      }
    }
    for (int pass = 0; pass < 10 && All<CStageClear>(Game->SceneList).empty(); pass++) Step();
    ASSERT_EQ(All<CStageClear>(Game->SceneList).size(), 1u) << c.Name;
    if (c.How == OutOfTimeNoRoom) {
      EXPECT_TRUE(All<CHig3>(Game->EnemyList).empty()) << c.Name;
    }
    Watch.Stopping();
    EXPECT_EQ(Watch.Result().Outcome, c.Outcome) << c.Name;
  }
}

TEST_F(WatcherTest, CountsATakenContinueAndEndsAtTheTitleAfterGameOver) {
  StartGame();
  for (int taken = 0; taken < 2; taken++) {
    new CContinue();
    Step();
    HoldKeys({KEY_Z});
    Step();
    HoldKeys({});
    ClearTaskList(Game->MyShipList);
    Game->MyShip = nullptr;
    Game->Lives = 0;
  }
  EXPECT_EQ(Watch.Result().Continues, 2u);
  new CContinue();
  for (int pass = 0; pass < 1000 && !Watch.Ended(); pass++) Step();
  EXPECT_TRUE(Watch.Ended());
  EXPECT_FALSE(Watch.InGame());
  EXPECT_EQ(Watch.Result().Outcome, EOutcome::GameOver);
  EXPECT_EQ(Watch.Result().Continues, 2u);
  EXPECT_EQ(All<CTitle>(Game->SceneList).size(), 1u);
}

TEST_F(WatcherTest, AGameStillInPlayWhenTheLoopStopsIsQuit) {
  StartGame();
  Step();
  Watch.Stopping();
  EXPECT_TRUE(Watch.Ended());
  EXPECT_EQ(Watch.Result().Outcome, EOutcome::Quit);
  EXPECT_EQ(Watch.Result().Passes, 2u);  // START's pass and one more
}

// A director that plays every pass as it is told, with keys of its own.
class CStubDirector final : public CTheatreBackend::CDirector {
 public:
  bool CatchingUp() const override { return false; }
  ENext BeginPass() override { return Next; }
  std::uint32_t GamePass() const override { return Pass; }
  bool ReplayKeys(std::uint8_t& keys) const override {
    keys = Keys;
    return FromReplay;
  }
  ENext Next = ENext::Play;
  std::uint32_t Pass = 0;
  std::uint8_t Keys = 0;
  bool FromReplay = true;
};

class TheatreBackendTest : public GameTest {};

TEST_F(TheatreBackendTest, HiddenPassesDrawPresentSleepAndSoundNothing) {
  CStubDirector director;
  CTheatreBackend backend(Platform, director);
  const int sound = backend.LoadSoundFile("data/sound/bang.wav", 3);
  const int picture = backend.LoadImageFile("data/image/MyShip.png");
  const auto run = [&](EPassShow show, bool muted) {
    Platform.ClearEvents();
    backend.SetPass(show, muted);
    const std::int32_t before = backend.MillisecondClock();
    const std::int32_t windowBefore = Platform.MillisecondClock();
    backend.DrawImage(1, 2, picture);
    backend.DrawText(3, 4, 0xffffff, "text");
    backend.PlaySoundEffect(sound);
    backend.Sleep(16);
    return std::tuple(Platform.Events().size(), backend.MillisecondClock() - before,
                      Platform.MillisecondClock() - windowBefore);
  };
  EXPECT_EQ(run(EPassShow::Shown, false), std::tuple(3u, 16, 16));
  EXPECT_EQ(run(EPassShow::Shown, true), std::tuple(2u, 16, 16));  // muted: no effect
  EXPECT_EQ(run(EPassShow::Skipped, false), std::tuple(0u, 0, 0));
  // A catch-up moves the game's clock as if paced; the window's stands still.
  EXPECT_EQ(run(EPassShow::CaughtUp, false), std::tuple(0u, 16, 0));

  // The replay's keys are the game keys; the viewer's Tab is the window's.
  Platform.SetKeyDown(VK_RIGHT, true);
  Platform.SetKeyDown(VK_TAB, true);
  director.Keys = 1u << KEY_Z;
  EXPECT_TRUE(backend.IsKeyDown(VK_Z));
  EXPECT_FALSE(backend.IsKeyDown(VK_RIGHT));
  EXPECT_TRUE(backend.IsKeyDown(VK_TAB));
  director.FromReplay = false;
  EXPECT_FALSE(backend.IsKeyDown(VK_Z));
  EXPECT_TRUE(backend.IsKeyDown(VK_RIGHT));

  // The director ends the loop for a restart, or for good.
  director.Next = CTheatreBackend::CDirector::ENext::Restart;
  EXPECT_NE(backend.PumpMessages(), 0);
  EXPECT_TRUE(backend.Restarting());
  EXPECT_FALSE(Platform.QuitPosted());
  director.Next = CTheatreBackend::CDirector::ENext::Stop;
  EXPECT_NE(backend.PumpMessages(), 0);
  EXPECT_TRUE(Platform.QuitPosted());
}

TEST_F(TheatreBackendTest, TheTuneComesBackWhereItWouldBeAfterSilence) {
  CStubDirector director;
  CTheatreBackend backend(Platform, director);
  backend.SetPass(EPassShow::CaughtUp, true);
  director.Pass = 100;
  backend.PlayMusicFile("data/sound/hosinokirameki.mid");  // started unheard
  EXPECT_EQ(Platform.Music(), SMusicNow{});
  director.Pass = 350;
  backend.SetPass(EPassShow::Shown, false);
  EXPECT_EQ(Platform.Music(), (SMusicNow{"data/sound/hosinokirameki.mid", 250 * 16}));
  backend.SetPass(EPassShow::Shown, true);  // paused: silence
  EXPECT_EQ(Platform.Music(), SMusicNow{});
  director.Pass = 351;
  backend.SetPass(EPassShow::Shown, false);
  EXPECT_EQ(Platform.Music(), (SMusicNow{"data/sound/hosinokirameki.mid", 251 * 16}));
  backend.StopMusicFile();
  backend.SetPass(EPassShow::Skipped, false);
  backend.SetPass(EPassShow::Shown, false);
  EXPECT_EQ(Platform.Music(), SMusicNow{});  // stopped stays stopped
  // Heard from its start, it is the window's own PlayMusicFile.
  backend.PlayMusicFile("data/sound/entenka.mid");
  EXPECT_EQ(Platform.Music(), (SMusicNow{"data/sound/entenka.mid", 0}));
}

// Reading something that is not a replay file ends at once: a device that
// never ends, a FIFO no one writes to, a folder, a file past any game's size.
TEST(ReplayFile, OnlyARegularFileOfAReplaysSizeIsRead) {
  char pattern[] = "/tmp/sht-replay-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string fifo = folder + "/fifo.vkr";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = folder + "/large.vkr";
  const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, (64 << 20) + 1), 0);  // sparse: no disk taken
  ::close(fd);
  struct {
    std::string Path;
    const char* Reason;
  } cases[] = {
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
      {folder, "not a regular file"},
      {large, "larger than 67108864 bytes"},
  };
  for (const auto& c : cases) {
    // In a child, so that a read that never ends can be stopped; without the
    // sanitizer its memory is capped, so that one that grows cannot take the
    // machine's.
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(result[0]);
#ifndef __SANITIZE_ADDRESS__
      const rlimit memory{1u << 30, 1u << 30};
      ::setrlimit(RLIMIT_AS, &memory);
#endif
      SReplay replay;
      std::string error;
      const bool loaded = LoadReplay(c.Path, replay, error);
      const std::string said = (loaded ? "loaded" : error) + "\n";
      ::_exit(::write(result[1], said.data(), said.size()) > 0 ? 0 : 1);
    }
    ::close(result[1]);
    pollfd wait{result[0], POLLIN, 0};
    constexpr int PatienceMilliseconds = 20000;
    const bool answered = ::poll(&wait, 1, PatienceMilliseconds) == 1;
    std::string said(4096, '\0');
    const ssize_t n = answered ? ::read(result[0], said.data(), said.size()) : 0;
    said.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ::close(result[0]);
    if (!answered) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(answered) << c.Path << ": still reading after 20 s";
    EXPECT_TRUE(WIFEXITED(status)) << c.Path << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(said, "cannot read " + c.Path + ": " + c.Reason + "\n") << c.Path;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
