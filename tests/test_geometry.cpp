// Hit boxes, turns and the drawing anchor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Geometry.h"
#include "Task.h"

namespace {

// A mover outside any list: geometry needs only its fields.
struct SBox : CMover {
  SBox(float x, float y, float l, float t, float r, float b) : CMover(&Detached(), x, y) {
    HitLeft = l;
    HitTop = t;
    HitRight = r;
    HitBottom = b;
  }
  ~SBox() override = default;
  bool Move() override { return true; }
  void Draw() override {}
  static CTaskList& Detached() {
    static CTaskList list(sizeof(SBox), 0);
    return list;
  }
};

TEST(BoxesOverlap, StrictOnEveryEdgeAndSymmetric) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    SBox Point;
    bool Overlaps;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, true},                                        // strictly inside
      {{8, 0, 0, 0, 0, 0}, false},                                       // on the right edge
      {{7.99f, 7.99f, 0, 0, 0, 0}, true}, {{0, -8, 0, 0, 0, 0}, false},  // on the top edge
      {{-16, 0, 0, 0, 8, 0}, false},     // a box sharing only the left edge
      {{-16, 0, 0, 0, 8.01f, 0}, true},  // a little beyond it
      {{nan, 0, 0, 0, 0, 0}, false},
  };
  SBox box(0, 0, -8, -8, 8, 8);
  for (const auto& c : cases) {
    EXPECT_EQ(BoxesOverlap(c.Point, box), c.Overlaps) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(BoxesOverlap(box, c.Point), c.Overlaps) << c.Point.X << "," << c.Point.Y;
  }
}

TEST(Turns, QuarterTurnPointsDownWithATinyNegativeX) {
  const SVelocity v = VelocityAlong(0.25f, 4.0f);
  EXPECT_EQ(v.Y, 4.0f);
  EXPECT_LT(v.X, 0.0f);
  EXPECT_NEAR(v.X, -4.4e-8f * 4, 1e-8f);
  // The float product first, then cosine in double precision rounded to float.
  EXPECT_EQ(v.X, static_cast<float>(std::cos(static_cast<double>(0.25f * 6.2831855f))) * 4.0f);
}

TEST(Turns, AimingAtTheSamePointGivesZero) {
  EXPECT_EQ(Atan2(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(Atan2(1, 0) * InverseTwoPi, 0.25f);
}

TEST(OutsideBounds, LimitsAreStrict) {
  EXPECT_FALSE(OutsideBounds(505, -485, 505, 485));
  EXPECT_TRUE(OutsideBounds(505.01f, 0, 505, 485));
  EXPECT_TRUE(OutsideBounds(0, -485.01f, 505, 485));
}

}  // namespace
