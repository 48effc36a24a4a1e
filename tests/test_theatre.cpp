// The replay theatre on the headless backend and through shtsim: a seek lands
// on the very pass an uninterrupted replay reaches (its trace, its tune at the
// place it has got to), the marks are where the game brought them, a take-over
// is a practice game that replays to the same end, and what cannot be done is
// refused with a reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "HeadlessPlatform.h"
#include "Profile.h"
#include "Replay.h"
#include "ReplayTheatre.h"
#include "SimRun.h"

namespace {

namespace fs = std::filesystem;

constexpr int WholeGamePasses =
    27213;  // bench/whole_game.input: START to the title after the ending

// Runs the theatre on the headless backend, with a test's say before each
// shown pass and a look after it.
class CTheatreRun final : public CHeadlessObserver {
 public:
  using FBefore = std::function<bool(CReplayTheatre&, CHeadlessPlatform&)>;
  using FAfter = std::function<void(CReplayTheatre&, const CHeadlessPlatform&)>;

  explicit CTheatreRun(const SReplay& replay, CProfile* profile = nullptr,
                       COptionsDevice* controls = nullptr)
      : Theatre(replay, Platform, controls, profile, [] { return std::int64_t{1750000000}; }) {
    Platform.SetObserver(this);
  }
  bool BeginPass(int, CHeadlessPlatform& platform) override {
    return Before ? Before(Theatre, platform) : true;
  }
  void EndPass(int, const CHeadlessPlatform& platform) override {
    if (After) After(Theatre, platform);
  }

  CHeadlessPlatform Platform;
  CReplayTheatre Theatre;
  FBefore Before;
  FAfter After;
};

class TheatreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/sht-theatre-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
    ASSERT_EQ(Sim("--frames " + std::to_string(WholeGamePasses + 1) +
                  " --input bench/whole_game.input --save-replays '" + Dir + "/made'"),
              0);
    for (const auto& entry : fs::directory_iterator(Dir + "/made")) {
      if (entry.path().extension() == ".vkr") WholeGame = entry.path();
    }
    std::string error;
    ASSERT_TRUE(LoadReplay(WholeGame, Replay, error)) << error;
  }
  static void TearDownTestSuite() { fs::remove_all(Dir); }

  static std::string Read(const std::string& path) { return ReadFile(path); }
  static std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  void SetUp() override { ::chdir(SOURCE_DIR); }

  static inline std::string Dir;
  static inline std::string WholeGame;
  static inline SReplay Replay;
};

TEST_F(TheatreTest, SeeksForwardsAndBackwardsTraceAsTheWholeReplayDoes) {
  // Fewer under the sanitizers, where a seek runs ten times slower.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int Seeks = 20;
#else
  constexpr int Seeks = 100;
#endif
  constexpr int Played = 300;
  const std::string whole = Dir + "/whole.jsonl";
  ASSERT_EQ(Sim("--replay '" + WholeGame + "' --objects --trace '" + whole + "'"), 0);
  std::vector<std::size_t> expected;
  for (const std::string& line : Lines(whole)) expected.push_back(std::hash<std::string>{}(line));
  ASSERT_EQ(expected.size(), Replay.Passes);

  std::mt19937 random(20260601);
  std::uniform_int_distribution<std::uint32_t> anywhere(0, Replay.Passes - 1);
  std::vector<std::uint32_t> targets;
  std::string args = "--replay '" + WholeGame + "' --objects --trace '" + Dir + "/sought.jsonl'";
  for (int i = 0; i < Seeks; i++) {
    targets.push_back(anywhere(random));
    args += " --seek " + std::to_string(targets.back()) + " --frames " + std::to_string(Played);
  }
  ASSERT_EQ(Sim(args), 3);  // the last stretch stops before the end: not verified
  const std::vector<std::string> sought = Lines(Dir + "/sought.jsonl");
  std::size_t at = 0;
  int backwards = 0;
  for (int i = 0; i < Seeks; i++) {
    if (i > 0 && targets[i] < targets[i - 1]) backwards++;
    const std::uint32_t end = std::min<std::uint32_t>(targets[i] + Played, Replay.Passes);
    for (std::uint32_t pass = targets[i]; pass < end; pass++, at++) {
      ASSERT_LT(at, sought.size()) << "seek " << i << " to " << targets[i];
      ASSERT_EQ(std::hash<std::string>{}(sought[at]), expected[pass])
          << "seek " << i << " to " << targets[i] << ", pass " << pass << ":\n"
          << sought[at];
    }
  }
  EXPECT_EQ(at, sought.size());
  EXPECT_GT(backwards, Seeks / 4);

  // Played to its end from a seek, the replay is verified.
  std::string out;
  EXPECT_EQ(Sim("--replay '" + WholeGame + "' --seek 20000 --frames 10 --seek 3"), 0);
}

TEST_F(TheatreTest, AfterASeekTheRulesTunePlaysFromWhereItWouldBe) {
  // The tune after every pass of the uninterrupted replay: its path and the
  // pass it started in.
  struct STune {
    std::string Path;
    std::uint32_t Start = 0;
  };
  std::vector<STune> tunes;
  {
    CTheatreRun run(Replay);
    STune now;
    run.After = [&](CReplayTheatre& theatre, const CHeadlessPlatform& platform) {
      for (const SPlatformEvent& e : platform.Events()) {
        if (e.Op == SPlatformEvent::Music) now = {e.String, theatre.ShownPass()};
        if (e.Op == SPlatformEvent::MusicStop) now = {};
      }
      tunes.push_back(now);
    };
    run.Theatre.Run();
  }
  ASSERT_EQ(tunes.size(), Replay.Passes);

  // Around every change of tune: before it, in its pass, and well after it.
  std::vector<std::uint32_t> targets = {0, 5};
  for (std::uint32_t pass = 1; pass < tunes.size(); pass++) {
    if (tunes[pass].Path == tunes[pass - 1].Path && tunes[pass].Start == tunes[pass - 1].Start) {
      continue;
    }
    for (std::uint32_t t : {pass - 1, pass, pass + 1, pass + 700}) {
      if (t < Replay.Passes) targets.push_back(t);
    }
  }
  ASSERT_GE(targets.size(),
            2u + 5u * 3u);  // the stage's tune, the boss's, its end, the ending's, its end

  CTheatreRun run(Replay);
  std::size_t next = 0;
  bool arriving = false;  // a seek is on its way: the next pass shown is the one sought
  std::vector<std::pair<std::uint32_t, SMusicNow>> heard;
  run.Before = [&](CReplayTheatre& theatre, CHeadlessPlatform&) {
    if (arriving) return true;
    if (next == targets.size()) return false;
    std::string why;
    EXPECT_TRUE(theatre.Seek(targets[next++], why)) << why;
    arriving = true;
    return true;
  };
  run.After = [&](CReplayTheatre& theatre, const CHeadlessPlatform& platform) {
    if (!arriving) return;
    heard.push_back({theatre.ShownPass(), platform.Music()});
    arriving = false;
  };
  run.Theatre.Run();
  ASSERT_EQ(heard.size(), targets.size());
  for (const auto& [pass, music] : heard) {
    // After the pass sought: the tune of the uninterrupted replay, as far in
    // as it has got since the pass it started in.
    SMusicNow expected;
    if (!tunes[pass].Path.empty()) {
      expected = {tunes[pass].Path,
                  static_cast<int>((pass - tunes[pass].Start) * CTheatreBackend::PassMilliseconds)};
    }
    EXPECT_EQ(music.Path, expected.Path) << "pass " << pass;
    EXPECT_EQ(music.FromMs, expected.FromMs) << "pass " << pass;
  }
}

TEST_F(TheatreTest, MarksAreWhereTheGameBroughtThem) {
  std::string out;
  ASSERT_EQ(Sim("--replay '" + WholeGame + "' --marks --objects --trace '" + Dir + "/marked.jsonl'",
                &out),
            0)
      << Read(Dir + "/err");
  std::map<std::string, std::vector<std::uint32_t>> marks;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    unsigned pass = 0;
    char kind[32] = {};
    if (std::sscanf(line.c_str(), R"({"pass": %u, "kind": "%31[a-z_]"})", &pass, kind) == 2) {
      marks[kind].push_back(pass);
    }
  }
  // The first pass after which each class is in the trace.
  const std::vector<std::string> trace = Lines(Dir + "/marked.jsonl");
  const auto firstWith = [&](const std::string& cls) -> long {
    for (std::size_t pass = 0; pass < trace.size(); pass++) {
      if (trace[pass].find("\"class\":\"" + cls + "\"") != std::string::npos) {
        return static_cast<long>(pass);
      }
    }
    return -1;
  };
  ASSERT_EQ(marks["boss"].size(), 1u);
  EXPECT_EQ(marks["boss"][0], firstWith("CWaning"));
  ASSERT_EQ(marks["second_form"].size(), 1u);
  EXPECT_EQ(marks["second_form"][0], firstWith("CHig2"));
  ASSERT_EQ(marks["end"].size(), 1u);
  EXPECT_EQ(marks["end"][0], firstWith("CStageClear"));
  // Each ship lost is a crash that begins in that pass.
  for (const std::uint32_t pass : marks["ship_lost"]) {
    ASSERT_LT(pass, trace.size());
    EXPECT_NE(trace[pass].find("bang2.wav"), std::string::npos) << pass;
  }
  EXPECT_TRUE(marks["hand_over"].empty());
}

TEST_F(TheatreTest, ATakeOverIsAPracticeGameThatReplaysToTheSameEnd) {
  const std::string folder = Dir + "/profile";
  CProfile profile(folder, [](const std::string&) {});
  constexpr std::uint32_t HandOver = 1875;  // 30 s into the stage
  CTheatreRun run(Replay, &profile);
  std::string refused;
  bool arrived = false;  // the pass sought has been shown, paused
  run.After = [&](CReplayTheatre& theatre, const CHeadlessPlatform&) {
    arrived = arrived || theatre.Pass() == HandOver;
  };
  run.Before = [&](CReplayTheatre& theatre, CHeadlessPlatform& platform) {
    std::string why;
    if (theatre.Pass() == 0 && !theatre.Paused()) {
      EXPECT_FALSE(theatre.TakeOver(refused));  // not paused
      theatre.Seek(HandOver, why);
      theatre.SetPaused(true);
    } else if (arrived && !theatre.TakenOver()) {
      EXPECT_TRUE(theatre.TakeOver(why)) << why;
      EXPECT_FALSE(theatre.Seek(10, why));
      EXPECT_NE(why.find("taken over"), std::string::npos);
    }
    // The player holds nothing: the ships are lost and the countdown runs out.
    platform.ReleaseAllKeys();
    return theatre.Pass() < 100000;
  };
  run.Theatre.Run();
  EXPECT_EQ(refused, "pause first");
  ASSERT_TRUE(run.Theatre.TakenOver());
  ASSERT_FALSE(run.Theatre.PracticeKeptAs().empty());
  EXPECT_FALSE(fs::exists(profile.TablePath()));  // never in the table

  SReplay practice;
  std::string error;
  ASSERT_TRUE(LoadReplay(run.Theatre.PracticeKeptAs(), practice, error)) << error;
  EXPECT_TRUE(practice.Practice);
  EXPECT_EQ(practice.HandOverPass, HandOver);
  EXPECT_EQ(practice.Outcome, EOutcome::GameOver);
  EXPECT_EQ(practice.RandState, Replay.RandState);
  CReplayKeys original(Replay.Runs);
  CReplayKeys taken(practice.Runs);
  for (std::uint32_t pass = 0; pass < HandOver; pass++) {
    ASSERT_EQ(taken.At(pass), original.At(pass)) << pass;
  }
  std::string out;
  EXPECT_EQ(Sim("--replay '" + run.Theatre.PracticeKeptAs() + "' --marks", &out), 0) << out;
  EXPECT_NE(out.find(R"({"pass": 1875, "kind": "hand_over"})"), std::string::npos) << out;
  EXPECT_NE(
      out.find(R"("outcome": "gameover", "continues": )" + std::to_string(practice.Continues) +
               R"(, "passes": )" + std::to_string(practice.Passes) + R"(, "verified": true})"),
      std::string::npos)
      << out;
}

TEST_F(TheatreTest, SpeedsHoldOrSkipPassesAndAPauseHoldsTheGame) {
  CHeadlessPlatform keys;  // the fake device's own, never read
  CFakeDevice device(keys);
  std::vector<std::uint32_t> shown;  // the game pass of each pass shown
  // Keys pressed before the shown pass of that number.
  const std::map<std::size_t, std::vector<int>> script = {
      {0, {SCANCODE_DOWN, SCANCODE_DOWN}},                                      // ×1/4
      {40, {SCANCODE_UP, SCANCODE_UP, SCANCODE_UP, SCANCODE_UP, SCANCODE_UP}},  // ×8
      {50, {SCANCODE_DOWN, SCANCODE_DOWN, SCANCODE_DOWN}},                      // ×1
      {60, {SCANCODE_SPACE}},
      {70, {SCANCODE_PERIOD}},
      {80, {SCANCODE_ESCAPE}},
  };
  CTheatreRun run(Replay, nullptr, &device);
  std::size_t pressedAt = script.size() + 1000;  // skipped passes come here too, once is enough
  run.Before = [&](CReplayTheatre&, CHeadlessPlatform&) {
    const auto found = script.find(shown.size());
    if (found != script.end() && pressedAt != shown.size()) {
      for (const int key : found->second) device.Waiting.push_back(SPress{false, key});
      pressedAt = shown.size();
    }
    device.Pump();
    return true;
  };
  run.After = [&](CReplayTheatre& theatre, const CHeadlessPlatform&) {
    shown.push_back(theatre.ShownPass());
  };
  run.Theatre.Run();
  ASSERT_EQ(shown.size(), 80u);  // Escape stops before the next
  // ×1/4: each pass shown four times, three of them held before it moves.
  for (std::size_t i = 0; i < 40; i++) EXPECT_EQ(shown[i], i < 3 ? 0 : (i + 1) / 4 - 1) << i;
  // ×8: eight passes a refresh, one of them shown.
  for (std::size_t i = 41; i < 50; i++) EXPECT_EQ(shown[i] - shown[i - 1], 8u) << i;
  for (std::size_t i = 51; i < 60; i++) EXPECT_EQ(shown[i] - shown[i - 1], 1u) << i;
  // Paused, the pass last moved stays; '.' moves one more.
  for (std::size_t i = 61; i < 70; i++) EXPECT_EQ(shown[i], shown[60]) << i;
  for (std::size_t i = 70; i < 80; i++) EXPECT_EQ(shown[i], shown[60] + 1) << i;
  EXPECT_TRUE(run.Theatre.Paused());
}

// A press is read as it was made: a Shift+Right read once a slow seek has
// landed, the Shift let go long since, still seeks 30 s.
TEST_F(TheatreTest, ShiftCountsAsItWasWhenTheKeyWentDown) {
  CHeadlessPlatform keys;
  CFakeDevice device(keys);
  std::vector<std::uint32_t> shown;
  CTheatreRun run(Replay, nullptr, &device);
  bool pressed = false;  // the pass the seek lands on comes here with the same count
  run.Before = [&](CReplayTheatre&, CHeadlessPlatform&) {
    if (shown.size() == 1 && !pressed)
      device.Waiting.push_back(SPress{false, SCANCODE_RIGHT, true});
    pressed = pressed || shown.size() == 1;
    if (shown.size() == 3) device.Waiting.push_back(SPress{false, SCANCODE_ESCAPE});
    device.Pump();
    return true;
  };
  run.After = [&](CReplayTheatre& theatre, const CHeadlessPlatform&) {
    shown.push_back(theatre.ShownPass());
  };
  run.Theatre.Run();
  ASSERT_EQ(shown.size(), 3u);
  // From the pass in progress, the one after the pass shown.
  EXPECT_EQ(shown[1], shown[0] + 1 + 30u * 1000 / 16);
}

// A backend that asks for a seek in the middle of the reading, from the one
// call the theatre's backend still makes of the window while it reads.
class CImpatientWindow final : public CForwardingBackend {
 public:
  explicit CImpatientWindow(CPlatformBackend& inner) : CForwardingBackend(inner) {}
  int MillisecondClock() override {
    if (Theatre != nullptr && Theatre->Reading() && Theatre->Pass() == 5000 && Why.empty()) {
      Refused = !Theatre->Seek(100, Why);
    }
    return CForwardingBackend::MillisecondClock();
  }
  CReplayTheatre* Theatre = nullptr;
  bool Refused = false;
  std::string Why;
};

TEST_F(TheatreTest, WhatCannotBeDoneIsRefusedWithAReasonAndWritesNothing) {
  CHeadlessPlatform headless;
  CImpatientWindow window(headless);
  CReplayTheatre theatre(Replay, window, nullptr, nullptr, [] { return std::int64_t{0}; });
  window.Theatre = &theatre;
  theatre.ReadMarksFirst();
  std::string why;
  EXPECT_FALSE(theatre.Seek(10, why));
  EXPECT_NE(why.find("still being read"), std::string::npos) << why;
  int shown = 0;
  struct CCount final : CHeadlessObserver {
    explicit CCount(int& shown) : Shown(shown) {}
    bool BeginPass(int, CHeadlessPlatform&) override { return ++Shown <= 3; }
    void EndPass(int, const CHeadlessPlatform&) override {}
    int& Shown;
  } count(shown);
  headless.SetObserver(&count);
  theatre.Run();
  EXPECT_TRUE(window.Refused);
  EXPECT_NE(window.Why.find("still being read (pass 5000 of"), std::string::npos) << window.Why;
  EXPECT_TRUE(theatre.MarksRead());
  EXPECT_EQ(theatre.ShownPass(), 2u);  // read to the end, then shown from the start
  EXPECT_FALSE(theatre.Seek(Replay.Passes, why));
  EXPECT_NE(why.find("past the replay's end"), std::string::npos) << why;

  // shtsim: refused before anything is written.
  SReplay practice = Replay;
  practice.Practice = true;
  practice.HandOverPass = 10;
  std::string bytes = EncodeReplay(practice);
  const auto write = [](const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
    return path;
  };
  const auto crc = [](std::string b) {
    const std::uint32_t c = Crc32(std::string_view(b).substr(0, b.size() - 4));
    for (int i = 0; i < 4; i++) b[b.size() - 4 + i] = static_cast<char>(c >> (8 * i));
    return b;
  };
  std::string pastEnd = bytes;
  pastEnd.replace(68, 4, std::string("\xff\xff\0\0", 4));
  std::string newer = bytes;
  newer[8] = 3;
  struct {
    const char* Name;
    std::string Args;
    const char* Reason;
  } cases[] = {
      {"a seek past the end",
       "--replay '" + WholeGame + "' --seek " + std::to_string(Replay.Passes),
       "past the replay's end"},
      {"a hand-over past the end", "--replay '" + write(Dir + "/past.vkr", crc(pastEnd)) + "'",
       "past the game's end"},
      {"a practice game of a newer version",
       "--replay '" + write(Dir + "/newer.vkr", crc(newer)) + "'", "newer version"},
      {"--frames twice without --seek", "--replay '" + WholeGame + "' --frames 3 --frames 4",
       "--frames is given once"},
      {"--frames twice after one --seek",
       "--replay '" + WholeGame + "' --seek 5 --frames 3 --frames 4", "--frames is given once"},
      {"--seek without a replay", "--frames 5 --seek 3", "--replay"},
  };
  for (const auto& c : cases) {
    const std::string trace = Dir + "/never.jsonl";
    std::string err;
    EXPECT_EQ(Sim(c.Args + " --trace '" + trace + "'", nullptr, &err), 2) << c.Name;
    EXPECT_NE(err.find(c.Reason), std::string::npos) << c.Name << ": " << err;
    EXPECT_FALSE(fs::exists(trace)) << c.Name;
  }
}

}  // namespace
