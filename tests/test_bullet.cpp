// Enemy bullets: flight, bounds, the split and its fragments.
#include <functional>
#include <vector>

#include "Bullet.h"
#include "GameFixture.h"
#include "Geometry.h"

namespace {

using BulletTest = GameTest;

}  // namespace

// Expected velocities are built with the same helpers and in the same order of float operations as
// the constructors use, because EXPECT_EQ compares the floats exactly.
TEST_F(BulletTest, ConstructorsSetVelocityAndBox) {
  auto* dir = new CDirBullet(10, 20, 7, 0.3f, 3, 0.5f);
  const SVelocity v = VelocityAlong(0.3f, 3);
  const SVelocity a = VelocityAlong(0.3f, 0.5f);
  EXPECT_EQ(dir->Kind, 7);
  EXPECT_EQ(dir->VX, v.X);
  EXPECT_EQ(dir->VY, v.Y);
  EXPECT_EQ(dir->AX, a.X);
  EXPECT_EQ(dir->AY, a.Y);
  EXPECT_EQ(dir->HitLeft, -12);
  EXPECT_EQ(dir->HitTop, -12);
  EXPECT_EQ(dir->HitRight, 12);
  EXPECT_EQ(dir->HitBottom, 12);

  // Aimed from (0, 0) at (3, 4): the aim is in radians, the offset in turns.
  auto* aim = new CAimBullet(0, 0, 3, 4, 0.1f, 5, 1);
  // Atan2 takes y first: Atan2(4, 3) is about 0.927 rad, and the 0.1 turn adds about 0.628, so the
  // bullet heads along 1.556 rad, almost straight down.
  const float r = Atan2(4, 3) + 0.1f * TwoPi;
  EXPECT_EQ(aim->Kind, 0);
  EXPECT_EQ(aim->VX, Cos(r) * 5);
  EXPECT_EQ(aim->VY, Sin(r) * 5);
  EXPECT_EQ(aim->AX, Cos(r));
  EXPECT_EQ(aim->AY, Sin(r));

  // Aimed at its own position: atan2(0, 0) is 0, so only the offset turns it.
  auto* still = new CAimBullet(50, 60, 50, 60, 0.25f, 2, 0);
  // In floats the cosine of a quarter turn is a tiny non-zero number, so VX is computed here,
  // while the sine rounds to exactly 1 and lets VY be written as 2.
  EXPECT_EQ(still->VX, Cos(0.25f * TwoPi) * 2);
  EXPECT_EQ(still->VY, 2.0f);

  // Angle and Speed are kept beside VX and VY because the fragments' directions and speed are
  // derived from them when the fuse runs out.
  auto* split = new CSplitBullet(1, 2, 0.25f, 2);
  EXPECT_EQ(split->Kind, 14);
  EXPECT_EQ(split->Fuse, 100);
  EXPECT_EQ(split->Angle, 0.25f);
  EXPECT_EQ(split->Speed, 2.0f);
  EXPECT_EQ(split->VY, 2.0f);
  EXPECT_EQ(split->HitRight, 12);

  // A fragment takes its acceleration of 0.01 from its own constructor, and its half box is 5
  // where the other bullets have 12. The limits tested further down differ by the same amount.
  auto* fragment = new CSplitBulletA(0, 0, 3, 0, 1);
  EXPECT_EQ(fragment->HitLeft, -5);
  EXPECT_EQ(fragment->HitBottom, 5);
  EXPECT_EQ(fragment->AX, 0.01f);
}

TEST_F(BulletTest, PositionUsesVelocityBeforeAcceleration) {
  // Starting at rest, it holds still for one frame and then moves by the acceleration.
  auto* b = new CDirBullet(100, 100, 0, 0, 0, 0.5f);
  // Move adds the old velocity to X and only then the acceleration to VX: X stays 100 while VX
  // becomes 0.5, then X becomes 100.5. The reverse order would give 100.5 one frame early.
  Frame();
  EXPECT_EQ(b->X, 100.0f);
  EXPECT_EQ(b->VX, 0.5f);
  Frame();
  EXPECT_EQ(b->X, 100.5f);
  EXPECT_EQ(b->VX, 1.0f);
}

TEST_F(BulletTest, LeaveOnlyStrictlyPastTheirBounds) {
  struct SCase {
    const char* Name;
    // A factory rather than a pointer, so that a bullet takes up a list slot only while its own
    // case runs.
    std::function<CMover*()> Make;
    bool Alive;
  };
  // Speed and acceleration are 0 throughout, so Move leaves the position as given and its result
  // depends on the limits alone. These are 500 and 480 plus the half box: 512 and 492 for a half
  // box of 12, 505 and 485 for 5. Standing exactly on a limit still counts as inside.
  const SCase cases[] = {
      {"dir at X 512", [] { return new CDirBullet(512, 0, 0, 0, 0, 0); }, true},
      {"dir past X 512", [] { return new CDirBullet(512.01f, 0, 0, 0, 0, 0); }, false},
      {"dir past X -512", [] { return new CDirBullet(-512.01f, 0, 0, 0, 0, 0); }, false},
      {"dir at Y -492", [] { return new CDirBullet(0, -492, 0, 0, 0, 0); }, true},
      {"dir past Y 492", [] { return new CDirBullet(0, 492.01f, 0, 0, 0, 0); }, false},
      {"aim at X -512", [] { return new CAimBullet(-512, 0, -512, 0, 0, 0, 0); }, true},
      {"aim past Y -492", [] { return new CAimBullet(0, -492.5f, 0, 0, 0, 0, 0); }, false},
      {"split at Y 492", [] { return new CSplitBullet(0, 492, 0, 0); }, true},
      {"split past X 512", [] { return new CSplitBullet(513, 0, 0, 0); }, false},
      {"fragment at X 505", [] { return new CSplitBulletA(505, 0, 0, 0, 0); }, true},
      {"fragment past X 505", [] { return new CSplitBulletA(505.01f, 0, 0, 0, 0); }, false},
      {"fragment past Y -485", [] { return new CSplitBulletA(0, -485.01f, 0, 0, 0); }, false},
      {"fragment at Y 485", [] { return new CSplitBulletA(0, 485, 0, 0, 0); }, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CMover* b = c.Make();
    ASSERT_NE(b, nullptr);
    // Move is called directly instead of through Frame, so a false result does not make the list
    // delete the bullet, and the test can delete it itself.
    EXPECT_EQ(b->Move(), c.Alive);
    delete b;
  }
}

TEST_F(BulletTest, DirBulletFallsUntilItPassesTheBottomLimit) {
  new CDirBullet(200, 480, 0, 0.25f, 4, 0);
  const float xStep = Cos(0.25f * TwoPi) * 4;  // not exactly 0
  // Three steps of 4 take Y from 480 to exactly 492, which is still inside; the fourth gives 496
  // and removes the bullet.
  Frames(3);
  auto* b = First<CDirBullet>(Game->BulletList);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Y, 492.0f);
  // Added step by step, as Move does it, since 3 * xStep could round differently.
  EXPECT_EQ(b->X, 200.0f + xStep + xStep + xStep);
  Frame();
  EXPECT_EQ(Count(Game->BulletList), 0);
}

TEST_F(BulletTest, SplitBulletBurstsIntoFiveFragmentsOnItsHundredthMove) {
  auto* split = new CSplitBullet(200, 100, 0.25f, 1.5f);
  // The end point is worked out beforehand by repeated addition at constant velocity. It has to
  // happen now, because the split bullet is deleted on its hundredth move and cannot be read
  // afterwards.
  float x = 200, y = 100;
  for (int i = 0; i < 100; i++) {
    x += split->VX;
    y += split->VY;
  }
  Frames(99);
  ASSERT_EQ(Count(Game->BulletList), 1);
  EXPECT_EQ(split->Fuse, 1);
  Frame();

  auto fragments = All<CSplitBulletA>(Game->BulletList);
  ASSERT_EQ(fragments.size(), 5u);
  EXPECT_EQ(Count(Game->BulletList), 5);  // the split bullet itself is gone
  // The directions run in steps of 0.2 turn from 0.4 below the split bullet's own: -0.15, 0.05,
  // 0.25, 0.45 and 0.65. The fragments stand in the list in that order, and their speed is 1.5
  // times the split bullet's, here 2.25.
  float direction = 0.25f - 0.4f;
  for (CSplitBulletA* f : fragments) {
    SCOPED_TRACE(direction);
    const SVelocity v = VelocityAlong(direction, 1.5f * 1.5f);
    const SVelocity a = VelocityAlong(direction, 0.01f);
    // Each has taken its first step already, from where the split bullet ended.
    EXPECT_EQ(f->X, x + v.X);
    EXPECT_EQ(f->Y, y + v.Y);
    // One acceleration step is already included, because the fragments were moved in the same
    // frame in which they were made.
    EXPECT_EQ(f->VX, v.X + a.X);
    EXPECT_EQ(f->VY, v.Y + a.Y);
    EXPECT_EQ(f->Kind, 14);
    EXPECT_EQ(f->ColorIndex, 14);
    direction += 0.2f;
  }

  // All five are drawn in the split frame, with cell 14 of the fragment sheet.
  const auto draws = DrawsOf(Game->SplitBulletAImages[0]);
  EXPECT_EQ(draws.size(), 5u);
  for (const SDraw& d : draws) EXPECT_EQ(d.Cell, 14);
}

TEST_F(BulletTest, SplitWithFewFreeSlotsMakesTheFirstDirectionsOnly) {
  auto* split = new CSplitBullet(200, 100, 0, 1);
  // With the fuse at 1, the very next Move splits the bullet.
  split->Fuse = 1;
  // The split bullet's own slot comes free only after its Move: three remain for fragments.
  Fill(Game->BulletList, 3, [] { new CDirBullet(-400, -400, 0, 0, 0, 0); });
  Frame();
  auto fragments = All<CSplitBulletA>(Game->BulletList);
  ASSERT_EQ(fragments.size(), 3u);
  float direction = -0.4f;
  for (CSplitBulletA* f : fragments) {
    // Taking AX off undoes the one acceleration step already made and leaves the launch velocity.
    // Three slots give the directions -0.4, -0.2 and 0; the last two are dropped.
    EXPECT_EQ(f->VX - f->AX, VelocityAlong(direction, 1.5f).X);
    direction += 0.2f;
  }
}

TEST_F(BulletTest, SplitBulletLeavingEarlyMakesNoFragments) {
  // The first step takes Y from 490 to 494, past the limit of 492, long before the fuse runs out.
  new CSplitBullet(0, 490, 0.25f, 4);
  Frame();
  EXPECT_EQ(Count(Game->BulletList), 0);
}

TEST_F(BulletTest, FragmentColourComesFromKindWithinTheSheet) {
  const struct {
    std::int32_t Kind;
    // Kinds 0 to 19 serve as the colour directly; others fall back to 0 instead of wrapping, so 25
    // gives 0 and not 25 % 20 = 5. Kind itself keeps the value passed in.
    std::int32_t Colour;
  } cases[] = {{0, 0}, {14, 14}, {19, 19}, {20, 0}, {25, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    auto* f = new CSplitBulletA(0, 0, c.Kind, 0, 0);
    EXPECT_EQ(f->Kind, c.Kind);
    EXPECT_EQ(f->ColorIndex, c.Colour);
    delete f;
  }
}

TEST_F(BulletTest, DrawCentredOnTruncatedPositions) {
  new CDirBullet(-0.5f, 100.9f, 0, 0, 0, 0);
  new CAimBullet(50.5f, 60, 50.5f, 60, 0, 0, 0);
  new CSplitBullet(30, 40, 0, 0);
  new CSplitBulletA(-7.9f, 7.9f, 19, 0, 0);
  Game->Paused = true;  // nothing moves; only the drawing is looked at
  Frame();
  // The position is truncated before the 12 is subtracted: 7.9 becomes 7 and then -5, whereas
  // subtracting first would give -4.1 and then -4.
  const struct {
    int Image;
    int X, Y;
  } cases[] = {
      {Game->DirBulletImage, -12, 88},  // -0.5 truncates to 0, not -1
      {Game->AimBulletImage, 38, 48},
      {Game->SplitBulletImage, 18, 28},
      {Game->SplitBulletAImages[19], -19, -5},  // drawn 24×24 although its box is 10×10
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.X);
    const auto draws = DrawsOf(c.Image);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].X, c.X);
    EXPECT_EQ(draws[0].Y, c.Y);
  }
}
