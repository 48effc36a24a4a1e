// Small enemies, the common enemy step, the explosion, big enemies and satellites.
#include <set>
#include <string>
#include <vector>

#include "Bullet.h"
#include "Enemy.h"
#include "GameFixture.h"
#include "Geometry.h"
#include "Player.h"

namespace {

// Tests for enemies step the whole game with Frame and then read the lists. The generator is
// restarted before each test, so the pinned headings and drop moves hold only as long as nothing
// else draws numbers in between.
class EnemyTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    ResetGameRand();
  }

  // Builds inert enemies until only `leaveFree` slots of EnemyList remain.
  static void FillEnemyList(int leaveFree) {
    while (Game->EnemyList->NumFreeTask > leaveFree) new CSmallEnemy(-100, -100);
  }

  // A ship to aim at that neither moves nor is hit.
  static void PlaceShip() { Game->MyShip = new CMyShip(400, 450); }

  // Bullets of class T made this frame by `enemy`: bullets move before
  // enemies, so only this frame's still stand on the enemy's position.
  template <class T>
  static std::vector<T*> Fresh(const CEnemy& enemy) {
    // Exact float comparison works because a new bullet starts on the enemy's position and has not
    // moved yet. An older bullet that happens to stand there would match too. The pointers are
    // good only until a later Frame deletes the bullets.
    std::vector<T*> fresh;
    for (T* b : All<T>(Game->BulletList)) {
      if (b->X == enemy.X && b->Y == enemy.Y) fresh.push_back(b);
    }
    return fresh;
  }

  // Fits only bullets that have not moved yet if they have an acceleration, since Move changes VX
  // and VY. The direction is in turns, with 0.25 pointing down the screen.
  static void ExpectVelocity(const CBullet& b, float turns, float speed) {
    const SVelocity v = VelocityAlong(turns, speed);
    EXPECT_EQ(b.VX, v.X);
    EXPECT_EQ(b.VY, v.Y);
  }

  // Counts the bang sounds since the last Frame began, or since construction if no Frame has run,
  // not those of the whole test.
  int Explosions() const {
    int n = 0;
    for (const std::string& s : Sounds()) n += s == "data/sound/bang.wav";
    return n;
  }
};

}  // namespace

TEST(GameRandTest, ReproducesTheClassicSequenceAndRestarts) {
  ResetGameRand();
  // The drifters' headings and drop moves below are worked out from this sequence, so a change to
  // the generator shows up here first.
  const int first[] = {41, 18467, 6334, 26500, 19169};
  for (int value : first) EXPECT_EQ(GameRand(), value);
  ResetGameRand();
  EXPECT_EQ(GameRand(), 41);
}

TEST_F(EnemyTest, DrifterHeadingsComeFromTheGameGenerator) {
  // r = 41, 5 and 10 from the generator's first three numbers, modulo 51.
  struct {
    // The angle is 0.25 + 0.02 * r turns: r = 41 gives 1.07, 5 gives 0.35 and 10 gives 0.45. With
    // r from 0 to 50 the headings span one full turn. The speed is 0.5, so VX for 1.07 turns is
    // 0.5 * cos(25.2°), about 0.4524.
    float Angle, VX, VY;
  } expected[] = {
      {1.06999993f, 0.452413559f, 0.212889597f},
      {0.349999994f, -0.293892592f, 0.404508501f},
      {0.449999988f, -0.47552824f, 0.154508516f},
  };
  for (const auto& e : expected) {
    auto* a2 = new CEnemyA2(100, 100);
    EXPECT_EQ(a2->Angle, e.Angle);
    EXPECT_EQ(a2->VX, e.VX);
    EXPECT_EQ(a2->VY, e.VY);
    EXPECT_EQ(a2->Hp, 1.0f);
    EXPECT_EQ(a2->ScoreValue, 100);
  }
}

TEST_F(EnemyTest, DrifterDropsSplitBulletsOnTheGeneratorsCue) {
  Game->MyShip = nullptr;  // drops regardless of the ship
  auto* a2 = new CEnemyA2(100, 100);
  // After the heading's draw, one draw per Move: these are the Moves whose
  // number modulo 101 is at most 4.
  const std::set<int> dropMoves = {49, 87, 98, 140, 149, 153};
  for (int move = 1; move <= 160; move++) {
    // The expected position is taken before the frame, because Frame moves the enemy; its heading
    // and speed stay as constructed.
    const float x = a2->X + a2->VX;
    const float y = a2->Y + a2->VY;
    Frame();
    ASSERT_EQ(a2->X, x);
    ASSERT_EQ(a2->Y, y);
    auto fresh = Fresh<CSplitBullet>(*a2);
    // A fuse still at 100 proves that the bullet has not moved, so it was dropped in this frame
    // and is not an older one passing by.
    const bool dropped = !fresh.empty() && fresh[0]->Fuse == 100;
    EXPECT_EQ(dropped, dropMoves.count(move) == 1) << "Move " << move;
    if (dropped) {
      // Half a turn is added, so the bullet leaves opposite to the drifter's heading.
      EXPECT_EQ(fresh[0]->Angle, a2->Angle + 0.5f);
      EXPECT_EQ(fresh[0]->Speed, 0.4f);
    }
  }
}

TEST_F(EnemyTest, FallerFiresThreeWayFansOnlyWhileTheShipExists) {
  for (bool ship : {true, false}) {
    Restart();
    if (ship) PlaceShip();
    auto* a1 = new CEnemyA1(100, 100);
    for (int move = 1; move <= 120; move++) {
      const float y = a1->Y + 0.4f;
      Frame();
      ASSERT_EQ(a1->Y, y);
      auto fan = Fresh<CDirBullet>(*a1);
      // The fans come in pairs ten moves apart, and the pair repeats every hundred moves.
      const bool due = ship && (move == 1 || move == 11 || move == 101 || move == 111);
      ASSERT_EQ(fan.size(), due ? 3u : 0u) << "Move " << move;
      // The three directions are 0.21, 0.25 and 0.29 turns, in the order the bullets were made, so
      // fan[i + 1] matches i. Testing `due` in the loop condition keeps an empty fan from being
      // indexed.
      for (int i = -1; due && i <= 1; i++) {
        ExpectVelocity(*fan[i + 1], 0.25f + 0.04f * static_cast<float>(i), 4.0f);
        EXPECT_EQ(fan[i + 1]->Kind, 0);
      }
    }
  }
}

TEST_F(EnemyTest, SwayerSwaysAndAimsAtTheShip) {
  PlaceShip();
  auto* a3 = new CEnemyA3(200, 100);
  const float swayX[] = {200, 200.039978f, 200.119843f, 200.239395f};
  // These are the multiples of 6 whose remainder modulo 100 is at most 20. That is why 24 and 126
  // are absent and why 204, with remainder 4, would be the next.
  const std::set<int> aimCounters = {0, 6, 12, 18, 102, 108, 114, 120};
  // c is the enemy's counter before its Move, starting at 0, so counter c belongs to Move c + 1.
  for (int c = 0; c < 130; c++) {
    Frame();
    if (c < 4) {
      EXPECT_EQ(a3->X, swayX[c]) << "after Move " << c + 1;
    }
    auto aimed = Fresh<CAimBullet>(*a3);
    ASSERT_EQ(aimed.size(), aimCounters.count(c)) << "counter " << c;
    if (!aimed.empty()) {
      // Aimed from where the enemy stands after its sway and fall in this frame, at the ship's
      // fixed (400, 450), with speed 1.
      const float a = Atan2(450 - a3->Y, 400 - a3->X);
      EXPECT_EQ(aimed[0]->VX, Cos(a));
      EXPECT_EQ(aimed[0]->VY, Sin(a));
    }
  }
  Game->MyShip = nullptr;
  for (int c = 130; c < 210; c++) {  // 204 would fire: held while there is no ship
    Frame();
    ASSERT_TRUE(Fresh<CAimBullet>(*a3).empty()) << "counter " << c;
  }
}

TEST_F(EnemyTest, CommonStepDestroysAtZeroAndDropsOnlyAtBottomAndRightEdges) {
  struct {
    const char* Name;
    float X, Y, Hp;
    bool Alive;
    // A non-zero score also stands for "was shot down": the checks below derive the expected
    // explosion from it. Leaving the field gives neither points nor an explosion.
    int Score;
  } cases[] = {
      {"hit points exactly 0 destroy", 100, 100, 0.0f, false, 100},
      {"below 0 destroy", 100, 100, -3.0f, false, 100},
      {"a fraction left keeps it", 100, 100, 0.5f, true, 0},
      {"just above the bottom edge", 100, 479.5f, 1, true, 0},
      {"reaching the bottom edge", 100, 479.6f, 1, false, 0},
      {"just left of the right edge", 499.99f, 100, 1, true, 0},
      {"on the right edge", 500, 100, 1, false, 0},
      {"far beyond the left and top edges", -1000, -1000, 1, true, 0},
  };
  for (const auto& c : cases) {
    Restart();
    // The enemy falls 0.4 before its edges are checked: 479.5 becomes 479.9 and stays, 479.6
    // becomes 480 and goes. There is no check at the left or top, so enemies can wait outside and
    // come in from there.
    auto* a1 = new CEnemyA1(c.X, c.Y);
    a1->Hp = c.Hp;
    Frame();
    EXPECT_EQ(Count(Game->EnemyList), c.Alive ? 1 : 0) << c.Name;
    EXPECT_EQ(Game->Score, c.Score) << c.Name;
    const auto crashes = All<CEnemyCrash>(Game->EffectList);
    ASSERT_EQ(crashes.size(), c.Score ? 1u : 0u) << c.Name;
    if (!crashes.empty()) {
      EXPECT_EQ(crashes[0]->X, c.X) << c.Name;
      EXPECT_EQ(crashes[0]->Y, c.Y + 0.4f) << c.Name;  // where it stood after moving
      EXPECT_EQ(Explosions(), 1) << c.Name;
    }
  }
}

TEST_F(EnemyTest, AnimationStepsOnThe16thMoveOfEveryTwenty) {
  auto* a1 = new CEnemyA1(100, 0);
  for (int move = 1; move <= 80; move++) {
    Frame();
    // The first change comes at move 16 and then one every 20: cell 1 from move 16, cell 2 from
    // 36, cell 0 from 56 and cell 1 again from 76.
    const int expected = move < 16 ? 0 : ((move - 16) / 20 + 1) % 3;
    ASSERT_EQ(a1->AnimCell, expected) << "Move " << move;
  }
  // Drawn centred on the enemy, from the current cell.
  const SPlatformEvent* drawn = nullptr;
  // No break, so the last matching event is kept. After 80 moves the enemy is in cell 1, as
  // checked below.
  for (const auto& e : Platform.Events()) {
    if (e.Op == SPlatformEvent::Image &&
        e.Resource == Platform.ImageResource(Game->SmallEnemyImages[0])) {
      drawn = &e;
    }
  }
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->X, 100 - 16);
  // Y is truncated before half the picture's 32 pixels is taken off.
  EXPECT_EQ(drawn->Y, static_cast<int>(a1->Y) - 16);
  EXPECT_EQ(drawn->Cell, 1);
}

TEST_F(EnemyTest, ExplosionRunsTenCellsIn48MovesWithOneSound) {
  auto* crash = new CEnemyCrash(100.7f, 200.2f);
  EXPECT_EQ(Explosions(), 1);  // played at construction
  for (int k = 1; k <= 48; k++) {
    Frame();
    ASSERT_EQ(Count(Game->EffectList), 1) << "Move " << k;
    // A cell lasts five moves: cell 1 appears on move 5 and cell 9 on move 45. The explosion ends
    // on move 49, after which `crash` must not be read.
    ASSERT_EQ(crash->Cell, k / 5) << "Move " << k;
  }
  EXPECT_EQ(crash->Cell, 9);
  Frame();
  EXPECT_EQ(Count(Game->EffectList), 0);
  EXPECT_EQ(Explosions(), 0);
}

TEST_F(EnemyTest, ADestroyedEnemyScoresEvenWithoutRoomForItsExplosion) {
  while (Game->EffectList->NumFreeTask > 0) new CEnemyCrash(0, 0);
  // The effect list is full, so the new explosion gets no slot. Its sound is played by its
  // constructor, which therefore does not run, while the points are added independently of it.
  auto* a1 = new CEnemyA1(100, 100);
  a1->Hp = 0;
  Frame();
  EXPECT_EQ(Game->Score, 100);
  EXPECT_EQ(Count(Game->EnemyList), 0);
  EXPECT_EQ(Explosions(), 0);
}

// ---------------------------------------------------------------- big enemies

TEST_F(EnemyTest, BigFallerAlternatesFansOf17And16) {
  PlaceShip();
  auto* big = new CBigEnemyA1(250, 0);
  EXPECT_EQ(big->Hp, 10.0f);
  EXPECT_EQ(big->ScoreValue, 400);
  struct {
    int Move;
    int Bullets;
    // The 17 bullets lie 0.03 turn apart around 0.25, from 0.01 to 0.49. The 16 are centred on
    // 0.23 and start one step later, from 0.02 to 0.47. The size changes with each hundred moves,
    // so both fans of a pair are alike.
    float FirstTurns;
  } fans[] = {{10, 17, 0.25f + 0.03f * -8},
              {100, 16, 0.23f + 0.03f * -7},
              {110, 16, 0.23f + 0.03f * -7},
              {200, 17, 0.25f + 0.03f * -8},
              {210, 17, 0.25f + 0.03f * -8}};
  int next = 0;
  for (int move = 1; move <= 215; move++) {
    Frame();
    auto fan = Fresh<CDirBullet>(*big);
    // The test of `next` has to come first: after the fifth fan it is 5, and fans[next] would lie
    // past the end of the array.
    if (next < 5 && move == fans[next].Move) {
      ASSERT_EQ(static_cast<int>(fan.size()), fans[next].Bullets) << "Move " << move;
      ExpectVelocity(*fan.front(), fans[next].FirstTurns, 1.0f);
      ExpectVelocity(*fan.back(), 0.25f + 0.03f * 8 - (fans[next].Bullets == 16 ? 0.02f : 0), 1.0f);
      next++;
    } else {
      ASSERT_TRUE(fan.empty()) << "Move " << move;
    }
  }
  Game->MyShip = nullptr;
  // 215 moves are done, so 85 more end exactly on move 300, and Fresh can see a fan only in the
  // frame that makes it.
  Frames(85);  // its 300th Move would fire
  EXPECT_TRUE(Fresh<CDirBullet>(*big).empty());
}

TEST_F(EnemyTest, SatellitesStartAtTheOriginThenCircleTheirBigEnemy) {
  auto* big = new CBigEnemyB1(100, 0);
  auto sats = All<CEnemyB1>(Game->EnemyList);
  ASSERT_EQ(sats.size(), 12u);
  // Satellites must come later in the list, since they then read their big enemy's position after
  // it has moved in the same frame.
  ASSERT_EQ(Tasks(Game->EnemyList).front(), big);  // every satellite after its big enemy
  const float radii[] = {14, 30, 46, 62};
  // The twelve form three spokes of four: i % 4 picks the radius and i / 4 the spoke, a third of a
  // turn (about 2.094 rad) apart.
  for (int i = 0; i < 12; i++) {
    EXPECT_EQ(sats[i]->X, 0);
    EXPECT_EQ(sats[i]->Y, 0);
    EXPECT_EQ(sats[i]->Parent, big);
    EXPECT_EQ(sats[i]->OrbitRadius, radii[i % 4]);
    EXPECT_EQ(sats[i]->Hp, 1.0f);
  }
  EXPECT_EQ(sats[0]->OrbitAngle, 0.0f);
  EXPECT_EQ(sats[4]->OrbitAngle, 2.09439516f);
  EXPECT_EQ(sats[8]->OrbitAngle, 4.18879032f);

  Frame();
  EXPECT_EQ(big->Y, 0.2f);
  // The satellite is placed with its old angle, 0, giving 100 + 14 = 114, and only then does the
  // angle advance. The Y of 0.2 shows that it follows the big enemy's step of this frame.
  EXPECT_EQ(sats[0]->X, 114.0f);
  EXPECT_EQ(sats[0]->Y, 0.2f);
  EXPECT_EQ(sats[4]->X, 100 + 14 * Cos(2.09439516f));
  EXPECT_EQ(sats[4]->Y, 0.2f + 14 * Sin(2.09439516f));
  // The angle advances in double precision: 0.04 rounded to a float, and so on.
  EXPECT_EQ(sats[0]->OrbitAngle, 0.0399999991f);
  EXPECT_EQ(sats[4]->OrbitAngle, 2.13439512f);

  for (int move = 2; move <= 30; move++) {
    Frame();
    if (move < 30) {
      ASSERT_TRUE(Fresh<CDirBullet>(*sats[0]).empty()) << "Move " << move;
    }
  }
  // Summed in double precision, thirty steps of 0.04 come to 1.20000005f
  // (a float sum would drift to 1.19999993f).
  EXPECT_EQ(sats[0]->OrbitAngle, 1.20000005f);
  // Every satellite fires on its 30th Move, ship or no ship, along its tangent.
  for (CEnemyB1* s : sats) {
    auto shot = Fresh<CDirBullet>(*s);
    ASSERT_EQ(shot.size(), 1u);
    // Uses the angle after this frame's advance, turned from radians into turns: 1.2 rad is about
    // 0.191 turns, and less a quarter turn gives -0.059.
    ExpectVelocity(*shot[0], s->OrbitAngle * InverseTwoPi - 0.25f, 3.0f);
  }
  EXPECT_EQ(Game->MyShip, nullptr);
}

TEST_F(EnemyTest, BigEnemyTakesItsSatellitesAlong) {
  // The points add up as 400 for the big enemy and 100 for a satellite, so 400 + 12 * 100 = 1600,
  // with 1 + 12 = 13 explosions. From Y 479.7 the first frame reaches only 479.9; the second
  // reaches 480.1, the one in which Hp is set. Leaving the field takes precedence for the
  // satellites, which then vanish without points.
  struct {
    const char* Name;
    float Y, Hp;
    int Score, Explosions;
  } cases[] = {
      {"destroyed with all twelve satellites", 100, 0, 1600, 13},
      {"gone below the field: satellites vanish", 479.7f, 10, 0, 0},
      {"destroyed as it goes below: only its own points", 479.7f, 0, 400, 1},
  };
  for (const auto& c : cases) {
    Restart();
    auto* big = new CBigEnemyB1(100, c.Y);
    // One ordinary frame first, so that the satellites have left the origin and taken up their
    // orbit.
    Frame();
    ASSERT_EQ(Count(Game->EnemyList), 13) << c.Name;
    big->Hp = c.Hp;
    Frame();
    EXPECT_EQ(Game->Score, c.Score) << c.Name;
    EXPECT_EQ(Explosions(), c.Explosions) << c.Name;
    EXPECT_EQ(static_cast<int>(All<CEnemyCrash>(Game->EffectList).size()), c.Explosions) << c.Name;
    // The big enemy stays one more frame, hit but harmless.
    EXPECT_EQ(Tasks(Game->EnemyList), std::vector<CTask*>{big}) << c.Name;
    // The next frame removes the big enemy, and the unchanged score shows that it was not counted
    // twice.
    Frame();
    EXPECT_EQ(Count(Game->EnemyList), 0) << c.Name;
    EXPECT_EQ(Game->Score, c.Score) << c.Name;
  }
}

TEST_F(EnemyTest, SatelliteShotDownScoresOnItsOwn) {
  auto* big = new CBigEnemyB1(100, 0);
  Frame();
  auto sats = All<CEnemyB1>(Game->EnemyList);
  // Only this satellite is hit; the other eleven and the big enemy go on, with State still 0. The
  // pointer is not read after the Frame, which deletes the satellite.
  sats[5]->Hp = 0;
  Frame();
  EXPECT_EQ(Game->Score, 100);
  EXPECT_EQ(All<CEnemyB1>(Game->EnemyList).size(), 11u);
  EXPECT_EQ(big->State, 0);
}

TEST_F(EnemyTest, FullEnemyListLeavesFewerSatellites) {
  // Five free slots hold the big enemy and four satellites, which are made spoke by spoke, so only
  // the spoke at angle 0 exists.
  FillEnemyList(5);
  auto* big = new CBigEnemyB1(100, 0);
  ASSERT_NE(big, nullptr);
  auto sats = All<CEnemyB1>(Game->EnemyList);
  ASSERT_EQ(sats.size(), 4u);  // the first spoke only
  for (CEnemyB1* s : sats) EXPECT_EQ(s->OrbitAngle, 0.0f);
  // With no slot left, the class's operator new returns null instead of throwing, and the
  // constructor is skipped.
  EXPECT_EQ(new CBigEnemyB1(100, 0), nullptr);
  big->Hp = 0;
  Frame();
  // Only the satellites that were really made count: 800 points. The filler enemies stay and add
  // nothing.
  EXPECT_EQ(Game->Score, 400 + 4 * 100);
}
