// Whole games played headless, checked at their milestones frame by frame.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "SimRun.h"

namespace {

using nlohmann::json;

// Plays the game headless through RunSim from scripted keys and checks the trace it prints, one
// JSON object a frame, where the index in `lines` serves as the frame number. The helpers read a
// frame's events, and FirstFrame searches forward for a milestone. Later checks are counted from
// the milestones found, so a change in one stage's length moves what follows, while the fixed
// distances between them must hold to the frame. One test keeps pushing Z through to the ending;
// the other presses it once and lets the game run out.
bool HasText(const json& line, const std::string& text) {
  for (const auto& e : line["events"]) {
    if (e["op"] == "text" && e["s"] == text) return true;
  }
  return false;
}

// The unnamed int only selects this overload, which matches the start of a text. rfind from
// position 0 can match nowhere else, so "コンテニュー？：" finds "コンテニュー？：10".
bool HasText(const json& line, const std::string& prefix, int) {
  for (const auto& e : line["events"]) {
    if (e["op"] == "text" && e["s"].get<std::string>().rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Keeps the events' order, so a stop before a new tune differs from one after it. An empty result
// means that nothing changed in this frame, not that no tune is playing.
std::vector<std::string> MusicOf(const json& line) {
  std::vector<std::string> music;
  for (const auto& e : line["events"]) {
    if (e["op"] == "music") music.push_back(e["file"]);
    if (e["op"] == "music_stop") music.push_back("stop");
  }
  return music;
}

// The first frame at or after `from` for which `test` holds, or -1.
template <class Test>
int FirstFrame(const std::vector<json>& lines, int from, Test test) {
  // The frame `from` itself is tested too. Callers must rule out -1 before they use the result as
  // an index.
  for (int i = from; i < static_cast<int>(lines.size()); i++) {
    if (test(lines[i])) return i;
  }
  return -1;
}

TEST(WholeGame, FromStartThroughTheBossAndTheEndingBackToTheTitle) {
  // START, then Z held in long stretches: volleys and beams, and every
  // continue countdown answered by the next push of Z.
  std::ostringstream input;
  input << "1 Z\n";
  // The stretches are 60-256, 260-456 and so on. The short gaps let Z go, so that each stretch
  // begins with a new push, which a countdown needs.
  for (int s = 60; s < 30000; s += 200) input << s << "-" << s + 196 << " Z\n";
  const SSimResult run = RunSim("--frames 28000 --trace -", input.str());
  ASSERT_EQ(run.Status, 0) << run.Err;
  const auto lines = run.Lines();
  ASSERT_EQ(lines.size(), 28000u);

  const int ready = FirstFrame(lines, 0, [](auto& l) { return HasText(l, "Get Ready"); });
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(MusicOf(lines[51]), (std::vector<std::string>{"data/sound/hosinokirameki.mid"}));
  EXPECT_FALSE(HasText(lines[51], "Get Ready"));

  // The search starts at 52 because the stage's own tune begins in frame 51 and would be found
  // instead.
  const int boss = FirstFrame(lines, 52, [](auto& l) { return !MusicOf(l).empty(); });
  ASSERT_GT(boss, 0);
  EXPECT_EQ(MusicOf(lines[boss]), (std::vector<std::string>{"stop", "data/sound/entenka.mid"}));
  const int warning = FirstFrame(lines, boss, [](auto& l) { return HasText(l, "！！WANING！！"); });
  EXPECT_EQ(warning, boss + 10) << "the warning is hidden for its first nine frames";

  const int firstForm = FirstFrame(lines, boss, [](auto& l) { return l["boss_time"] != 0; });
  ASSERT_GT(firstForm, 0);
  EXPECT_EQ(lines[firstForm]["boss_time"], 5399)
      << "set to 5400 and counted once in its first Move";
  EXPECT_TRUE(HasText(lines[firstForm], "5399"));

  const int clear =
      FirstFrame(lines, firstForm, [](auto& l) { return HasText(l, "ステージクリア！"); });
  ASSERT_GT(clear, 0);
  EXPECT_EQ(lines[clear]["boss_time"], 0);
  EXPECT_EQ(MusicOf(lines[clear]), (std::vector<std::string>{"stop"}));
  EXPECT_EQ(MusicOf(lines[clear + 599]),
            (std::vector<std::string>{"data/sound/mattaribiyori.mid"}));
  EXPECT_EQ(lines[clear + 599]["ending_request"], 0) << "the ending takes the request at once";

  // Both distances are exact, so the title's frame is computed rather than searched for. The check
  // below keeps the index within the 28000 frames played.
  const int title = clear + 599 + 12601;
  ASSERT_LT(title, static_cast<int>(lines.size()));
  // Looking at the frame before as well pins the title's arrival to this very frame.
  EXPECT_FALSE(HasText(lines[title - 1], "⇒START"));
  EXPECT_TRUE(HasText(lines[title], "⇒START"));
  EXPECT_EQ(MusicOf(lines[title]), (std::vector<std::string>{"stop"}));
  EXPECT_EQ(lines[title]["counts"]["EnemyList"], 0);
  EXPECT_EQ(lines[title]["counts"]["SceneList"], 1);
  EXPECT_TRUE(lines[title]["my_ship"].is_null());

  // The score only grows through the game and its continues, and the title keeps it.
  for (int i = 2; i <= title; i++) EXPECT_GE(lines[i]["score"], lines[i - 1]["score"]) << i;
  EXPECT_GT(lines[title]["score"], 5000);
}

TEST(WholeGame, FromStartThroughTheContinueCountdownAndGameOverBackToTheTitle) {
  // Z is pushed in frame 1 only, so the ship never acts and no countdown is answered.
  const SSimResult run = RunSim("--frames 6000 --trace -", "1 Z\n");
  ASSERT_EQ(run.Status, 0) << run.Err;
  const auto lines = run.Lines();

  // Every life is spent when an explosion ends, never below 0.
  int lives = 3;
  // Each frame is held against the one before, starting from 3: the count may stay or drop by one,
  // so losing two lives in a single frame fails, and so does gaining one.
  for (const auto& l : lines) {
    EXPECT_TRUE(l["lives"] == lives || l["lives"] == lives - 1) << l["frame"];
    lives = l["lives"];
    EXPECT_GE(lives, 0);
  }

  const int countdown =
      FirstFrame(lines, 0, [](auto& l) { return HasText(l, "コンテニュー？：10"); });
  ASSERT_GT(countdown, 0);
  EXPECT_EQ(lines[countdown]["lives"], 0);
  EXPECT_TRUE(lines[countdown]["my_ship"].is_null());
  // The pause covers `countdown` to `countdown` + 669; frame 670 already belongs to the game over
  // and must be unpaused.
  for (int i = countdown; i < countdown + 670; i++) EXPECT_EQ(lines[i]["paused"], 1) << i;
  EXPECT_TRUE(HasText(lines[countdown + 609], "コンテニュー？：0"));

  const int gameOver = countdown + 670;
  EXPECT_TRUE(HasText(lines[gameOver], "GAMEOVER"));
  // The prefix form is needed here: an exact match would miss the countdown whatever number it
  // showed.
  EXPECT_FALSE(HasText(lines[gameOver], "コンテニュー？：", 0));
  EXPECT_EQ(lines[gameOver]["paused"], 0);
  EXPECT_EQ(MusicOf(lines[gameOver]), (std::vector<std::string>{"stop"}));
  // The text stands for 150 frames, the last being `gameOver` + 149, and the title takes over in
  // the next.
  for (int i = gameOver; i < gameOver + 150; i++) EXPECT_TRUE(HasText(lines[i], "GAMEOVER")) << i;

  const int title = gameOver + 150;
  EXPECT_TRUE(HasText(lines[title], "⇒START"));
  EXPECT_FALSE(HasText(lines[title], "GAMEOVER"));
  for (const char* list :
       {"MyShipList", "ShotList", "BeamList", "BulletList", "EffectList", "EnemyList"}) {
    EXPECT_EQ(lines[title]["counts"][list], 0) << list;
  }
  EXPECT_EQ(lines[title]["boss_time"], 0);
}

}  // namespace
