// The scenes: the title menu, "Get Ready", the pause, the continue countdown,
// game over, the warning, the stage clear and the ending.
#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Enemy.h"
#include "GameFixture.h"
#include "Player.h"
#include "Scene.h"

namespace {

// Scenes are created with a bare new and found again through Game->SceneList, which they join when
// built. A test may read through the pointer it kept only while the scene is still alive, so loops
// that outlast a scene ask the list first.
class SceneTest : public GameTest {
 protected:
  // Runs one frame per step with exactly the keys named in it held down.
  void Play(std::initializer_list<std::initializer_list<int>> steps) {
    for (auto keys : steps) {
      // An empty step is a frame with every key released. The scenes react to pushes and not to
      // held keys, so tests put such a gap between two pushes that should both count.
      HoldKeys(keys);
      Frame();
    }
  }
  bool QuitPosted() const { return Platform.QuitPosted(); }
};

// After a key is taken the menu ignores further keys until a frame with none held. In the last
// case Down moves the cursor to 1, then Up and Down follow without a gap and are both dropped, so
// it stays at 1 although three keys were pushed.
TEST_F(SceneTest, TitleMenuLatchesAndClampsItsCursor) {
  struct {
    const char* Name;
    std::vector<std::vector<int>> Steps;
    int Cursor;
    bool Quit;
  } cases[] = {
      {"up on START stays", {{KEY_UP}}, 0, false},
      {"down then down again stays on EXIT", {{KEY_DOWN}, {}, {KEY_DOWN}}, 1, false},
      {"Z right after Down is ignored", {{KEY_DOWN}, {KEY_Z}}, 1, false},
      {"Down and Z together quit", {{KEY_DOWN, KEY_Z}}, 1, true},
      {"Z after a gap on EXIT quits", {{KEY_DOWN}, {}, {KEY_Z}}, 1, true},
      {"down, up, down alternating each frame only moves once",
       {{KEY_DOWN}, {KEY_UP}, {KEY_DOWN}},
       1,
       false},
  };
  for (const auto& c : cases) {
    // Each case needs its own game, or the title, latch and quit request of the case before would
    // leak into it.
    Restart();
    auto* title = new CTitle();
    for (const auto& keys : c.Steps) {
      Platform.ReleaseAllKeys();
      // The steps are vectors here, which Play does not take, so the keys are set by hand. Key
      // constants index KeyCodes, which gives the code the platform expects.
      for (int key : keys) Platform.SetKeyDown(KeyCodes[key], true);
      Frame();
    }
    EXPECT_EQ(title->Cursor, c.Cursor) << c.Name;
    EXPECT_EQ(QuitPosted(), c.Quit) << c.Name;
  }
}

TEST_F(SceneTest, TitleDrawsTheArrowOnTheSelectedLine) {
  auto* title = new CTitle();
  Frame();
  EXPECT_EQ(Texts()[0], "⇒START");
  EXPECT_EQ(Texts()[1], "EXIT");
  const auto& events = Platform.Events();
  // Texts() gives only the strings; position and colour have to come from the first text event
  // itself.
  const auto start = std::find_if(events.begin(), events.end(), [](const SPlatformEvent& e) {
    return e.Op == SPlatformEvent::Text;
  });
  ASSERT_NE(start, events.end());
  EXPECT_EQ(start->X, 205);
  EXPECT_EQ(start->Colour, ColorOf(255, 0, 0));
  // Setting the cursor directly tests the drawing alone, without the key latch.
  title->Cursor = 1;
  Frame();
  EXPECT_EQ(Texts()[0], "START");
  EXPECT_EQ(Texts()[1], "⇒EXIT");
}

// Width and height of a PNG file, from its header; {0, 0} if unreadable.
std::pair<int, int> PngSize(const char* path) {
  // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type,
  // so the width lies at byte 16 and the height at byte 20. The first 24 bytes are enough.
  std::ifstream file(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return {0, 0};
  // PNG numbers are stored high byte first: bytes 0, 0, 1, 44 give 256 + 44 = 300.
  const auto big = [&](int at) {
    return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
  };
  return {big(16), big(20)};
}

TEST_F(SceneTest, TheTitleLogoSitsInTheFieldClearOfTheMenuAndTheOverlay) {
  if (Game->LogoImage < 0) GTEST_SKIP() << "data/image/logo.png is missing";
  new CTitle();
  Frame();
  const std::vector<SDraw> logo = DrawsOf(Game->LogoImage);
  ASSERT_EQ(logo.size(), 1u);
  const auto [width, height] = PngSize("data/image/logo.png");
  // PngSize reports an unreadable file as zero, which would let the bounds below pass without
  // testing the real picture.
  ASSERT_GT(width, 0);
  // The field is x 0-499; the menu's first line is at y 100; the frame-rate
  // overlay's two lines take up to 80x40 at the top left.
  EXPECT_GE(logo[0].X, 80);
  EXPECT_LE(logo[0].X + width, 500);
  EXPECT_GE(logo[0].Y, 0);
  EXPECT_LE(logo[0].Y + height, 100);
  // Under the menu, not over it.
  const auto& events = Platform.Events();
  const auto firstText = std::find_if(events.begin(), events.end(), [](const SPlatformEvent& e) {
    return e.Op == SPlatformEvent::Text;
  });
  const auto logoDraw = std::find_if(events.begin(), events.end(), [&](const SPlatformEvent& e) {
    return e.Op == SPlatformEvent::Image && e.Resource == Platform.ImageResource(Game->LogoImage);
  });
  // Events are kept in drawing order, so the smaller iterator was drawn earlier and lies
  // underneath.
  EXPECT_LT(logoDraw, firstText);
  Game->StartNewGame();
  // Deleting the title takes it out of the list, so the next frame draws whatever else is there.
  delete First<CTitle>(Game->SceneList);
  Frame();
  EXPECT_TRUE(DrawsOf(Game->LogoImage).empty()) << "the logo belongs to the title alone";
}

TEST_F(SceneTest, StartEndsTheTitleAndShowsGetReadyForFiftyFrames) {
  new CTitle();
  Game->Score = 777;
  Play({{KEY_Z}});
  EXPECT_EQ(First<CTitle>(Game->SceneList), nullptr);
  EXPECT_NE(First<CReady>(Game->SceneList), nullptr);
  EXPECT_EQ(Game->Score, 0);
  EXPECT_EQ(Game->Lives, 3);
  int shown = 1;  // the frame the title ended already drew "Get Ready"
  // The bound of 60 ends the loop even if the scene never does. The list is asked again after the
  // frame because that frame may have ended the scene, and then it must not be counted.
  for (int i = 0; i < 60 && First<CReady>(Game->SceneList) != nullptr; i++) {
    Play({{}});
    if (First<CReady>(Game->SceneList) != nullptr) shown++;
  }
  EXPECT_EQ(shown, 50);
  auto* stage = First<CStage>(Game->SceneList);
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->Counter, 1) << "the stage makes its first Move in the frame it is built";
}

TEST_F(SceneTest, EscapeOpensAndClosesThePauseAndTheStageWaits) {
  auto* stage = new CStage();
  Frames(10);
  const int counter = stage->Counter;
  Play({{KEY_ESC}});
  EXPECT_TRUE(Game->Paused);
  EXPECT_EQ(stage->Counter, counter) << "no rules applied in the frame the pause opens";
  const auto texts = Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Pause　状態です。"), texts.end());
  Play({{KEY_ESC}, {KEY_ESC}, {}, {}});
  EXPECT_TRUE(Game->Paused) << "a held Escape neither closes nor reopens";
  Play({{KEY_ESC}});
  EXPECT_FALSE(Game->Paused);
  EXPECT_EQ(stage->Counter, counter) << "the closing frame does not advance the timeline";
  EXPECT_EQ(First<CPause>(Game->SceneList), nullptr);
  Play({{KEY_ESC}});
  EXPECT_FALSE(Game->Paused) << "the push that closed it is held now, not pushed";
  Play({{}});
  // Two frames have passed since the closing one, the one with Escape still held and this one, and
  // each moved the stage once.
  EXPECT_EQ(stage->Counter, counter + 2);
}

// The 670 frames that show a number fit 60 for the starting 10 and 61 for each of the ten numbers
// from 9 to 0: 60 + 610. The next Move ends the countdown.
TEST_F(SceneTest, ContinueCountsDownAndBuildsGameOverOnIts671stMove) {
  auto* cont = new CContinue();
  EXPECT_TRUE(Game->Paused);
  std::vector<int> shown;
  int moves = 0;
  while (First<CContinue>(Game->SceneList) != nullptr && moves < 1000) {
    Frame();
    moves++;
    // The last Move removes the scene, so cont may be read only while the list still finds it.
    if (First<CContinue>(Game->SceneList) != nullptr) shown.push_back(cont->Countdown);
  }
  EXPECT_EQ(moves, 671);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 10), 60);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 5), 61);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), 61);
  EXPECT_FALSE(Game->Paused);
  EXPECT_NE(First<CGameOver>(Game->SceneList), nullptr);
  EXPECT_EQ(Music(), (std::vector<std::string>{"stop"}));
}

// The opening empty step in the later cases uses up the first Move, which ignores pushes. In the
// third case X gives 9, the gap frees the latch, the next X gives 8 and holding it changes nothing
// more.
TEST_F(SceneTest, ContinueKeysAreLatched) {
  struct {
    const char* Name;
    std::vector<std::vector<int>> Steps;
    bool Continued;
    // Compared only when the countdown is still there; for a taken continue the value is not read.
    int Countdown;
  } cases[] = {
      {"a push in the first Move is ignored", {{KEY_Z}}, false, 10},
      {"X lowers the number once while held", {{}, {KEY_X}, {KEY_X}, {KEY_X}}, false, 9},
      {"X right after X is ignored", {{}, {KEY_X}, {}, {KEY_X}, {KEY_X}}, false, 8},
      {"Z right after X is ignored", {{}, {KEY_X}, {KEY_Z}}, false, 9},
      {"Z and X together continue", {{}, {KEY_Z, KEY_X}}, true, 10},
  };
  for (const auto& c : cases) {
    Restart();
    // Lives start at 0 and the score at an odd value, so the checks can tell that a continue
    // refills the ships but keeps the score.
    Game->Lives = 0;
    Game->Score = 4321;
    auto* cont = new CContinue();
    for (const auto& keys : c.Steps) {
      Platform.ReleaseAllKeys();
      for (int key : keys) Platform.SetKeyDown(KeyCodes[key], true);
      Frame();
    }
    const bool continued = First<CContinue>(Game->SceneList) == nullptr;
    EXPECT_EQ(continued, c.Continued) << c.Name;
    if (continued) {
      EXPECT_EQ(Game->Lives, 3) << c.Name;
      EXPECT_EQ(Game->Score, 4321) << c.Name;
      EXPECT_FALSE(Game->Paused) << c.Name;
      ASSERT_NE(Game->MyShip, nullptr);
      EXPECT_NE(dynamic_cast<CRevivalMyShip*>(Game->MyShip), nullptr) << c.Name;
      EXPECT_EQ(Game->MyShip->X, 200);
      EXPECT_EQ(Game->MyShip->Y, 425);
    } else {
      EXPECT_EQ(cont->Countdown, c.Countdown) << c.Name;
    }
  }
}

TEST_F(SceneTest, TenQuickPushesOfXReachZeroAndGameOverFollowsSixtyMovesLater) {
  auto* cont = new CContinue();
  // Uses up the first Move, in which a push would be ignored and the count would end at 1.
  Frame();
  int moves = 1;
  for (int i = 0; i < 10; i++) {
    Play({{KEY_X}, {}});
    moves += 2;
  }
  EXPECT_EQ(cont->Countdown, 0);
  Play({{KEY_X}, {}});  // at 0, X changes nothing
  EXPECT_EQ(cont->Countdown, 0);
  int afterLastStep = 3;  // the frames after the tenth push: release, X at 0, release
  while (First<CContinue>(Game->SceneList) != nullptr) {
    Frame();
    afterLastStep++;
  }
  EXPECT_EQ(afterLastStep, 60) << "the last push restarted a step of 60 Moves";
}

TEST_F(SceneTest, ContinueWithAFullShipListLeavesNoShip) {
  // Every slot is taken, so the continue cannot build its new ship. It must still close and leave
  // MyShip null.
  for (int i = 0; i < Game->MyShipList->MaxNumTask; i++) new CAppearingMyShip(0, 2000);
  Game->Paused = true;  // keep the filler ships still
  new CContinue();
  Play({{}, {KEY_Z}});
  EXPECT_EQ(Game->MyShip, nullptr);
  EXPECT_EQ(First<CContinue>(Game->SceneList), nullptr);
}

TEST_F(SceneTest, GameOverShowsFor150FramesThenTheTitleInTheSameFrame) {
  new CGameOver();
  int shown = 0;
  while (First<CGameOver>(Game->SceneList) != nullptr) {
    Frame();
    // The frame that ends the scene already draws the title, whose first text is the menu line, so
    // it is not counted.
    if (!Texts().empty() && Texts()[0] == "GAMEOVER") shown++;
  }
  EXPECT_EQ(shown, 150);
  EXPECT_NE(First<CTitle>(Game->SceneList), nullptr);
  EXPECT_EQ(Texts()[0], "⇒START") << "the title is drawn in the frame of the return";
}

TEST_F(SceneTest, WarningFlashesSixTimesAndIsNeverShownInItsFirstNineFrames) {
  new CWaning();
  std::string pattern;
  for (int i = 0; i < 120; i++) {
    Frame();
    const auto texts = Texts();
    pattern += std::find(texts.begin(), texts.end(), "！！WANING！！") != texts.end() ? '#' : '.';
  }
  std::string expected;
  // The text shows while the tens digit of the counter is odd: 10-19, 30-39, 50-59, 70-79, 90-99
  // and 110-119, which makes six flashes. Counters 1 to 9 give 0 and stay dark.
  for (int counter = 1; counter < 120; counter++) expected += (counter / 10) % 2 ? '#' : '.';
  expected += '.';  // the 120th Move ends it
  EXPECT_EQ(pattern, expected);
  EXPECT_EQ(First<CWaning>(Game->SceneList), nullptr);
}

TEST_F(SceneTest, StageClearRequestsTheEndingOnceAndTheEndingReturnsToTheTitle) {
  new CStageClear();
  int endingsStarted = 0;
  for (int i = 0; i < 700; i++) {
    Frame();
    // Music() covers the latest frame only, so adding up its size counts requests over the whole
    // run.
    endingsStarted += static_cast<int>(Music().size());
    // Index 598 is the 599th frame, the last one before the ending may start.
    if (i == 598) {
      EXPECT_EQ(endingsStarted, 0) << "not before the 600th Move";
    }
  }
  EXPECT_EQ(endingsStarted, 1);
  EXPECT_EQ(Count(Game->SceneList), 1);
  EXPECT_FALSE(Game->EndingRequest);
  ASSERT_NE(First<CEnding>(Game->SceneList), nullptr);
  int moves = 100;  // made in the 600th frame above, it has moved 100 times since
  while (First<CEnding>(Game->SceneList) != nullptr) {
    Frame();
    moves++;
  }
  EXPECT_EQ(moves, 12601);
  EXPECT_EQ(Music(), (std::vector<std::string>{"stop"}));
  EXPECT_NE(First<CTitle>(Game->SceneList), nullptr);
}

// The ending covers the field: whatever the stage clear left running under it
// is ended first, and the ending then plays in full with its music.
TEST_F(SceneTest, TheEndingEndsACountdownOrPauseLeftFromTheStageClear) {
  struct {
    const char* Name;
    void (*Open)();
  } cases[] = {
      {"last ship lost", [] { new CMyShipCrash(200, 425); }},
      {"pause", [] { new CPause(); }},
  };
  for (const auto& c : cases) {
    Restart();
    Game->Lives = 0;
    Game->Score = 1234;
    new CStageClear();
    Frames(300);
    // Opened halfway, with 300 frames left. A countdown needs 671 Moves to run out and a pause
    // waits for Escape, so neither can be gone by frame 600 unless the ending removed it.
    c.Open();
    int moves = 300;
    while (First<CEnding>(Game->SceneList) == nullptr && moves < 700) {
      Frame();
      moves++;
    }
    ASSERT_EQ(moves, 600) << c.Name << ": the stage clear counts on while play is held";
    EXPECT_EQ(First<CContinue>(Game->SceneList), nullptr) << c.Name;
    EXPECT_EQ(First<CPause>(Game->SceneList), nullptr) << c.Name;
    EXPECT_FALSE(Game->Paused) << c.Name;
    EXPECT_EQ(Count(Game->SceneList), 1) << c.Name;
    // The exact match also rules out a stop or a second request in the frame where the ending's
    // music starts.
    EXPECT_EQ(Music(), (std::vector<std::string>{"data/sound/mattaribiyori.mid"})) << c.Name;

    HoldKeys({KEY_Z});  // nothing under the picture to revive
    int endingMoves = 0;
    // The bound lies above the expected 12601 so that a longer ending fails the count below
    // instead of being cut to fit.
    while (First<CEnding>(Game->SceneList) != nullptr && endingMoves < 13000) {
      Frame();
      endingMoves++;
      ASSERT_EQ(First<CGameOver>(Game->SceneList), nullptr) << c.Name;
      // The frame that brings the title back is left out because the ending stops its music there.
      if (First<CTitle>(Game->SceneList) == nullptr) {
        ASSERT_TRUE(Music().empty()) << c.Name;
      }
    }
    EXPECT_EQ(endingMoves, 12601) << c.Name;
    EXPECT_EQ(Game->MyShip, nullptr) << c.Name;
    // A continue would have set the lives to 3, and a new game would also have cleared the score.
    EXPECT_EQ(Game->Lives, 0) << c.Name;
    EXPECT_EQ(Game->Score, 1234) << c.Name;
  }
}

}  // namespace
