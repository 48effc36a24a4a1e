// The game object's order of moving and drawing, its requests, and the panel.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Bullet.h"
#include "Enemy.h"
#include "GameFixture.h"
#include "Player.h"
#include "Scene.h"

namespace {

// Shared by all the probes, which append to it in the order the game calls them. SetUp clears it,
// since it outlives the single tests.
std::vector<std::string> Log;

// Indexed by TProbe's List argument, so the order has to agree with the numbers used in
// CSceneProbe and MakeOneOfEach.
constexpr const char* ListNames[] = {"bullet", "beam", "effect", "ship", "shot", "enemy", "scene"};

// A member of a family that logs its Move and Draw under its list's name. It
// adds no field, so that it fits its family's slot.
template <int List, class Family, class... Args>
class TProbe final : public Family {
 public:
  explicit TProbe(Args... args) : Family(args...) {}
  // Returning true keeps the probe in its list, so it is still there to be drawn in the same
  // frame; the family's own movement is replaced and cannot remove it.
  bool Move() override {
    Log.push_back(std::string("move ") + ListNames[List]);
    return true;
  }
  void Draw() override { Log.push_back(std::string("draw ") + ListNames[List]); }
};

using CSceneProbe = TProbe<6, CScene>;

class GameObjectTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    Log.clear();
  }
  // The pointers are dropped on purpose: an object enters its family's list when it is made, and
  // the list keeps it. Game->MyShip is not set by this, so tests that need it assign it
  // themselves.
  void MakeOneOfEach() {
    new TProbe<0, CBullet, float, float>(0, 0);
    new TProbe<1, CBeam, float, float, CMyShip*>(0, 0, nullptr);
    new TProbe<2, CEffect, float, float>(0, 0);
    new TProbe<3, CMyShip, float, float>(0, 0);
    new TProbe<4, CShot, float, float, float, float>(0, 0, 0, 0);
    new TProbe<5, CEnemy, float, float>(0, 0);
    new CSceneProbe();
  }
};

TEST_F(GameObjectTest, MovesAndDrawsTheListsInTheirFixedOrders) {
  MakeOneOfEach();
  Frame();
  // The orders of moving and drawing differ. Bullets move before enemies, which the enemy tests
  // rely on to recognise bullets just fired, and whatever is drawn later covers what came before,
  // so scenes end up on top.
  EXPECT_EQ(Log, (std::vector<std::string>{"move bullet", "move beam", "move effect", "move ship",
                                           "move shot", "move enemy", "move scene", "draw effect",
                                           "draw shot", "draw beam", "draw ship", "draw bullet",
                                           "draw enemy", "draw scene"}));
}

TEST_F(GameObjectTest, PauseHoldsEveryListButTheScenesYetAllAreDrawn) {
  MakeOneOfEach();
  Game->Paused = true;
  Frame();
  // Scenes have to go on moving while the game is paused, as otherwise nothing in them could end
  // the pause.
  EXPECT_EQ(Log,
            (std::vector<std::string>{"move scene", "draw effect", "draw shot", "draw beam",
                                      "draw ship", "draw bullet", "draw enemy", "draw scene"}));
}

TEST_F(GameObjectTest, ReturnToTitleEmptiesEveryListEndsThePauseAndBuildsATitle) {
  MakeOneOfEach();
  new CPause();
  Game->MyShip = First<CMyShip>(Game->MyShipList);
  Game->BossTime = 1234;
  Game->Score = 500;
  Game->ReturnToTitle = true;
  Frame();
  // The scene list is left out because it is not empty afterwards: the old scenes are gone, but it
  // holds the new title.
  for (CTaskList* list : {Game->MyShipList, Game->ShotList, Game->BeamList, Game->BulletList,
                          Game->EffectList, Game->EnemyList}) {
    EXPECT_EQ(Count(list), 0);
  }
  ASSERT_EQ(Count(Game->SceneList), 1);
  EXPECT_NE(First<CTitle>(Game->SceneList), nullptr);
  EXPECT_FALSE(Game->Paused);
  EXPECT_FALSE(Game->ReturnToTitle);
  // The ship it pointed to was deleted with its list, so a pointer kept here would dangle.
  EXPECT_EQ(Game->MyShip, nullptr);
  EXPECT_EQ(Game->BossTime, 0) << "a lost boss fight's clock must not reach the title";
  EXPECT_EQ(Game->Score, 500) << "the title shows the last game's score";
  EXPECT_EQ(First<CTitle>(Game->SceneList)->Cursor, 0);
}

TEST_F(GameObjectTest, EndingRequestWaitsForAFreeSceneSlot) {
  // Fills the scene list completely. The request must then stay set and be tried again in the next
  // frame, or the ending would be lost.
  for (int i = 0; i < Game->SceneList->MaxNumTask; i++) new CSceneProbe();
  Game->EndingRequest = true;
  Frame();
  EXPECT_TRUE(Game->EndingRequest);
  // Frees exactly one slot, which the ending takes in the next frame; its music starts with it.
  delete First<CSceneProbe>(Game->SceneList);
  Frame();
  EXPECT_FALSE(Game->EndingRequest);
  EXPECT_NE(First<CEnding>(Game->SceneList), nullptr);
  EXPECT_EQ(Music(), (std::vector<std::string>{"data/sound/mattaribiyori.mid"}));
}

TEST_F(GameObjectTest, PanelShowsScoreLivesIconsAndTheBossClockOnlyWhileRunning) {
  // Turns each text drawn in the last frame into "x,y colour text", so one comparison covers
  // place, colour, wording and order.
  auto panelTexts = [this] {
    std::vector<std::string> texts;
    for (const auto& e : Platform.Events()) {
      if (e.Op == SPlatformEvent::Text) {
        texts.push_back(std::to_string(e.X) + "," + std::to_string(e.Y) + " " +
                        std::to_string(e.Colour) + " " + e.String);
      }
    }
    return texts;
  };
  Game->Score = 1200;
  Frame();
  EXPECT_EQ(panelTexts(), (std::vector<std::string>{"550,30 0 1200：点", "500,170 0 残機数：3"}));
  // A non-zero BossTime is what brings up the third text; at 0, as in the frame before, it is left
  // out. Its colour 16777215 is 0xFFFFFF, white.
  Game->BossTime = 5399;
  Game->Lives = 0;
  Frame();
  EXPECT_EQ(panelTexts(), (std::vector<std::string>{"550,30 0 1200：点", "500,170 0 残機数：0",
                                                    "450,0 16777215 5399"}));
}

TEST_F(GameObjectTest, TheStarfieldComesFirstAndScrollsWithThePassCount) {
  if (Game->StarLayerImages[2] < 0) GTEST_SKIP() << "the starfield's pictures are missing";
  // Layers far to near move one pixel every 4, 2 and 1 passes; each is drawn
  // twice, one field (480 px) apart, so the field is covered at any offset.
  struct {
    std::int32_t Pass;
    // The offsets are the pass count divided by 4, 2 and 1, modulo 480: pass 1000 gives 250, 500 %
    // 480 = 20 and 1000 % 480 = 40. The count is taken as unsigned, so INT32_MIN stands for
    // 2147483648 and gives 32, 64 and 128, where a signed remainder would turn negative.
    int Far, Mid, Near;
  } cases[] = {
      {0, 0, 0, 0},
      {1000, 250, 20, 40},
      {1919, 479, 479, 479},
      {1920, 0, 0, 0},
      // Past 2^31 passes the count turns negative; the stars carry on a step.
      {INT32_MAX, 31, 63, 127},
      {INT32_MIN, 32, 64, 128},
  };
  for (const auto& c : cases) {
    FrameNumber = c.Pass;
    Frame();
    const auto& events = Platform.Events();
    // Three layers drawn twice make six events; the indexing by 2 * layer + i below depends on at
    // least that many.
    ASSERT_GE(events.size(), 6u);
    const int offsets[] = {c.Far, c.Mid, c.Near};
    for (int layer = 0; layer < CShtGame::StarLayers; layer++) {
      const std::vector<SDraw> draws = DrawsOf(Game->StarLayerImages[layer]);
      ASSERT_EQ(draws.size(), 2u) << "pass " << c.Pass << " layer " << layer;
      EXPECT_EQ(draws[0].X, 0);
      // The first copy lies one field above the second, so it fills the rows that the second has
      // scrolled away from: at offset 250 they start at -230 and 250.
      EXPECT_EQ(draws[0].Y, offsets[layer] - 480) << "pass " << c.Pass << " layer " << layer;
      EXPECT_EQ(draws[1].Y, offsets[layer]) << "pass " << c.Pass << " layer " << layer;
      for (int i = 0; i < 2; i++) {
        EXPECT_EQ(events[2 * layer + i].Op, SPlatformEvent::Image);
        EXPECT_EQ(events[2 * layer + i].Resource,
                  Platform.ImageResource(Game->StarLayerImages[layer]))
            << "the starfield lies under everything, far layer first";
      }
    }
  }
}

TEST_F(GameObjectTest, OneShipIconPerLife) {
  if (Game->MyShipImage < 0) GTEST_SKIP() << "data/image/MyShip.png is missing";
  Frame();
  std::vector<std::pair<int, int>> icons;
  for (const auto& e : Platform.Events()) {
    if (e.Op == SPlatformEvent::Image &&
        Platform.ResourcePath(e.Resource) == "data/image/MyShip.png") {
      icons.emplace_back(e.X, e.Y);
    }
  }
  // Three lives at the start give three icons, 32 pixels apart from X 500.
  EXPECT_EQ(icons, (std::vector<std::pair<int, int>>{{500, 200}, {532, 200}, {564, 200}}));
}

TEST_F(GameObjectTest, AMissingDataFileLeavesAnInvalidHandleAndTheGameRuns) {
  // The tests run where data/ is; an empty directory stands for a missing one.
  char dir[] = "/tmp/shtgame-empty-XXXXXX";
  // mkdtemp writes the real name over the X's, so `dir` has to be a writable array and not a
  // pointer to a literal.
  ASSERT_NE(mkdtemp(dir), nullptr);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  // The constructor loads its files relative to the working directory, so only this call runs
  // inside the empty one; the old directory is restored right after, for the tests that follow.
  CShtGame* bare = new CShtGame();
  ASSERT_EQ(chdir(previous), 0);
  rmdir(dir);
  EXPECT_EQ(bare->MyShipImage, -1);
  EXPECT_EQ(bare->ExplosionSound, -1);
  EXPECT_EQ(bare->SmallEnemyImages[11], -1);
  // New tasks and Frame work on the global Game, so the bare game must be in place before the
  // title is made. The second swap puts the fixture's game back, so that the delete hits the bare
  // one.
  std::swap(Game, bare);
  new CTitle();
  Frames(3);
  std::swap(Game, bare);
  delete bare;
  // Drawing with the handle -1 leaves no image event, so a frame without pictures still runs
  // through.
  for (const auto& e : Platform.Events()) EXPECT_NE(e.Op, SPlatformEvent::Image);
}

}  // namespace
