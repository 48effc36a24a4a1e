/*
 * Compares movers' hit boxes, whose edges are offsets from X and Y, and turns directions into
 * velocities through Cos and Sin.
 */
#include "Geometry.h"

#include <cmath>

#include "Task.h"

bool BoxesOverlap(const CMover& first, const CMover& second) {
  return first.X + first.HitLeft < second.X + second.HitRight &&
         first.X + first.HitRight > second.X + second.HitLeft &&
         first.Y + first.HitTop < second.Y + second.HitBottom &&
         first.Y + first.HitBottom > second.Y + second.HitTop;
}

float Cos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }
float Sin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }
float Atan2(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// A quarter turn (0.25) at speed 2 gives about (0, 2); negative or whole extra turns simply wrap
// round.
SVelocity VelocityAlong(float turns, float speed) {
  const float r = turns * TwoPi;
  return {Cos(r) * speed, Sin(r) * speed};
}
