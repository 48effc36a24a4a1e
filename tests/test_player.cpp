// The player's ship, its explosion, its volleys, beams and sparks.
#include <algorithm>
#include <string>
#include <vector>

#include "Bullet.h"
#include "Enemy.h"
#include "GameFixture.h"
#include "Geometry.h"
#include "Player.h"
#include "Scene.h"

namespace {

// A still enemy with a square box, for the weapons to hit.
class CTarget : public CEnemy {
 public:
  CTarget(float x, float y, float half) : CEnemy(x, y) {
    HitLeft = -half;
    HitTop = -half;
    HitRight = half;
    HitBottom = half;
    Hp = 100;
  }
  bool Move() override { return true; }
  void Draw() override {}
};

// A bullet that stays where it is put.
CMover* StillBullet(float x, float y) { return new CDirBullet(x, y, 0, 0, 0, 0); }

class PlayerTest : public GameTest {
 protected:
  // The ship's draws, leaving out the panel's life icons (drawn from x = 500).
  std::vector<SDraw> ShipDraws() const {
    std::vector<SDraw> draws;
    for (const SDraw& d : DrawsOf(Game->MyShipImage)) {
      if (d.X < 500) draws.push_back(d);
    }
    return draws;
  }

  void HoldKeyList(const std::vector<int>& keys) {
    Platform.ReleaseAllKeys();
    for (int key : keys) Platform.SetKeyDown(KeyCodes[key], true);
  }

  // Z already held from an earlier frame.
  void HoldZ() {
    KeyState[KEY_Z] = KEY_HOLD;
    HoldKeys({KEY_Z});
  }

  void ReleaseKeys() {
    Platform.ReleaseAllKeys();
    for (auto& state : KeyState) state = KEY_OFF;
  }

  // Empties every list of play, as between independent cases.
  void ClearPlay() {
    for (CTaskList* list : {Game->BeamList, Game->BulletList, Game->EffectList, Game->EnemyList,
                            Game->MyShipList, Game->ShotList}) {
      ClearTaskList(list);
    }
    Game->MyShip = nullptr;
    ReleaseKeys();
  }

  CNormalMyShip* ShipAt(float x, float y) {
    auto* ship = new CNormalMyShip(x, y);
    Game->MyShip = ship;
    return ship;
  }

  // Runs a Z pattern on a ship standing still, one character per frame
  // ('Z' down, '.' up). Returns per frame 'v' for a volley fired, 'b' for a
  // beam fired, '.' for neither.
  std::string FireSchedule(const std::string& pattern) {
    CNormalMyShip* ship = ShipAt(200, 300);
    std::string fired;
    for (char key : pattern) {
      HoldKeyList(key == 'Z' ? std::vector<int>{KEY_Z} : std::vector<int>{});
      const int shotsBefore = Count(Game->ShotList);
      Frame();
      int newBeams = 0;  // a new beam has not yet climbed from the ship
      for (CBeam* b : All<CBeam>(Game->BeamList)) newBeams += b->Y == ship->Y;
      const int newShots = Count(Game->ShotList) - shotsBefore;
      EXPECT_TRUE(newShots == 0 || newShots == 3) << newShots;
      fired += newShots != 0 ? 'v' : newBeams == 1 ? 'b' : '.';
    }
    return fired;
  }
};

const float Diagonal = 4.0f * 0.70710677f;

}  // namespace

TEST_F(PlayerTest, ShipSteersOnHeldKeysAndStaysInTheField) {
  const struct {
    const char* Name;
    float X, Y;
    std::vector<int> Keys;
    float ExpectX, ExpectY;
  } cases[] = {
      {"right", 200, 300, {KEY_RIGHT}, 204, 300},
      {"left", 200, 300, {KEY_LEFT}, 196, 300},
      {"down", 200, 300, {KEY_DOWN}, 200, 304},
      {"left wins over right", 200, 300, {KEY_LEFT, KEY_RIGHT}, 196, 300},
      {"up wins over down", 200, 300, {KEY_UP, KEY_DOWN}, 200, 296},
      {"right and up", 200, 300, {KEY_RIGHT, KEY_UP}, 200 + Diagonal, 300 - Diagonal},
      {"left and down", 200, 300, {KEY_LEFT, KEY_DOWN}, 200 - Diagonal, 300 + Diagonal},
      {"clamped right", 483, 300, {KEY_RIGHT}, 484, 300},
      {"clamped left at 0", 2, 300, {KEY_LEFT}, 0, 300},
      {"clamped bottom", 200, 463, {KEY_DOWN}, 200, 464},
      {"clamped top at 0", 200, 1, {KEY_UP}, 200, 0},
      {"clamped corner", 1, 1, {KEY_LEFT, KEY_UP}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearPlay();
    CNormalMyShip* ship = ShipAt(c.X, c.Y);
    HoldKeyList(c.Keys);
    Frame();  // the keys go down: no movement yet
    EXPECT_EQ(ship->X, c.X);
    EXPECT_EQ(ship->Y, c.Y);
    Frame();
    EXPECT_EQ(ship->X, c.ExpectX);
    EXPECT_EQ(ship->Y, c.ExpectY);
  }
}

TEST_F(PlayerTest, ZHoldSchedulesVolleysThenBeams) {
  const struct {
    const char* Pattern;
    const char* Fired;
  } cases[] = {
      // Two frames down: no volley on the held frame (clock at 1), then 15 trailing frames.
      {"ZZ..................", "....v...v...v...v..."},
      // The held frame lands on the clock's 0: a volley there, then the trail.
      {"...ZZ...............", "....v...v...v...v..."},
      // The trail is 15 frames from the last held frame, whatever the clock.
      {"....ZZ..................", "........v...v...v...v..."},
      // Released on the 15th held frame: still volleys, then the whole trail.
      {"ZZZZZZZZZZZZZZZZ................", "....v...v...v...v...v...v...v..."},
      // Released once the beam phase began: nothing trails.
      {"ZZZZZZZZZZZZZZZZZ.........", "....v...v...v............."},
      // Held on: beams every tenth frame, none after release.
      {"ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ..........",
       "....v...v...v.......b.........b..................."},
      // Pressed again during the trail: the hold count starts over.
      {"ZZ...ZZ.................", "....v...v...v...v...v..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pattern);
    ClearPlay();
    EXPECT_EQ(FireSchedule(c.Pattern), c.Fired);
    EXPECT_EQ(Count(Game->BeamList), 0);  // every pattern ends with Z up
  }
}

TEST_F(PlayerTest, LettingGoOfZDeletesTheShipsBeamsAtOnce) {
  CNormalMyShip* ship = ShipAt(200, 300);
  HoldKeys({KEY_Z});
  Frames(40);
  EXPECT_EQ(Count(Game->BeamList), 2);
  for (CBeam* b : All<CBeam>(Game->BeamList)) EXPECT_EQ(b->Owner, ship);
  HoldKeys({});
  Frame();
  EXPECT_EQ(Count(Game->BeamList), 0);
}

TEST_F(PlayerTest, VolleyLeavesBelowTheShipAndTakesItsFirstStepAtOnce) {
  CNormalMyShip* ship = ShipAt(200, 300);
  KeyState[KEY_Z] = KEY_PUSH;
  HoldKeys({KEY_Z});
  Frame();  // held, with the volley clock at 0
  auto shots = All<CShot>(Game->ShotList);
  ASSERT_EQ(shots.size(), 3u);
  const float turns[] = {0.70f, 0.75f, 0.80f};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const SVelocity v = VelocityAlong(turns[i], 8);
    EXPECT_EQ(shots[i]->VX, v.X);
    EXPECT_EQ(shots[i]->VY, v.Y);
    EXPECT_EQ(shots[i]->X, ship->X + v.X);
    EXPECT_EQ(shots[i]->Y, ship->Y + 4 + v.Y);
  }
  EXPECT_NEAR(shots[0]->VX, -2.4721367f, 1e-6f);
  EXPECT_NEAR(shots[0]->VY, -7.6084518f, 1e-6f);
  EXPECT_NEAR(shots[1]->VX, 0, 1e-6f);
  EXPECT_EQ(shots[1]->VY, -8.0f);
  EXPECT_NEAR(shots[2]->VX, 2.472137f, 1e-6f);

  // Drawn already one step away: (200 - 2.47, 304 - 7.61) truncates to (197, 296).
  const auto draws = DrawsOf(Game->ShotImage);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].X, 197 - 12);
  EXPECT_EQ(draws[0].Y, 296 - 12);
}

TEST_F(PlayerTest, MiddleShotLeavesOnItsHundredAndThirteenthStep) {
  ShipAt(200, 400)->FireShots();
  CShot* middle = All<CShot>(Game->ShotList)[1];
  EXPECT_EQ(middle->Y, 404.0f);
  Frames(112);
  ASSERT_EQ(Count(Game->ShotList), 3);
  EXPECT_EQ(middle->Y, -492.0f);  // on the limit: stays
  Frame();
  auto shots = All<CShot>(Game->ShotList);
  ASSERT_EQ(shots.size(), 2u);  // the slanted shots climb more slowly
  EXPECT_LT(shots[0]->VX, 0);
  EXPECT_GT(shots[1]->VX, 0);
}

TEST_F(PlayerTest, ShotsAndBeamsHitTheFirstEnemyStrictlyInside) {
  const struct {
    const char* Name;
    float X, Y;  // where the shot stands (it does not move)
    int HitFirst, HitSecond;
  } cases[] = {
      {"inside both: the older only", 105, 100, 1, 0}, {"inside the second only", 115, 100, 0, 1},
      {"on the first's right edge", 110, 100, 0, 1},   {"on the second's left edge", 100, 95, 1, 0},
      {"on the first's bottom edge", 95, 110, 0, 0},   {"outside both", 130, 100, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearPlay();
    auto* first = new CTarget(100, 100, 10);   // spans 90..110
    auto* second = new CTarget(110, 100, 10);  // spans 100..120
    new CShot(c.X, c.Y, 0, 0);
    Frame();
    EXPECT_EQ(first->Hp, 100.0f - c.HitFirst);
    EXPECT_EQ(second->Hp, 100.0f - c.HitSecond);
    const bool hit = c.HitFirst + c.HitSecond != 0;
    EXPECT_EQ(Count(Game->ShotList), hit ? 0 : 1);
    auto sparks = All<CShotEffect>(Game->EffectList);
    ASSERT_EQ(sparks.size(), hit ? 1u : 0u);
    if (hit) {
      EXPECT_EQ(sparks[0]->X, c.X);
      EXPECT_EQ(sparks[0]->Y, c.Y);
      EXPECT_EQ(sparks[0]->Counter, 0);  // effects moved before shots: first Move next frame
    }
  }

  // A shot and a beam reaching one enemy in one frame deal 1 + 4.
  ClearPlay();
  CNormalMyShip* ship = ShipAt(300, 400);
  auto* target = new CTarget(300, 100, 10);
  new CBeam(300, 106, ship);
  new CShot(300, 100, 0, 0);
  Frame();
  EXPECT_EQ(target->Hp, 95.0f);
  auto sparks = All<CShotEffect>(Game->EffectList);
  ASSERT_EQ(sparks.size(), 2u);
  EXPECT_EQ(sparks[0]->Counter, 1);  // the beam's spark moved in the same frame
  EXPECT_EQ(sparks[1]->Counter, 0);
  EXPECT_EQ(Count(Game->BeamList), 0);
}

TEST_F(PlayerTest, BeamClimbsFollowingItsShipAndNeedsAnOwner) {
  // An owner that neither steers nor fires nor deletes its beams.
  auto* ship = new CAppearingMyShip(200, 100000);
  auto* beam = new CBeam(200, 300, ship);
  ship->X = 250;
  Frame();
  EXPECT_EQ(beam->X, 250.0f);
  EXPECT_EQ(beam->Y, 294.0f);

  // Without an owner it goes on its next Move, neither moving nor hitting.
  auto* target = new CTarget(10, 10, 10);
  new CBeam(10, 16, nullptr);
  Frame();
  EXPECT_EQ(target->Hp, 100.0f);
  EXPECT_EQ(Count(Game->BeamList), 1);

  // The limits are 508 and 488.
  beam->Y = -482;
  Frame();
  EXPECT_EQ(beam->Y, -488.0f);
  EXPECT_EQ(Count(Game->BeamList), 1);
  Frame();
  EXPECT_EQ(Count(Game->BeamList), 0);

  ship->X = 508;
  new CBeam(0, 0, ship);
  Frame();
  EXPECT_EQ(Count(Game->BeamList), 1);
  ship->X = 508.5f;
  Frame();
  EXPECT_EQ(Count(Game->BeamList), 0);
}

TEST_F(PlayerTest, ShipDeletesOnlyItsOwnBeamsInOrder) {
  CNormalMyShip* a = ShipAt(100, 300);
  CNormalMyShip* b = ShipAt(200, 300);
  new CBeam(0, 1, a);
  CBeam* b1 = new CBeam(0, 2, b);
  new CBeam(0, 3, a);
  new CBeam(0, 4, a);
  CBeam* b2 = new CBeam(0, 5, b);
  a->DeleteOwnBeams();
  EXPECT_EQ(All<CBeam>(Game->BeamList), (std::vector<CBeam*>{b1, b2}));
}

TEST_F(PlayerTest, BulletHitsTheShipOnlyStrictlyInsideItsBox) {
  const struct {
    const char* Name;
    bool Fragment;
    float DX, DY;  // bullet position relative to the ship
    bool Hit;
  } cases[] = {
      {"right edge on the ship", false, -12, 0, false},
      {"right edge just past the ship", false, -11.5f, 0, true},
      {"left edge on the ship", false, 12, 0, false},
      {"left edge just before the ship", false, 11.5f, 0, true},
      {"bottom edge on the ship", false, 0, -12, false},
      {"top edge on the ship", false, 0, 12, false},
      {"centred", false, 0, 0, true},
      {"fragment edge on the ship", true, 5, 5, false},
      {"fragment just inside", true, 4.5f, -4.5f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearPlay();
    ShipAt(200, 300);
    const float x = 200 + c.DX, y = 300 + c.DY;
    CMover* bullet = c.Fragment ? new CSplitBulletA(x, y, 0, 0, 0) : StillBullet(x, y);
    ASSERT_NE(bullet, nullptr);
    Frame();
    EXPECT_EQ(Game->MyShip == nullptr, c.Hit);
    EXPECT_EQ(Count(Game->MyShipList), c.Hit ? 0 : 1);
    EXPECT_EQ(Count(Game->EffectList), c.Hit ? 1 : 0);
    EXPECT_EQ(Count(Game->BulletList), 1);  // bullets are never spent on the ship
  }
}

TEST_F(PlayerTest, TwoBulletsDestroyOnceAndTheExplosionSpendsOneLife) {
  CNormalMyShip* ship = ShipAt(200, 300);
  new CBeam(200, 100, ship);
  ship->HoldCount = 15;  // in the beam phase: it fires a beam before it is hit
  HoldZ();
  StillBullet(201, 301);
  StillBullet(199, 299);
  Frame();
  EXPECT_EQ(Game->MyShip, nullptr);
  EXPECT_EQ(Count(Game->MyShipList), 0);
  EXPECT_EQ(Count(Game->BeamList), 0);
  EXPECT_EQ(Count(Game->ShotList), 0);
  auto crashes = All<CMyShipCrash>(Game->EffectList);
  ASSERT_EQ(crashes.size(), 1u);
  CMyShipCrash* crash = crashes[0];
  EXPECT_EQ(crash->X, 200.0f);
  EXPECT_EQ(crash->Y, 300.0f);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"data/sound/bang2.wav"});

  // Cell 0 for counters 0 to 3, then five frames each, cell 9 for 44 to 48.
  for (int counter = 0; counter <= 48; counter++) {
    SCOPED_TRACE(counter);
    if (counter > 0) Frame();
    EXPECT_EQ(crash->Counter, counter);
    const auto draws = DrawsOf(Game->MyShipCrashImages[0]);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Cell, (counter + 1) / 5);
    EXPECT_EQ(draws[0].X, 140);
    EXPECT_EQ(draws[0].Y, 240);
    EXPECT_EQ(Game->Lives, 3);
  }
  Frame();
  EXPECT_EQ(Game->Lives, 2);
  EXPECT_EQ(Count(Game->EffectList), 0);
  auto* revival = dynamic_cast<CRevivalMyShip*>(Game->MyShip);
  ASSERT_NE(revival, nullptr);
  EXPECT_EQ(revival->X, 200.0f);
  EXPECT_EQ(revival->Y, 300.0f);
  EXPECT_EQ(revival->RevivalCount, 1);  // moved in the frame it was made
}

TEST_F(PlayerTest, LastShipLostOpensTheContinue) {
  Game->Lives = 0;
  new CMyShipCrash(100, 100);
  Frames(48);
  EXPECT_EQ(First<CContinue>(Game->SceneList), nullptr);
  Frame();
  EXPECT_EQ(Game->Lives, 0);
  EXPECT_EQ(Game->MyShip, nullptr);
  EXPECT_EQ(Count(Game->EffectList), 0);
  EXPECT_EQ(Count(Game->MyShipList), 0);
  EXPECT_NE(First<CContinue>(Game->SceneList), nullptr);
  EXPECT_TRUE(Game->Paused);
}

TEST_F(PlayerTest, PauseFreezesTheExplosion) {
  auto* crash = new CMyShipCrash(100, 100);
  Frames(10);
  EXPECT_EQ(crash->Counter, 10);
  EXPECT_EQ(crash->Cell, 2);
  Game->Paused = true;
  Frames(60);
  EXPECT_EQ(crash->Counter, 10);
  EXPECT_EQ(crash->Cell, 2);
  EXPECT_EQ(Game->Lives, 3);
  const auto draws = DrawsOf(Game->MyShipCrashImages[0]);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Cell, 2);
  Game->Paused = false;
  Frame();
  EXPECT_EQ(crash->Counter, 11);
}

TEST_F(PlayerTest, RevivalBlinksCannotBeHitAndHandsOverAfter120Frames) {
  auto* revival = new CRevivalMyShip(200, 300);
  Game->MyShip = revival;
  CMover* bullet = StillBullet(200, 300);
  HoldKeys({KEY_Z});
  for (int count = 1; count <= 120; count++) {
    SCOPED_TRACE(count);
    Frame();
    ASSERT_EQ(Game->MyShip, revival);
    EXPECT_EQ(revival->RevivalCount, count);
    EXPECT_EQ(ShipDraws().size(), count % 2 == 0 ? 1u : 0u);
  }
  EXPECT_GT(Count(Game->BeamList), 0);
  delete bullet;

  Frame();
  auto* ship = dynamic_cast<CNormalMyShip*>(Game->MyShip);
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(Count(Game->MyShipList), 1);
  EXPECT_EQ(ship->X, 200.0f);
  EXPECT_EQ(ship->Y, 300.0f);
  EXPECT_EQ(ship->Life, 1.0f);
  // The revival's beams went with it; the new ship's Z hold starts over with a volley.
  EXPECT_EQ(Count(Game->BeamList), 0);
  EXPECT_EQ(ship->HoldCount, 1);
  EXPECT_EQ(ship->ShotPhase, 1);
}

TEST_F(PlayerTest, AppearingShipRisesThenTakesControlInTheSameFrame) {
  Game->Lives = 0;
  Game->Score = 77;
  Game->StartNewGame();
  EXPECT_EQ(Game->Lives, 3);
  EXPECT_EQ(Game->Score, 0);
  auto* appearing = dynamic_cast<CAppearingMyShip*>(Game->MyShip);
  ASSERT_NE(appearing, nullptr);
  EXPECT_EQ(appearing->X, 200.0f);
  EXPECT_EQ(appearing->Y, 425.0f);
  EXPECT_NE(First<CReady>(Game->SceneList), nullptr);
  ClearTaskList(Game->SceneList);  // only the ship is looked at here

  HoldKeys({KEY_RIGHT, KEY_Z});
  StillBullet(200, 420);  // across the fly-in's path, which is never hit
  for (int frame = 1; frame <= 49; frame++) {
    Frame();
    ASSERT_EQ(Game->MyShip, appearing);
    EXPECT_EQ(appearing->X, 200.0f);
    EXPECT_EQ(appearing->Y, 425.0f - 0.5f * frame);
  }
  EXPECT_EQ(Count(Game->ShotList), 0);
  Frame();
  auto* ship = dynamic_cast<CNormalMyShip*>(Game->MyShip);
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(Count(Game->MyShipList), 1);
  EXPECT_EQ(ship->X, 204.0f);  // it steered and fired in the frame it was made
  EXPECT_EQ(ship->Y, 400.0f);
  EXPECT_EQ(Count(Game->ShotList), 3);
}

TEST_F(PlayerTest, FullListsDropTheObjectAndTheMakerCarriesOn) {
  {
    SCOPED_TRACE("volley into two free shot slots");
    CNormalMyShip* ship = ShipAt(200, 300);
    Fill(Game->ShotList, 2, [] { new CShot(0, -400, 0, 0); });
    ship->FireShots();
    auto shots = All<CShot>(Game->ShotList);
    ASSERT_EQ(shots.size(), 100u);
    EXPECT_EQ(shots[98]->VX, VelocityAlong(0.70f, 8).X);
    EXPECT_EQ(shots[99]->VX, VelocityAlong(0.75f, 8).X);
  }
  {
    SCOPED_TRACE("beam into a full list");
    ClearPlay();
    CNormalMyShip* ship = ShipAt(200, 300);
    Fill(Game->BeamList, 0, [] { new CBeam(0, 0, nullptr); });
    ship->FireBeam();
    EXPECT_EQ(Count(Game->BeamList), 100);
    EXPECT_EQ(First<CBeam>(Game->BeamList)->Owner, nullptr);
  }
  {
    SCOPED_TRACE("ship destroyed with no room for its explosion");
    ClearPlay();
    CNormalMyShip* ship = ShipAt(200, 300);
    new CBeam(200, 200, ship);
    HoldZ();
    Fill(Game->EffectList, 0, [] { new CShotEffect(0, 0); });
    StillBullet(200, 300);
    Frame();
    EXPECT_EQ(Game->MyShip, nullptr);
    EXPECT_EQ(Count(Game->MyShipList), 0);
    EXPECT_EQ(Count(Game->BeamList), 0);
    EXPECT_EQ(First<CMyShipCrash>(Game->EffectList), nullptr);
    Frames(100);
    EXPECT_EQ(Game->Lives, 3);  // no explosion, so no life spent and no ship
    EXPECT_EQ(Count(Game->MyShipList), 0);
  }
  {
    SCOPED_TRACE("fly-in ends with no room for the ship in play");
    ClearPlay();
    Game->MyShip = new CAppearingMyShip(200, 400.5f);
    Fill(Game->MyShipList, 0, [] { new CAppearingMyShip(0, 100000); });
    Frame();
    EXPECT_EQ(Game->MyShip, nullptr);
    EXPECT_EQ(Count(Game->MyShipList), 9);
    EXPECT_EQ(First<CNormalMyShip>(Game->MyShipList), nullptr);
  }
  {
    SCOPED_TRACE("explosion ends with no room for the revival");
    ClearPlay();
    auto* crash = new CMyShipCrash(200, 300);
    crash->Counter = 48;
    Fill(Game->MyShipList, 0, [] { new CAppearingMyShip(0, 100000); });
    Frame();
    EXPECT_EQ(Game->Lives, 2);  // spent all the same
    EXPECT_EQ(Game->MyShip, nullptr);
    EXPECT_EQ(Count(Game->EffectList), 0);
    EXPECT_EQ(First<CRevivalMyShip>(Game->MyShipList), nullptr);
  }
}

TEST_F(PlayerTest, SparkAnimatesBelowTheImpactFor64Moves) {
  auto* spark = new CShotEffect(100.7f, 50.2f);
  Game->Paused = true;
  Frame();
  const auto draws = DrawsOf(Game->ShotEffectImages[0]);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].X, 84);
  EXPECT_EQ(draws[0].Y, 58);
  EXPECT_EQ(draws[0].Cell, 0);
  for (int counter = 1; counter <= 64; counter++) {
    SCOPED_TRACE(counter);
    EXPECT_EQ(spark->Move(), counter < 64);
    EXPECT_EQ(spark->Counter, counter);
    EXPECT_EQ(spark->Cell, std::min(counter / 2, 31));
  }
}

TEST_F(PlayerTest, ShipAndWeaponsDrawCentredOnTruncatedPositions) {
  ShipAt(-0.5f, 100.9f);
  new CBeam(50.5f, 60, nullptr);
  Game->Paused = true;
  Frame();
  const auto ship = ShipDraws();
  ASSERT_EQ(ship.size(), 1u);
  EXPECT_EQ(ship[0].X, -16);  // -0.5 truncates to 0
  EXPECT_EQ(ship[0].Y, 84);
  const auto beam = DrawsOf(Game->BeamImage);
  ASSERT_EQ(beam.size(), 1u);
  EXPECT_EQ(beam[0].X, 38);
  EXPECT_EQ(beam[0].Y, 48);
}
