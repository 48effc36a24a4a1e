// The headless runner end to end: its options, its input scripts and its trace.
#include <gtest/gtest.h>

#include <string>

#include "InputScript.h"
#include "SimRun.h"

namespace {

using nlohmann::json;

// Collects the strings drawn in one pass, in drawing order, so tests can address them by position.
std::vector<std::string> TextsOf(const json& line) {
  std::vector<std::string> texts;
  for (const auto& e : line["events"]) {
    if (e["op"] == "text") texts.push_back(e["s"]);
  }
  return texts;
}

TEST(Shtsim, TracesOneLinePerPassInTheFixedShape) {
  const SSimResult run = RunSim("--frames 120 --trace -");
  ASSERT_EQ(run.Status, 0) << run.Err;
  const auto lines = run.Lines();
  ASSERT_EQ(lines.size(), 120u);
  const char* lists[] = {"MyShipList", "ShotList",   "BeamList", "SceneList",
                         "BulletList", "EffectList", "EnemyList"};
  for (int i = 0; i < 120; i++) {
    const json& line = lines[i];
    EXPECT_EQ(line["frame"], i);
    for (const char* key : {"score", "lives", "boss_time", "paused", "return_to_title",
                            "ending_request", "my_ship", "keys", "counts", "events"}) {
      EXPECT_TRUE(line.contains(key)) << key;
    }
    EXPECT_EQ(line["keys"].size(), 7u);
    EXPECT_EQ(line["counts"].size(), 7u);
    for (const char* list : lists) EXPECT_TRUE(line["counts"].contains(list)) << list;
    // The object lists are traced only when --objects is given.
    EXPECT_FALSE(line.contains("lists"));
  }
  EXPECT_EQ(lines[0]["counts"]["SceneList"], 1);
  EXPECT_TRUE(lines[0]["my_ship"].is_null());
  EXPECT_EQ(TextsOf(lines[0]), (std::vector<std::string>{"⇒START", "EXIT", "0：点", "残機数：3"}));
}

TEST(Shtsim, FrameRateOverlayIsSilentFor59FramesThenShowsTheSecondsAverage) {
  const auto lines = RunSim("--frames 120 --trace -").Lines();
  ASSERT_EQ(lines.size(), 120u);
  // The first 59 passes draw just the four title texts. From pass 59 on the overlay adds two more,
  // the rate at index 4 and the milliseconds at index 5.
  for (int i = 0; i < 59; i++) EXPECT_EQ(TextsOf(lines[i]).size(), 4u) << i;
  // The first average includes the clock's reading at start-up.
  EXPECT_EQ(TextsOf(lines[59]).at(5), "16682ms");
  const auto last = TextsOf(lines[119]);
  // The two figures belong together: 1000 / 16 ms is 62.5 passes a second.
  EXPECT_EQ(last.at(4), "62.5FPS");
  EXPECT_EQ(last.at(5), "16ms");
  for (const auto& e : lines[119]["events"]) {
    if (e["s"] == "16ms") {
      EXPECT_EQ(e["x"], 0);
      EXPECT_EQ(e["y"], 20);
      EXPECT_EQ(e["rgb"], json::array({0, 255, 0}));
    }
  }
}

TEST(Shtsim, ExitOnTheTitleEndsTheRunAfterThatPass) {
  // DOWN in pass 1 moves the cursor from START to EXIT and Z in pass 3 chooses it, so passes 0 to
  // 3 give four lines although 100 were allowed.
  const SSimResult run = RunSim("--frames 100 --trace -", "1 DOWN\n3 Z\n");
  ASSERT_EQ(run.Status, 0) << run.Err;
  const auto lines = run.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1]["keys"][3], 1);
  EXPECT_EQ(lines[3]["events"].back()["op"], "text") << "the quit pass still draws";
  bool quit = false;
  for (const auto& e : lines[3]["events"]) quit = quit || e["op"] == "quit";
  EXPECT_TRUE(quit);
}

TEST(Shtsim, KeysFromOverlappingLinesAddUpAndFromToSelectPasses) {
  const SSimResult run = RunSim("--frames 10 --trace - --from 2 --to 4",
                                "# hold Left, add Z on top\n2-6 LEFT\n3-3 Z X\n\n");
  ASSERT_EQ(run.Status, 0) << run.Err;
  const auto lines = run.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["frame"], 2);
  // Keys are ordered LEFT, UP, RIGHT, DOWN, Z, X, ESC. A state is 1 in the pass a key goes down, 2
  // while it is held, 3 in the pass it comes up and 0 otherwise, so Z, down only in pass 3, reads
  // 0, 1, 3.
  EXPECT_EQ(lines[0]["keys"], json::array({1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(lines[1]["keys"], json::array({2, 0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(lines[2]["keys"], json::array({2, 0, 0, 0, 3, 3, 0}));
}

TEST(Shtsim, ObjectsAndDrawsShowTheListsAndTheImages) {
  const SSimResult run = RunSim("--frames 3 --trace - --objects --draws", "1 Z\n");
  ASSERT_EQ(run.Status, 0) << run.Err;
  const auto lines = run.Lines();
  ASSERT_EQ(lines.size(), 3u);
  const json& ships = lines[2]["lists"]["MyShipList"];
  ASSERT_EQ(ships.size(), 1u);
  EXPECT_EQ(ships[0]["class"], "CAppearingMyShip");
  EXPECT_EQ(ships[0]["y"], 424.5);
  EXPECT_EQ(lines[2]["my_ship"], "CAppearingMyShip");
  EXPECT_EQ(lines[2]["lists"]["SceneList"][0]["class"], "CReady");
  bool panel = false;
  for (const auto& e : lines[0]["events"]) {
    if (e["op"] == "image" && e["file"] == "data/image/stg.png") {
      // Assigned and not accumulated, so if the image is drawn more than once in the pass, the
      // last drawing decides.
      panel = e["x"] == 500 && e["y"] == 0 && e["cell"] == -1;
    }
  }
  EXPECT_TRUE(panel);
}

TEST(Shtsim, TwoRunsWithTheSameInputAreByteIdentical) {
  const std::string input = "1 Z\n60-400 Z\n100-160 LEFT\n200-260 RIGHT UP\n300 ESC\n330 ESC\n";
  const SSimResult first = RunSim("--frames 1200 --trace - --objects --draws", input);
  const SSimResult second = RunSim("--frames 1200 --trace - --objects --draws", input);
  ASSERT_EQ(first.Status, 0) << first.Err;
  // Two empty or cut-off traces would also be equal, so the size is checked first.
  EXPECT_GT(first.Out.size(), 100000u);
  EXPECT_TRUE(first.Out == second.Out);
}

// When a random run's game quits, shtsim starts it again in the same process.
// From that pass on, the trace must be what a new process traces for the same
// keys: nothing of the earlier run (held keys, the overlay's average, the random
// sequence) may leak into the next.
TEST(Shtsim, ARestartTracesAsANewProcessWithTheSameKeys) {
  // The quit at pass 8290 puts the restart at 8291, which leaves 1109 passes to compare, just
  // above the 1000 required below. A change that moves the quit may need another seed or length.
  constexpr int Passes = 9400;  // seed 5 chooses EXIT at pass 8290
  const SSimResult random =
      RunSim("--random-input 5 --frames " + std::to_string(Passes) + " --trace - --objects");
  ASSERT_EQ(random.Status, 0) << random.Err;
  auto lines = random.Lines();
  std::size_t restart = 0;
  for (std::size_t i = 0; i < lines.size() && restart == 0; i++) {
    for (const auto& e : lines[i]["events"]) {
      // The pass that quits is still the old run's, so the new one begins with the next. 0 serves
      // as "not found yet" and ends the search at the first quit.
      if (e["op"] == "quit") restart = i + 1;
    }
  }
  ASSERT_GT(restart, 1000u);
  ASSERT_LT(restart + 1000, lines.size());

  // The keys down in every pass from the restart on, as a script.
  std::string script;
  for (std::size_t i = restart; i < lines.size(); i++) {
    std::string keys;
    const char* names[] = {"LEFT", "UP", "RIGHT", "DOWN", "Z", "X", "ESC"};
    for (int k = 0; k < 7; k++) {
      const int state = lines[i]["keys"][k];
      // States 1 and 2 mean the key is down. 3 is the pass of release, when it is already up, so
      // writing it to the script would hold the key one pass too long.
      if (state == 1 || state == 2) keys += std::string(" ") + names[k];
    }
    // Passes are renumbered from the restart, one script line for each pass with keys down, such
    // as "12 LEFT Z".
    if (!keys.empty()) script += std::to_string(i - restart) + keys + "\n";
  }
  const SSimResult fresh =
      RunSim("--frames " + std::to_string(lines.size() - restart) + " --trace - --objects", script);
  ASSERT_EQ(fresh.Status, 0) << fresh.Err;
  const auto freshLines = fresh.Lines();
  ASSERT_GT(freshLines.size(), 1000u);
  for (std::size_t i = 0; i < freshLines.size(); i++) {
    auto restarted = lines[restart + i];
    // The first trace goes on counting across the restart while the new process starts at 0, so
    // the number is replaced in a copy before comparing.
    restarted["frame"] = i;
    ASSERT_EQ(restarted, freshLines[i]) << "pass " << i << " after the restart";
  }
}

TEST(Shtsim, BadOptionsAndScriptsExitWithStatusTwoAndOneLine) {
  struct {
    const char* Args;
    const char* Input;
    const char* Says;
  } cases[] = {
      {"--frames -3", "", ""},
      {"--bogus", "", ""},
      {"--input /nonexistent/script", "", "/nonexistent/script"},
      {"--frames 1", "1 Q\n", "line 1"},
      {"--frames 1", "1 Z\n\n# fine\nx Z\n", "line 4"},
      {"--frames 1", "5-2 Z\n", "line 1"},
      {"--frames 1", "3\n", "line 1"},
      {"--frames 1", "-1 Z\n", "line 1"},
      {"--frames 1", "1-2-3 Z\n", "line 1"},
      {"--frames 1", "99999999999 Z\n", "line 1"},
  };
  for (const auto& c : cases) {
    const SSimResult run = RunSim(c.Args, c.Input);
    EXPECT_EQ(run.Status, 2) << c.Args << " / " << c.Input;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    // A refused run must not leave the start of a trace on the output.
    EXPECT_TRUE(run.Out.empty());
  }
}

TEST(InputScript, KeysAtCoversEachRangeInclusively) {
  CInputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("0-2 LEFT  # comment\n  2 Z ESC\n", error)) << error;
  // One bit for each key in the trace's order, LEFT lowest: in pass 2, LEFT (1), Z (16) and ESC
  // (64) from both lines combine to 0b1010001.
  EXPECT_EQ(script.KeysAt(0), 0b0000001);
  EXPECT_EQ(script.KeysAt(2), 0b1010001);
  EXPECT_EQ(script.KeysAt(3), 0);
  // End is one past the last pass that has keys, here 2 + 1.
  EXPECT_EQ(script.End(), 3);
}

}  // namespace
