// Shared geometry: the hit-box test, directions in turns and single-precision
// trigonometry.
#pragma once

class CMover;

// 2π and 1/(2π) as single-precision constants: directions are in turns.
inline constexpr float TwoPi = 6.2831855f;
inline constexpr float InverseTwoPi = 0.15915494f;

// Strict overlap of two hit boxes; boxes that only touch do not overlap.
bool BoxesOverlap(const CMover& first, const CMover& second);

// Trigonometry widened to double precision and rounded back to float.
float Cos(float radians);
float Sin(float radians);
float Atan2(float y, float x);

// A velocity of `speed` along `turns`, each product in single precision.
struct SVelocity {
  float X;
  float Y;
};
SVelocity VelocityAlong(float turns, float speed);

// True when (x, y) lies strictly beyond the symmetric bounds ±limitX, ±limitY.
inline bool OutsideBounds(float x, float y, float limitX, float limitY) {
  return x < -limitX || x > limitX || y < -limitY || y > limitY;
}
