// The boss: entrance, first form, the two halves of the second form, the retreat.
#include <string>
#include <vector>

#include "Bullet.h"
#include "Enemy.h"
#include "GameFixture.h"
#include "Geometry.h"
#include "Hints.h"
#include "Player.h"
#include "Scene.h"

namespace {

class BossTest : public GameTest {
 protected:
  // A first form at the end of the entrance's glide.
  static CHig1* FirstForm() { return new CHig1(250, 60); }

  // Destroys a fresh first form on its first Move; the halves then make
  // their first Move in the same frame. Score is reset for the second form.
  std::vector<CHig2*> SecondForm() {
    FirstForm()->Hp = 0;
    Frame();
    Game->Score = 0;
    return All<CHig2>(Game->EnemyList);
  }

  static void FillEnemyList(int leaveFree) {
    while (Game->EnemyList->NumFreeTask > leaveFree) new CSmallEnemy(-100, -100);
  }

  // Explosions made this frame (not yet moved).
  static std::vector<CEnemyCrash*> NewCrashes() {
    std::vector<CEnemyCrash*> found;
    for (auto* c : All<CEnemyCrash>(Game->EffectList)) {
      if (c->Counter == 0) found.push_back(c);
    }
    return found;
  }
  static int Crashes() { return static_cast<int>(NewCrashes().size()); }
  static int StageClears() { return static_cast<int>(All<CStageClear>(Game->SceneList).size()); }
};

// The bars beside the boss's numbers: its strength against the form's full
// strength, its clock against the full clock and in seconds of play left.
TEST_F(BossTest, BarsShowStrengthAndClockOfEachForm) {
  CBossBars bars;
  const auto drawn = [&] {
    Platform.ClearEvents();
    bars.AfterMove();
    bars.AfterDraw();
    return Texts();
  };
  EXPECT_TRUE(drawn().empty()) << "no boss, no bars";
  CHig1* first = FirstForm();
  EXPECT_EQ(drawn(), (std::vector<std::string>{"BOSS ■■■■■■■■", "TIME ■■■■■■■■ 87s"}));
  first->Hp = 100;
  Game->BossTime = 2700;
  EXPECT_EQ(drawn(), (std::vector<std::string>{"BOSS ■■□□□□□□", "TIME ■■■■□□□□ 44s"}));
  // The halves pool their strength, and each takes a frame off the clock.
  first->Hp = 0;
  Frame();
  const std::vector<CHig2*> halves = All<CHig2>(Game->EnemyList);
  ASSERT_EQ(halves.size(), 2u);
  Game->BossTime = 5400;
  EXPECT_EQ(drawn(), (std::vector<std::string>{"BOSS ■■■■■■■■", "TIME ■■■■■■■■ 44s"}));
  halves[0]->Hp = 0;
  halves[1]->Hp = 150;
  EXPECT_EQ(drawn(), (std::vector<std::string>{"BOSS ■■□□□□□□", "TIME ■■■■■■■■ 44s"}));
  // The fight over: the clock is 0 and the form gone.
  for (CHig2* half : halves) half->Hp = 0;
  Frame();
  Game->BossTime = 0;
  EXPECT_TRUE(drawn().empty());
}

}  // namespace

TEST_F(BossTest, EntranceWarnsGlidesDownAndHandsOverWithinOneFrame) {
  auto* hig = new CHig(250, 0);
  EXPECT_EQ(Music(), (std::vector<std::string>{"stop", "data/sound/entenka.mid"}));
  Frame();
  EXPECT_EQ(All<CWaning>(Game->SceneList).size(), 1u);
  for (int move = 2; move <= 150; move++) {
    Frame();
    const float y = move <= 60 ? 0.0f : move <= 120 ? static_cast<float>(move - 60) : 60.0f;
    ASSERT_EQ(hig->Y, y) << "Move " << move;
  }
  // Hit points 0, never tested: still here.
  EXPECT_EQ(hig->Hp, 0.0f);
  EXPECT_EQ(Tasks(Game->EnemyList), std::vector<CTask*>{hig});

  Frame();  // the 151st Move
  auto* first = First<CHig1>(Game->EnemyList);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Count(Game->EnemyList), 1);
  EXPECT_EQ(first->X, 250.0f);
  EXPECT_EQ(first->Y, 60.0f);
  EXPECT_EQ(first->Counter, 1);  // moved in the frame it was made
  EXPECT_EQ(Game->BossTime, 5399);
  EXPECT_EQ(All<CDirBullet>(Game->BulletList).size(), 4u);  // its first ring
  bool hpShown = false;
  for (const auto& e : Platform.Events()) {
    hpShown |=
        e.Op == SPlatformEvent::Text && e.X == 100 && e.Y == 0 && std::string(e.String) == "400";
  }
  EXPECT_TRUE(hpShown);
}

TEST_F(BossTest, FirstFormFiresCounterTurningRings) {
  auto* first = FirstForm();
  for (int move = 1; move <= 26; move++) {
    Frame();
    std::vector<CDirBullet*> fresh;
    for (auto* b : All<CDirBullet>(Game->BulletList)) {
      if (b->X == first->X && b->Y == first->Y) fresh.push_back(b);
    }
    const int c = move - 1;
    const bool ring = c % 20 == 0, counter = c % 20 == 5;
    ASSERT_EQ(fresh.size(), ring || counter ? 4u : 0u) << "Move " << move;
    float a = 0;  // the ring's turn before this Move
    for (int i = 0; i < c; i++) a += 0.001f;
    for (int i = 0; i < static_cast<int>(fresh.size()); i++) {
      const float turns =
          ring ? static_cast<float>(i) * 0.25f + a : (static_cast<float>(i) + 0.5f) * 0.25f - a;
      const SVelocity v = VelocityAlong(turns, 0.3f);
      EXPECT_EQ(fresh[i]->VX, v.X) << "Move " << move;
      EXPECT_EQ(fresh[i]->VY, v.Y) << "Move " << move;
    }
  }
}

TEST_F(BossTest, FirstFormScoresTheFramesLeftAndAlwaysSplits) {
  struct {
    int KillMove;  // 0: never destroyed
    int Score;
    int Crashes;
    int SplitMove;
  } cases[] = {
      {1, 59000, 1, 1},      {2, 58990, 1, 2},   {100, 58010, 1, 100},
      {5401, 5000, 1, 5401}, {5402, 0, 0, 5402}, {0, 0, 0, 5402},
  };
  for (const auto& c : cases) {
    Restart();
    auto* first = FirstForm();
    EXPECT_EQ(Game->BossTime, 5400);
    for (int move = 1; move <= c.SplitMove; move++) {
      if (move == c.KillMove) first->Hp = 0;
      Frame();
      if (move < c.SplitMove) {
        ASSERT_EQ(Count(Game->EnemyList), 1) << "Move " << move;
      }
    }
    EXPECT_EQ(Game->Score, c.Score) << "kill on Move " << c.KillMove;
    EXPECT_EQ(Crashes(), c.Crashes) << "kill on Move " << c.KillMove;
    EXPECT_EQ(All<CHig2>(Game->EnemyList).size(), 2u) << "kill on Move " << c.KillMove;
    EXPECT_EQ(All<CHig1>(Game->EnemyList).size(), 0u) << "kill on Move " << c.KillMove;
  }
}

TEST_F(BossTest, HalvesMoveInTheFrameTheyAreMadeAndSlideApart) {
  auto halves = SecondForm();
  ASSERT_EQ(halves.size(), 2u);
  CHig2* left = halves[0];
  CHig2* right = halves[1];
  EXPECT_EQ(left->VX, -1.0f);  // the first made comes first in the list
  EXPECT_EQ(left->Partner, right);
  EXPECT_EQ(right->Partner, left);
  EXPECT_EQ(left->X, 249.0f);
  EXPECT_EQ(right->X, 251.0f);
  EXPECT_EQ(left->Hp + right->Hp, 600.0f);
  EXPECT_EQ(Game->BossTime, 5398);  // set to 5400 by each, then one off per half
  Frames(29);
  EXPECT_EQ(left->X, 220.0f);
  EXPECT_EQ(right->X, 280.0f);
  EXPECT_EQ(All<CDirBullet>(Game->BulletList).size(), 4u);  // the first form's last ring only
  Frame();                                                  // the 31st Move: no more sliding
  EXPECT_EQ(left->X, 220.0f);
  EXPECT_EQ(Game->BossTime, 5400 - 2 * 31);
  Frames(2);  // the 33rd: a ring from each half
  EXPECT_EQ(All<CDirBullet>(Game->BulletList).size(), 4u + 8u);
}

TEST_F(BossTest, HalvesAimOnlyAtAShip) {
  for (bool ship : {false, true}) {
    Restart();
    auto halves = SecondForm();
    if (ship) Game->MyShip = new CMyShip(250, 400);
    Frames(92);  // the 93rd Move has counter 92: an aimed bullet from each half
    EXPECT_EQ(All<CAimBullet>(Game->BulletList).size(), ship ? 2u : 0u);
    if (ship) {
      EXPECT_EQ(All<CAimBullet>(Game->BulletList)[0]->X, halves[0]->X);
    }
  }
}

TEST_F(BossTest, HalvesPoolTheirHitPoints) {
  struct {
    float LeftDamage, RightDamage;
    bool Won;
  } cases[] = {
      {600, 0, true}, {0, 600, true}, {300, 300, true}, {599, 0, false}, {1000, -400, true},
  };
  for (const auto& c : cases) {
    Restart();
    auto halves = SecondForm();
    CHig2* left = halves[0];
    CHig2* right = halves[1];
    left->Hp -= c.LeftDamage;
    right->Hp -= c.RightDamage;
    Frame();
    const std::string name = std::to_string(c.LeftDamage) + "/" + std::to_string(c.RightDamage);
    if (!c.Won) {
      EXPECT_EQ(Count(Game->EnemyList), 2) << name;
      EXPECT_EQ(Game->Score, 0) << name;
      EXPECT_EQ(StageClears(), 0) << name;
      continue;
    }
    // The first half ends it with the time it read; the second leaves in the same pass.
    EXPECT_EQ(Count(Game->EnemyList), 0) << name;
    EXPECT_EQ(Game->Score, 5000 + 10 * 5398) << name;
    EXPECT_EQ(StageClears(), 1) << name;
    EXPECT_EQ(Music(), std::vector<std::string>{"stop"}) << name;
    EXPECT_EQ(Game->BossTime, 0) << name;
    auto crashes = NewCrashes();
    ASSERT_EQ(crashes.size(), 2u) << name;
    EXPECT_EQ(crashes[0]->X, 248.0f) << name;  // the first half had moved
    EXPECT_EQ(crashes[1]->X, 251.0f) << name;  // the second had not yet
  }
}

TEST_F(BossTest, SecondFormTimesOutInIts2701stFrame) {
  auto halves = SecondForm();  // its first frame
  CHig2* left = halves[0];
  for (int frame = 2; frame <= 2700; frame++) {
    Frame();
    ASSERT_EQ(All<CHig2>(Game->EnemyList).size(), 2u) << "frame " << frame;
  }
  EXPECT_EQ(Game->BossTime, 0);
  Frame();  // 2701: the first half takes the clock to -1, the second sees it
  EXPECT_EQ(StageClears(), 1);
  EXPECT_EQ(Music(), std::vector<std::string>{"stop"});
  EXPECT_EQ(Game->BossTime, 0);
  EXPECT_EQ(Game->Score, 0);
  EXPECT_EQ(Crashes(), 0);
  EXPECT_EQ(All<CHig2>(Game->EnemyList), std::vector<CHig2*>{left});
  EXPECT_EQ(left->Partner, nullptr);
  auto retreat = All<CHig3>(Game->EnemyList);
  ASSERT_EQ(retreat.size(), 2u);
  EXPECT_EQ(retreat[0]->X, 280.0f);  // the second half's place first
  EXPECT_EQ(retreat[1]->X, 220.0f);
  EXPECT_EQ(retreat[0]->Y, 59.0f);  // moved in the frame it was made
  EXPECT_EQ(retreat[0]->Hp, 0.0f);

  Frame();  // the first half leaves without touching the clock
  EXPECT_TRUE(All<CHig2>(Game->EnemyList).empty());
  EXPECT_EQ(Game->BossTime, 0);
  Frames(57);  // 59 Moves
  EXPECT_EQ(All<CHig3>(Game->EnemyList).size(), 2u);
  Frame();  // the 60th
  EXPECT_EQ(Count(Game->EnemyList), 0);
  EXPECT_EQ(StageClears(), 1);
}

// With room for only one half, that half fights alone: it is its own partner,
// its hit points are the pool, and it ends the fight itself.
TEST_F(BossTest, LoneHalfStillEndsTheFight) {
  struct {
    const char* Name;
    float Damage;
    int EndMove;
    int Score;
  } cases[] = {
      {"shot down", 300, 2, 5000 + 10 * 5399},
      {"out of time", 0, 5402, 0},
  };
  for (const auto& c : cases) {
    Restart();
    FillEnemyList(2);  // the first form, then room for one half
    auto* first = new CHig1(250, 60);
    ASSERT_NE(first, nullptr);
    first->Hp = 0;
    Frame();
    Game->Score = 0;
    auto halves = All<CHig2>(Game->EnemyList);
    ASSERT_EQ(halves.size(), 1u) << c.Name;
    CHig2* half = halves[0];
    EXPECT_EQ(half->Partner, half) << c.Name;
    half->Hp -= c.Damage;
    for (int move = 2; move < c.EndMove; move++) {
      Frame();
      ASSERT_EQ(StageClears(), 0) << c.Name << " Move " << move;
    }
    Frame();
    EXPECT_EQ(StageClears(), 1) << c.Name;
    EXPECT_EQ(Music(), std::vector<std::string>{"stop"}) << c.Name;
    EXPECT_EQ(Game->BossTime, 0) << c.Name;
    EXPECT_EQ(Game->Score, c.Score) << c.Name;
    EXPECT_TRUE(All<CHig2>(Game->EnemyList).empty()) << c.Name;
    EXPECT_EQ(Crashes(), c.Damage > 0 ? 1 : 0) << c.Name;
    EXPECT_EQ(All<CHig3>(Game->EnemyList).size(), c.Damage > 0 ? 0u : 1u) << c.Name;
  }
}
