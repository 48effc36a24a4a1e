// Practice through shtsim: every section starts from the demo's own state
// with what practice sets, and its game replays to the same end; AUTO RETRY
// starts the section again on a lost ship; the results go to practice.json,
// which is read, set aside and left alone as scores.json is, and practice
// never enters the score table.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessPlatform.h"
#include "Practice.h"
#include "PracticeTable.h"
#include "Replay.h"
#include "SimRun.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder of its own, holding a key script that the simulator runs are
// pointed at. Replays and profiles go under the same folder, so removing it clears up after the
// test.
class PracticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a string literal: mkdtemp overwrites the six X's in place with the
    // name it made.
    char pattern[] = "/tmp/sht-practice-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
    // Fire held, the ship swept left and right: it scores, and it is hit.
    std::ofstream(Dir + "/play.input") << "0-3000 Z\n100-200 LEFT\n300-450 RIGHT\n600-700 LEFT\n";
  }
  void TearDown() override { fs::remove_all(Dir); }

  static std::string Read(const std::string& path) { return ReadFile(path); }
  // Full paths of the .vkr files directly inside the folder, empty when the folder does not exist.
  // directory_iterator promises no order, so callers must not take the list as the order of play.
  static std::vector<std::string> Replays(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".vkr") names.push_back(entry.path());
    }
    return names;
  }
  // "score": 300, "outcome": "gameover", "passes": 1670 out of a result line.
  static std::string Ending(const std::string& line) {
    // Cuts a line down to what a live run and its replay should share: from the score on, without
    // the continues, up to the verified field or, where there is none, the closing brace. A line
    // without a score gives an empty string.
    const std::size_t at = line.find("\"score\"");
    std::string end = at == std::string::npos ? "" : line.substr(at);
    end = std::regex_replace(end, std::regex(R"("continues": \d+, )"), "");
    return end.substr(0, end.find(", \"verified\"")).substr(0, end.find('}'));
  }

  std::string Dir;
};

TEST_F(PracticeTest, EverySectionsGameReplaysToTheSameEnd) {
  // Starting from 0 makes the first section begin after pass 0, and each later one strictly after
  // the one before.
  std::uint32_t lastStart = 0;
  for (int section = 0; section < SectionCount; section++) {
    const std::string name = PracticeSections[section].Name;
    const std::string folder = Dir + "/" + name;
    std::string out;
    std::string err;
    // The paths stand in single quotes because all the arguments travel as one string. Sim's
    // result is compared as an exit status, 0 for success.
    ASSERT_EQ(Sim("--practice " + name + " --ships 1 --frames 4000 --input '" + Dir +
                      "/play.input' --save-replays '" + folder + "'",
                  &out, &err),
              0)
        << name << ": " << err;
    // The comma belongs to the match: without it, 1 would also be found in 10 or 12.
    EXPECT_NE(out.find("\"attempts\": 1,"), std::string::npos) << name << ": " << out;
    const std::vector<std::string> kept = Replays(folder);
    ASSERT_EQ(kept.size(), 1u) << name;
    SReplay game;
    std::string error;
    ASSERT_TRUE(LoadReplay(kept[0], game, error)) << error;
    EXPECT_TRUE(game.Practice) << name;
    EXPECT_EQ(game.Section, section);
    EXPECT_EQ(game.Ships, 1) << name;
    EXPECT_GT(game.HandOverPass, lastStart) << name << ": the sections come in the demo's order";
    lastStart = game.HandOverPass;

    std::string replayed;
    EXPECT_EQ(Sim("--replay '" + kept[0] + "'", &replayed, &err), 0) << name << ": " << err;
    EXPECT_NE(replayed.find("\"verified\": true"), std::string::npos) << name << ": " << replayed;
    // The replay's own verified flag is not the whole check: score, outcome and passes must also
    // read the same as the live run printed them.
    EXPECT_EQ(Ending(replayed), Ending(out)) << name;
  }
}

// Ties three counts together: the attempts reported, the replays kept and the marks of a lost ship
// found by replaying each one.
TEST_F(PracticeTest, AutoRetryStartsTheSectionAgainOnALostShip) {
  const std::string folder = Dir + "/made";
  std::string out;
  std::string err;
  ASSERT_EQ(Sim("--practice boss --ships 3 --auto-retry --frames 2500 --input '" + Dir +
                    "/play.input' --save-replays '" + folder + "'",
                &out, &err),
            0)
      << err;
  const std::vector<std::string> kept = Replays(folder);
  // With fewer than two attempts no retry would have happened, and the checks below would prove
  // nothing.
  ASSERT_GE(kept.size(), 2u) << out;
  EXPECT_NE(out.find("\"attempts\": " + std::to_string(kept.size()) + ","), std::string::npos)
      << out;
  int endedByALoss = 0;
  for (const std::string& path : kept) {
    std::string marks;
    EXPECT_EQ(Sim("--replay '" + path + "' --marks", &marks, &err), 0) << err;
    EXPECT_NE(marks.find("\"verified\": true"), std::string::npos) << marks;
    SReplay game;
    std::string error;
    ASSERT_TRUE(LoadReplay(path, game, error)) << error;
    // Every attempt but the one the run cut short ended as its first ship was lost.
    const std::string lost =
        "{\"pass\": " + std::to_string(game.Passes - 1) + ", \"kind\": \"ship_lost\"}";
    // The mark must sit on the game's last pass, and passes count from 0: a game of 1670 passes
    // needs its loss at 1669. A loss on an earlier pass does not count.
    if (marks.find(lost) != std::string::npos) endedByALoss++;
    EXPECT_EQ(game.Outcome, EOutcome::Quit);
  }
  // Four replays, say, must hold three that end in a loss; the remaining one was stopped by the
  // frame limit.
  EXPECT_EQ(endedByALoss, static_cast<int>(kept.size()) - 1);
}

TEST_F(PracticeTest, ResultsGoToPracticeJsonAndNeverToTheTable) {
  const std::string profile = Dir + "/profile";
  // One command line serves all three runs on the same profile, so just the state of practice.json
  // differs between them.
  const std::string run = "--practice stage --ships 0 --frames 2000 --input '" + Dir +
                          "/play.input' --profile '" + profile + "'";
  std::string out;
  std::string err;
  ASSERT_EQ(Sim(run, &out, &err), 0) << err;
  EXPECT_FALSE(fs::exists(profile + "/scores.json"));
  EXPECT_EQ(Replays(profile + "/replays").size(), 1u);
  CPracticeTable table;
  std::string error;
  bool newer = false;
  ASSERT_TRUE(table.FromJson(Read(profile + "/practice.json"), error, newer)) << error;
  const SPracticeBest* best = table.Best("stage");
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->Measure, EPracticeMeasure::Score);
  EXPECT_NE(out.find("\"score\": " + std::to_string(best->Value) + ","), std::string::npos) << out;
  // Rules out a match between two zeros in the check above.
  EXPECT_GT(best->Value, 0);

  // Damaged: set aside, reported, and a fresh record begins.
  std::ofstream(profile + "/practice.json", std::ios::trunc) << "{\"version\": 1, \"be";
  // Damage must not fail the run: the status stays 0 and the complaint goes to the error text.
  ASSERT_EQ(Sim(run, &out, &err), 0) << err;
  EXPECT_NE(err.find("the practice results: " + profile + "/practice.json is damaged"),
            std::string::npos)
      << err;
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(profile)) {
    if (entry.path().filename().string().starts_with("practice.bad-")) aside++;
  }
  EXPECT_EQ(aside, 1);
  // The same table object is loaded again, now from the file written after the damaged one was
  // moved away.
  ASSERT_TRUE(table.FromJson(Read(profile + "/practice.json"), error, newer)) << error;

  // Newer: left as it is, said once.
  const std::string newerText = "{\"version\": 2, \"best\": []}\n";
  std::ofstream(profile + "/practice.json", std::ios::trunc) << newerText;
  ASSERT_EQ(Sim(run, &out, &err), 0) << err;
  EXPECT_NE(err.find("newer"), std::string::npos) << err;
  // Compared as whole text, so even a rewrite with the same meaning would fail.
  EXPECT_EQ(Read(profile + "/practice.json"), newerText);
  EXPECT_FALSE(fs::exists(profile + "/scores.json"));
}

// A retry as the section's first pass begins, before it has moved: that
// attempt played nothing and leaves no replay; every replay kept reads back.
TEST_F(PracticeTest, ARetryBeforeTheFirstPassMovedKeepsNothing) {
  // The demo's path is relative to the source folder. The working directory belongs to the process
  // and is not restored here.
  ASSERT_EQ(::chdir(SOURCE_DIR), 0);
  SReplay demo;
  std::string error;
  ASSERT_TRUE(LoadReplay("data/demo.vkr", demo, error)) << error;
  CHeadlessPlatform window;
  SSectionStarts starts;
  ASSERT_TRUE(FindSectionStarts(demo, window, starts, error)) << error;
  SPracticeChoice choice;
  choice.Section = SectionBoss;
  CPracticeRun run(
      demo, window, nullptr, nullptr, [] { return std::int64_t{0}; }, starts, choice,
      CPracticeRun::SKeys{});
  std::vector<SReplay> kept;
  run.Theatre().AlsoKeepPracticeIn([&kept](const SReplay& game) { kept.push_back(game); });
  // Retries as the first two attempts' first pass begins, the third's after
  // 30 passes; the fourth is cut short by the run's end.
  struct CRetrier final : CHeadlessObserver, CFrameHooks {
    explicit CRetrier(CPracticeRun& run) : Run(run) {}
    // True for the first 99 calls and false from the 100th, which bounds the run.
    bool BeginPass(int, CHeadlessPlatform&) override { return ++Shown < 100; }
    void EndPass(int, const CHeadlessPlatform&) override {}
    // Played counts within one attempt. Without this reset the second attempt would not find it at
    // 0 and would not retry at once.
    void Started() override { Played = 0; }
    void BeforeKeys() override {
      // Calls outside practice are neither counted nor answered with a retry.
      if (!Run.Theatre().Practising()) return;
      const int attempt = Run.Attempts();
      if ((attempt <= 2 && Played == 0) || (attempt == 3 && Played == 30)) Run.Theatre().Retry();
      Played++;
    }
    CPracticeRun& Run;
    int Shown = 0;
    int Played = 0;
  } retrier(run);
  window.SetObserver(&retrier);
  run.Run({&retrier});
  // The window outlives the retrier, which is destroyed first, so it must not keep the pointer.
  window.SetObserver(nullptr);
  EXPECT_EQ(run.Attempts(), 4);
  ASSERT_EQ(kept.size(), 2u) << "the two attempts that played";
  // Passes include the demo's part before the section: a section starting at pass 1000 gives 1030
  // here.
  EXPECT_EQ(kept[0].Passes, starts.Pass[SectionBoss] + 30);
  for (const SReplay& game : kept) {
    EXPECT_EQ(game.HandOverPass, starts.Pass[SectionBoss]);
    EXPECT_GT(game.Passes, game.HandOverPass);
    SReplay read;
    EXPECT_TRUE(DecodeReplay(EncodeReplay(game), read, error)) << error;
  }
}

// Each case must end with status 2 and name its reason in the error text, matched by a fragment so
// that the wording around it may change.
TEST_F(PracticeTest, WhatCannotBePractisedIsRefusedWithAReason) {
  struct {
    const char* Args;
    const char* Reason;
  } cases[] = {
      {"--practice bossfight", "not a section"},
      {"--practice boss --ships 6", "--ships"},
      {"--ships 2", "--practice"},
      {"--practice boss --replay data/demo.vkr", "excludes"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(Sim(c.Args, nullptr, &err), 2) << c.Args;
    EXPECT_NE(err.find(c.Reason), std::string::npos) << c.Args << ": " << err;
  }
}

}  // namespace
