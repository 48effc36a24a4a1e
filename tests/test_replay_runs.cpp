// Whole runs of shtsim: games recorded with --save-replays play back with
// --replay to the same score, outcome and passes, and trace pass for pass as
// the original did from START on, whatever came before them in the run; the
// profile's table shows on the title; damaged and newer files are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Main.h"
#include "Profile.h"
#include "Replay.h"
#include "SimRun.h"

namespace {

namespace fs = std::filesystem;

class ReplayRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sht-replays-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }

  static std::string Read(const std::string& path) { return ReadFile(path); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The replays in a folder, oldest first: by date, then by number.
  static std::vector<std::string> ReplaysIn(const std::string& folder) {
    std::vector<std::pair<std::pair<std::string, long>, std::string>> found;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (!IsGameReplayName(name)) continue;
      const std::size_t dash = name.find('-', 9);
      const long number = dash == std::string::npos ? 1 : std::atol(name.c_str() + dash + 1);
      found.push_back({{name.substr(0, 15), number}, e.path().string()});
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto& f : found) paths.push_back(f.second);
    return paths;
  }

  // A trace line without its frame number and the frame-rate overlay, which
  // count from the program's start.
  // Without the frame number and what follows it: the overlay and the
  // starfield's scroll.
  static std::string WithoutClock(const std::string& line) {
    std::string s = line.substr(line.find(','));
    const auto eraseEvents = [&s](const char* mark) {
      for (std::size_t found; (found = s.find(mark)) != std::string::npos;) {
        std::size_t at = s.rfind('{', found);
        std::size_t end = s.find('}', found) + 1;
        if (s[end] == ',') {
          end++;
        } else if (s[at - 1] == ',') {
          at--;
        }
        s.erase(at, end - at);
      }
    };
    eraseEvents(R"({"op":"text","x":0,"y":0,)");
    eraseEvents(R"({"op":"text","x":0,"y":20,)");
    eraseEvents(R"("file":"data/image/stars-)");
    return s;
  }

  // The passes where START was chosen: the title before, "Get Ready" after.
  static std::vector<long> StartPasses(const std::string& tracePath) {
    std::ifstream in(tracePath);
    std::vector<long> starts;
    bool titleBefore = false;
    long pass = 0;
    for (std::string line; std::getline(in, line); pass++) {
      if (titleBefore && line.find(R"({"class":"CReady")") != std::string::npos)
        starts.push_back(pass);
      titleBefore = line.find(R"({"class":"CTitle")") != std::string::npos;
    }
    return starts;
  }

  struct SExpected {
    int Score;
    const char* Outcome;
    int Passes;
    int Continues;
  };

  // Plays `input` for `frames` passes saving its games, then plays each game
  // back and compares it with the original.
  void RecordAndReplay(const std::string& input, int frames, const std::vector<SExpected>& games) {
    const std::string script = Write("input.txt", input);
    const std::string original = Dir + "/original.jsonl";
    const std::string traceArgs = " --objects --draws --trace ";
    ASSERT_EQ(Sim("--frames " + std::to_string(frames) + " --input '" + script +
                  "' --save-replays '" + Dir + "/replays'" + traceArgs + "'" + original + "'"),
              0)
        << Read(Dir + "/err");
    const auto replays = ReplaysIn(Dir + "/replays");
    const auto starts = StartPasses(original);
    ASSERT_EQ(replays.size(), games.size());
    ASSERT_EQ(starts.size(), games.size());
    for (std::size_t g = 0; g < games.size(); g++) {
      const SExpected& expected = games[g];
      SReplay replay;
      std::string error;
      ASSERT_TRUE(LoadReplay(replays[g], replay, error)) << error;
      EXPECT_EQ(replay.Score, expected.Score) << "game " << g;
      EXPECT_STREQ(OutcomeName(replay.Outcome), expected.Outcome) << "game " << g;
      EXPECT_EQ(replay.Passes, static_cast<std::uint32_t>(expected.Passes)) << "game " << g;
      EXPECT_EQ(replay.Continues, static_cast<std::uint32_t>(expected.Continues)) << "game " << g;

      const std::string played = Dir + "/replayed.jsonl";
      std::string out;
      ASSERT_EQ(Sim("--replay '" + replays[g] + "'" + traceArgs + "'" + played + "'", &out), 0)
          << "game " << g << ": " << out << Read(Dir + "/err");
      EXPECT_EQ(out,
                "{\"score\": " + std::to_string(expected.Score) + ", \"outcome\": \"" +
                    expected.Outcome + "\", \"continues\": " + std::to_string(expected.Continues) +
                    ", \"passes\": " + std::to_string(expected.Passes) + ", \"verified\": true}\n");

      std::ifstream a(original);
      std::ifstream b(played);
      std::string lineA;
      std::string lineB;
      for (long pass = 0; pass < starts[g]; pass++) std::getline(a, lineA);
      long compared = 0;
      while (std::getline(b, lineB)) {
        ASSERT_TRUE(std::getline(a, lineA)) << "game " << g;
        ASSERT_EQ(WithoutClock(lineB), WithoutClock(lineA))
            << "game " << g << ", pass " << compared << " of the replay";
        EXPECT_EQ(lineB.rfind("{\"frame\":" + std::to_string(compared) + ",", 0), 0u);
        compared++;
      }
      EXPECT_EQ(compared, expected.Passes) << "game " << g;
    }
  }

  std::string Dir;
};

TEST_F(ReplayRunTest, AWholeGameAndTheNextStartedAtOnceReplayPassForPass) {
  // The boss runs out on its clock, the ending plays, the title's START is
  // taken again and the run stops in that second game.
  std::string input = Read(std::string(SOURCE_DIR) + "/bench/whole_game.input");
  // Z held nearly throughout takes every countdown's continue.
  RecordAndReplay(input, 27400, {{5700, "timeout", 27212, 9}, {100, "quit", 140, 0}});
}

TEST_F(ReplayRunTest, GamesAfterAGameOverAndALongWaitOnTheTitleReplayPassForPass) {
  RecordAndReplay(
      "1 Z\n"                                    // idle to GAMEOVER; the title is back at 1834
      "1900 Z\n1960-2300 Z\n2300-2500 Z LEFT\n"  // a second game, random numbers drawn
      "10200 Z\n10260-10800 Z RIGHT\n",          // START after 6,000 passes on the title
      11500, {{0, "gameover", 1834, 0}, {100, "gameover", 2279, 0}, {100, "quit", 1300, 0}});
}

TEST_F(ReplayRunTest, APauseAndATakenContinueReplay) {
  RecordAndReplay(Read(std::string(SOURCE_DIR) + "/tests/rules/continues.input"), 4000,
                  {{2100, "gameover", 3604, 1}});
}

TEST_F(ReplayRunTest, EveryGameOfALongRandomRunReplays) {
  // Random keys: pauses, continues, game overs, timeouts, EXIT and a fresh
  // start of the program, games begun at any moment on the title.
  std::string err;
  ASSERT_EQ(
      Sim("--frames 200000 --random-input 7 --save-replays '" + Dir + "/replays'", nullptr, &err),
      0)
      << err;
  const auto replays = ReplaysIn(Dir + "/replays");
  EXPECT_GE(replays.size(), 8u) << err;
  std::set<std::string> outcomes;
  for (const std::string& replay : replays) {
    std::string out;
    EXPECT_EQ(Sim("--replay '" + replay + "'", &out), 0) << replay << ": " << out;
    const std::size_t at = out.find("\"outcome\": \"");
    if (at != std::string::npos)
      outcomes.insert(out.substr(at + 12, out.find('"', at + 12) - at - 12));
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"gameover", "quit", "timeout"})) << err;
}

TEST_F(ReplayRunTest, AReplayThatPlaysDifferentlyIsReportedWithStatus3) {
  // An idle game to GAMEOVER, back on the title at its 1834th pass.
  ASSERT_EQ(Sim("--frames 1900 --input '" + Write("in.txt", "1 Z\n") + "' --save-replays '" + Dir +
                "/replays'"),
            0);
  const auto replays = ReplaysIn(Dir + "/replays");
  ASSERT_EQ(replays.size(), 1u);
  SReplay replay;
  std::string error;
  ASSERT_TRUE(LoadReplay(replays[0], replay, error)) << error;
  std::string out;
  ASSERT_EQ(Sim("--replay '" + replays[0] + "'", &out), 0) << out;
  const std::string played = out;

  struct {
    const char* Name;
    void (*Change)(SReplay&);
  } cases[] = {
      {"score", [](SReplay& r) { r.Score += 100; }},
      {"outcome", [](SReplay& r) { r.Outcome = EOutcome::Ending; }},
      {"continues", [](SReplay& r) { r.Continues += 1; }},
      {"start state", [](SReplay& r) { r.StartKeys[KEY_Z] = KEY_HOLD; }},  // Z held: no START
      {"more passes than the game", [](SReplay& r) { r.AppendPass(1); }},
  };
  for (const auto& c : cases) {
    SReplay changed = replay;
    c.Change(changed);
    const std::string path = Write("changed.vkr", EncodeReplay(changed));
    std::string err;
    EXPECT_EQ(Sim("--replay '" + path + "'", &out, &err), 3) << c.Name << ": " << err;
    EXPECT_NE(out.find("\"verified\": false"), std::string::npos) << c.Name << ": " << out;
  }
  EXPECT_NE(played.find("\"verified\": true"), std::string::npos);
}

TEST_F(ReplayRunTest, DamagedTruncatedAndNewerReplaysAreRefusedWithStatus2) {
  ASSERT_EQ(Sim("--frames 100 --input '" + Write("in.txt", "1 Z\n") + "' --save-replays '" + Dir +
                "/replays'"),
            0);
  const auto replays = ReplaysIn(Dir + "/replays");
  ASSERT_EQ(replays.size(), 1u);
  const std::string good = Read(replays[0]);
  std::string newer = good;
  newer[8] = 3;
  std::string flipped = good;
  flipped[70] = static_cast<char>(flipped[70] ^ 1);
  struct {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 3), "cut short"},
      {"damaged", flipped, "checksum"},
      {"newer", newer, "newer version"},
      {"not a replay", "hello", "not a replay"},
  };
  for (const auto& c : cases) {
    const std::string path = Write("bad.vkr", c.Bytes);
    std::string out;
    std::string err;
    EXPECT_EQ(Sim("--replay '" + path + "'", &out, &err), 2) << c.Name;
    EXPECT_TRUE(out.empty()) << c.Name << ": " << out;
    EXPECT_NE(err.find(c.Reason), std::string::npos) << c.Name << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.Name << ": " << err;
  }
  std::string err;
  EXPECT_EQ(Sim("--replay '" + Dir + "/none.vkr'", nullptr, &err), 2) << err;
  EXPECT_EQ(Sim("--replay '" + replays[0] + "' --input x", nullptr, &err), 2) << err;
}

TEST_F(ReplayRunTest, TheProfilesBestGamesShowOnTheTitleAndAFreshOneChangesNothing) {
  std::string plain;
  std::string fresh;
  ASSERT_EQ(Sim("--frames 300 --trace - --draws", &plain), 0);
  ASSERT_EQ(Sim("--frames 300 --trace - --draws --profile '" + Dir + "/profile'", &fresh), 0);
  EXPECT_EQ(fresh, plain) << "a fresh profile shows the title exactly as before";
  EXPECT_FALSE(fs::exists(Dir + "/profile")) << "made on the first save only";

  // An idle game to GAMEOVER, then the title with the table under its menu.
  std::string out;
  ASSERT_EQ(Sim("--frames 1840 --input '" + Write("in.txt", "1 Z\n") +
                    "' --trace - --from 1833 "
                    "--profile '" +
                    Dir + "/profile'",
                &out),
            0);
  const std::string before = out.substr(0, out.find("\"frame\":1834"));
  EXPECT_EQ(before.find("HIGH SCORES"), std::string::npos) << "still in the game at 1833";
  const std::string after = out.substr(out.find("\"frame\":1834"));
  EXPECT_NE(after.find(R"({"op":"text","x":120,"y":210,"rgb":[255,255,255],"s":"HIGH SCORES"})"),
            std::string::npos)
      << after.substr(0, 2000);
  EXPECT_NE(after.find("\"s\":\"1          0  "), std::string::npos) << after.substr(0, 2000);
  EXPECT_NE(after.find("GAMEOVER  NEW\""), std::string::npos) << after.substr(0, 2000);
  EXPECT_TRUE(fs::exists(Dir + "/profile/scores.json"));
  EXPECT_EQ(ReplaysIn(Dir + "/profile/replays").size(), 1u);

  // A second run reads the table back and shows it from its first pass.
  ASSERT_EQ(Sim("--frames 1 --trace - --profile '" + Dir + "/profile'", &out), 0);
  EXPECT_NE(out.find("HIGH SCORES"), std::string::npos);
}

TEST_F(ReplayRunTest, ADamagedTableIsReportedOnceAndPlayGoesOn) {
  fs::create_directories(Dir + "/profile");
  Write("profile/scores.json", "[1, 2");
  std::string out;
  std::string err;
  ASSERT_EQ(Sim("--frames 1840 --input '" + Write("in.txt", "1 Z\n") + "' --profile '" + Dir +
                    "/profile'",
                &out, &err),
            0);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("damaged"), std::string::npos) << err;
  EXPECT_NE(err.find("scores.bad-"), std::string::npos) << err;
  EXPECT_EQ(ReplaysIn(Dir + "/profile/replays").size(), 1u);
  EXPECT_NE(Read(Dir + "/profile/scores.json").find("\"gameover\""), std::string::npos);
}

}  // namespace
