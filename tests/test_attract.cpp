// The demo game in data/ and the title's attract mode, run through shtsim:
// the demo replays to the boss's second form; left alone for 30 s the title
// plays it under "DEMO", silent and unrecorded; a key brings the title back
// with its cursor where it was, doing nothing else; and a game started after
// a demo is the very game it would have been without one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AttractMode.h"
#include "GameFixture.h"
#include "Main.h"
#include "Replay.h"
#include "Scene.h"
#include "SimRun.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The title's wait, in 16 ms passes.
constexpr int AttractPasses = 1875;

bool Draws(const json& pass, const std::string& text) {
  for (const json& e : pass["events"]) {
    if (e["op"] == "text" && e["s"] == text) return true;
  }
  return false;
}

bool Sounds(const json& pass) {
  for (const json& e : pass["events"]) {
    if (e["op"] == "sound" || e["op"] == "music" || e["op"] == "music_stop") return true;
  }
  return false;
}

bool Quits(const json& pass) {
  for (const json& e : pass["events"]) {
    if (e["op"] == "quit") return true;
  }
  return false;
}

bool HasClass(const json& pass, const char* list, const char* name) {
  for (const json& task : pass["lists"][list]) {
    if (task["class"] == name) return true;
  }
  return false;
}

// A pass as the game sees it: without the frame number, the frame-rate
// overlay and the starfield's scroll, which count from the program's start.
json GameOnly(json pass) {
  pass.erase("frame");
  json kept = json::array();
  for (const json& e : pass["events"]) {
    const bool overlay = e["op"] == "text" && e["x"] == 0 && (e["y"] == 0 || e["y"] == 20);
    const bool stars =
        e["op"] == "image" && e["file"].get<std::string>().find("/stars-") != std::string::npos;
    if (!overlay && !stars) kept.push_back(e);
  }
  pass["events"] = kept;
  return pass;
}

// The first pass of a game: the title before it, "Get Ready" in it.
std::size_t StartPass(const std::vector<json>& passes, std::size_t from) {
  for (std::size_t p = from + 1; p < passes.size(); p++) {
    if (HasClass(passes[p - 1], "SceneList", "CTitle") &&
        HasClass(passes[p], "SceneList", "CReady"))
      return p;
  }
  return passes.size();
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/sht-attract-XXXXXX";
    if (mkdtemp(pattern) != nullptr) Path = pattern;
  }
  ~TempDir() { fs::remove_all(Path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path;
};

TEST(DemoGame, ReplaysAsRecordedThroughTheStageToTheBossSecondForm) {
  SReplay demo;
  std::string error;
  ASSERT_TRUE(LoadReplay(std::string(SOURCE_DIR) + "/data/demo.vkr", demo, error)) << error;
  EXPECT_EQ(demo.Continues, 0u) << "the demo flies the stage without a continue";

  const SSimResult run = RunSim("--replay data/demo.vkr --objects --trace -");
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<json> passes = run.Lines();
  ASSERT_EQ(passes.size(), demo.Passes + 1u) << "the trace and the verdict line";
  EXPECT_EQ(passes.back()["verified"], true);
  std::size_t firstForm = 0;
  std::size_t secondForm = 0;
  for (std::size_t p = 0; p + 1 < passes.size(); p++) {
    if (firstForm == 0 && HasClass(passes[p], "EnemyList", "CHig1")) firstForm = p;
    if (secondForm == 0 && HasClass(passes[p], "EnemyList", "CHig2")) secondForm = p;
  }
  EXPECT_GT(firstForm, 0u);
  EXPECT_GT(secondForm, firstForm);
  // Long enough to be seen: ten seconds of the second form, or its end.
  EXPECT_GE(demo.Passes - secondForm, 625u);
}

TEST(AttractMode, StartsAfterThirtySecondsUntilAKeyAndTheTitleComesBackAsItWas) {
  // Down puts the cursor on EXIT in pass 5; from pass 6 on no key is down.
  constexpr int demoStart = 6 + AttractPasses;
  constexpr int key = demoStart + 800;  // Z, in the middle of the stage
  const std::string input = "5 DOWN\n" + std::to_string(key) + " Z\n";
  const SSimResult run =
      RunSim("--attract --frames " + std::to_string(key + 200) + " --trace -", input);
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<json> passes = run.Lines();
  ASSERT_EQ(passes.size(), static_cast<std::size_t>(key + 200));

  for (int p = 0; p < demoStart; p++) ASSERT_FALSE(Draws(passes[p], "DEMO")) << "pass " << p;
  EXPECT_TRUE(Draws(passes[demoStart - 1], "⇒EXIT"));
  for (int p = demoStart; p < key; p++) {
    ASSERT_TRUE(Draws(passes[p], "DEMO")) << "pass " << p;
    ASSERT_FALSE(Sounds(passes[p])) << "the demo is silent; pass " << p;
  }
  EXPECT_TRUE(Draws(passes[demoStart + 10], "Get Ready"));
  EXPECT_GT(passes[key - 1]["score"], 0) << "the demo plays the stage, shooting";

  // Z brings the title back with the cursor on EXIT, and does not choose it.
  for (int p = key; p < key + 200; p++) {
    ASSERT_FALSE(Draws(passes[p], "DEMO")) << "pass " << p;
    ASSERT_TRUE(Draws(passes[p], "⇒EXIT")) << "pass " << p;
    ASSERT_FALSE(Quits(passes[p])) << "pass " << p;
    ASSERT_FALSE(Sounds(passes[p])) << "pass " << p;
  }
  // The panel shows what it showed before the demo.
  EXPECT_EQ(passes[key]["score"], passes[demoStart - 1]["score"]);
  EXPECT_EQ(passes[key]["lives"], passes[demoStart - 1]["lives"]);
}

TEST(AttractMode, TheDemoEndsByItselfAndComesAgainAfterAnotherWait) {
  SReplay demo;
  std::string error;
  ASSERT_TRUE(LoadReplay(std::string(SOURCE_DIR) + "/data/demo.vkr", demo, error)) << error;
  const int demoStart = AttractPasses;
  const int back = demoStart + static_cast<int>(demo.Passes);
  const SSimResult run =
      RunSim("--attract --frames " + std::to_string(back + AttractPasses + 10) + " --trace -", "");
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<json> passes = run.Lines();
  EXPECT_TRUE(Draws(passes[back - 1], "DEMO"));
  EXPECT_TRUE(Draws(passes[back], "⇒START"));
  EXPECT_FALSE(Draws(passes[back], "DEMO"));
  // The title's first pass back holds still; the wait counts from the next.
  EXPECT_FALSE(Draws(passes[back + AttractPasses], "DEMO"));
  EXPECT_TRUE(Draws(passes[back + AttractPasses + 1], "DEMO"));
}

TEST(AttractMode, AGameAfterADemoIsTheGameItWouldHaveBeenAndReplaysAsRecorded) {
  // Cursor on EXIT, the demo, Up ends it (nothing else), Up again to START,
  // Z starts a game played for a while. Without --attract the first Up
  // moves the cursor and the second does nothing: the same game, begun in
  // the same pass, from the same title.
  constexpr int up = 6 + AttractPasses + 1500;
  const std::string input = "5 DOWN\n" + std::to_string(up) + " UP\n" + std::to_string(up + 10) +
                            " UP\n" + std::to_string(up + 20) + " Z\n" + std::to_string(up + 80) +
                            "-" + std::to_string(up + 900) + " Z\n" + std::to_string(up + 300) +
                            "-" + std::to_string(up + 500) + " LEFT\n";
  const int frames = up + 1100;
  TempDir withDemo;
  TempDir without;
  const std::string trace = " --objects --draws --frames " + std::to_string(frames) + " --trace -";
  const SSimResult a = RunSim("--attract --save-replays '" + withDemo.Path + "'" + trace, input);
  const SSimResult b = RunSim("--save-replays '" + without.Path + "'" + trace, input);
  ASSERT_EQ(a.Status, 0) << a.Err;
  ASSERT_EQ(b.Status, 0) << b.Err;
  const std::vector<json> demoRun = a.Lines();
  const std::vector<json> plainRun = b.Lines();
  ASSERT_TRUE(Draws(demoRun[up - 1], "DEMO"));
  EXPECT_TRUE(Draws(demoRun[up], "⇒EXIT")) << "Up brought the title back and did nothing else";

  const std::size_t start = StartPass(demoRun, up);
  ASSERT_EQ(start, StartPass(plainRun, 0));
  ASSERT_EQ(start, static_cast<std::size_t>(up + 20));
  for (std::size_t p = start; p < demoRun.size(); p++) {
    ASSERT_EQ(GameOnly(demoRun[p]), GameOnly(plainRun[p])) << "pass " << p;
  }

  // One game recorded, none of the demo; it plays back as recorded.
  std::vector<fs::path> replays;
  for (const auto& e : fs::directory_iterator(withDemo.Path)) {
    if (e.path().extension() == ".vkr") replays.push_back(e.path());
  }
  ASSERT_EQ(replays.size(), 1u);
  const SSimResult played = RunSim("--replay '" + replays[0].string() + "'");
  EXPECT_EQ(played.Status, 0) << played.Out << played.Err;
  EXPECT_NE(played.Out.find("\"verified\": true"), std::string::npos) << played.Out;
}

TEST(AttractMode, NotWithAReplay) {
  const SSimResult both = RunSim("--attract --replay data/demo.vkr --frames 1");
  EXPECT_EQ(both.Status, 2);
}

// The attract mode on the headless backend, pass by pass, for what shtsim
// cannot ask: the demo heard when the player wants it, and its tune stopped
// with it.
class AttractSoundTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    std::string error;
    ASSERT_TRUE(LoadReplay("data/demo.vkr", Demo, error)) << error;
    new CTitle();
  }
  void TearDown() override {
    SetFrameHooks(nullptr);
    GameTest::TearDown();
  }
  // Passes as the frame loop runs them, counting the sounds and tunes heard.
  void Passes(CAttractMode& attract, int count) {
    for (int i = 0; i < count; i++) {
      Platform.ClearEvents();
      attract.BeforeKeys();
      UpdateKeyState();
      if (attract.MovesGame()) {
        Game->Move();
        attract.AfterMove();
      }
      Game->Draw();
      attract.AfterDraw();
      for (const SPlatformEvent& e : Platform.Events()) {
        if (e.Op == SPlatformEvent::Sound) Heard.Sounds++;
        if (e.Op == SPlatformEvent::Music) Heard.Tunes++;
        if (e.Op == SPlatformEvent::MusicStop) Heard.Stops++;
      }
    }
  }
  struct SHeard {
    int Sounds = 0;
    int Tunes = 0;
    int Stops = 0;
  };
  SReplay Demo;
  CFrameHooks Play;
  SHeard Heard;
};

TEST_F(AttractSoundTest, TheDemoIsHeardOnlyWhenWantedAndItsTuneEndsWithIt) {
  for (const bool wanted : {false, true}) {
    Restart();
    Heard = SHeard();
    CAttractMode attract(Demo, Play, nullptr, [wanted] { return wanted; });
    CAttractBackend backend(Platform, attract);
    SetPlatformBackend(&backend);
    attract.Started();
    Passes(attract, AttractPasses + 1200);  // the stage under way, enemies shot down
    ASSERT_TRUE(attract.Playing());
    EXPECT_EQ(Heard.Sounds > 0, wanted) << "wanted " << wanted;
    EXPECT_EQ(Heard.Tunes, wanted ? 1 : 0) << "wanted " << wanted;
    HoldKeys({KEY_X});
    Passes(attract, 1);
    EXPECT_FALSE(attract.Playing());
    EXPECT_EQ(Heard.Stops, wanted ? 1 : 0) << "the stage tune stops with the demo";
    SetPlatformBackend(&Platform);
  }
}

}  // namespace
