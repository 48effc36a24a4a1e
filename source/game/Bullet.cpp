#include "Bullet.h"

#include "Geometry.h"
#include "Platform.h"
#include "Sprite.h"

namespace {

constexpr float BulletHalfBox = 12;   // pixels: a whole bullet's box is 24×24
constexpr float FragmentHalfBox = 5;  // pixels: a fragment's box is only 10×10
constexpr int SpriteOffset = 12;      // pixels: every bullet sprite is 24×24, centred

// Bullets fly on unseen past the field until they pass these (pixels).
constexpr float BulletLimitX = 512;
constexpr float BulletLimitY = 492;
constexpr float FragmentLimitX = 505;
constexpr float FragmentLimitY = 485;

constexpr std::int32_t SplitKind = 14;   // the fragment colour every split bullet hands on
constexpr std::int32_t SplitFuse = 100;  // frames of straight flight before the burst
constexpr int Fragments = 5;
constexpr float FragmentFirstTurn = 0.4f;      // turns left of the flight direction
constexpr float FragmentSpread = 0.2f;         // turns between neighbouring fragments
constexpr float FragmentSpeedFactor = 1.5f;    // fragments outrun their bullet
constexpr float FragmentAcceleration = 0.01f;  // pixels per frame per frame
constexpr std::int32_t FragmentColours = 20;   // cells of the fragment sheet

// One step of constant acceleration: the position uses the velocity from
// before this frame's acceleration.
template <class B>
bool BallisticStep(B& b, float limitX, float limitY) {
  b.X += b.VX;
  b.Y += b.VY;
  b.VX += b.AX;
  b.VY += b.AY;
  return !OutsideBounds(b.X, b.Y, limitX, limitY);
}

template <class B>
void SetBox(B& b, float half) {
  b.HitLeft = -half;
  b.HitTop = -half;
  b.HitRight = half;
  b.HitBottom = half;
}

}  // namespace

CBullet::CBullet(float x, float y) : CMover(Game->BulletList, x, y) {}

CBullet2::CBullet2(float x, float y) : CMover(Game->BulletList, x, y) {}

CDirBullet::CDirBullet(float x, float y, std::int32_t kind, float direction, float speed,
                       float acceleration)
    : CBullet(x, y) {
  SetBox(*this, BulletHalfBox);
  Kind = kind;
  const SVelocity v = VelocityAlong(direction, speed);
  const SVelocity a = VelocityAlong(direction, acceleration);
  VX = v.X;
  VY = v.Y;
  AX = a.X;
  AY = a.Y;
}

bool CDirBullet::Move() { return BallisticStep(*this, BulletLimitX, BulletLimitY); }

void CDirBullet::Draw() { DrawAt(*this, SpriteOffset, SpriteOffset, Game->DirBulletImage); }

CAimBullet::CAimBullet(float x, float y, float targetX, float targetY, float offset, float speed,
                       float acceleration)
    : CBullet(x, y) {
  SetBox(*this, BulletHalfBox);
  // The aim comes out in radians; the offset is turned into radians to join it.
  const float radians = Atan2(targetY - y, targetX - x) + offset * TwoPi;
  const float cosine = Cos(radians);
  const float sine = Sin(radians);
  VX = cosine * speed;
  VY = sine * speed;
  AX = cosine * acceleration;
  AY = sine * acceleration;
}

bool CAimBullet::Move() { return BallisticStep(*this, BulletLimitX, BulletLimitY); }

void CAimBullet::Draw() { DrawAt(*this, SpriteOffset, SpriteOffset, Game->AimBulletImage); }

CSplitBullet::CSplitBullet(float x, float y, float direction, float speed) : CBullet(x, y) {
  SetBox(*this, BulletHalfBox);
  Kind = SplitKind;
  Angle = direction;
  Speed = speed;
  Fuse = SplitFuse;
  const SVelocity v = VelocityAlong(direction, speed);
  VX = v.X;
  VY = v.Y;
}

bool CSplitBullet::Move() {
  Fuse -= 1;
  X += VX;
  Y += VY;
  if (Fuse != 0) return !OutsideBounds(X, Y, BulletLimitX, BulletLimitY);
  // The burst: a fan centred on the flight direction, from where the bullet now is.
  float direction = Angle - FragmentFirstTurn;
  const float speed = Speed * FragmentSpeedFactor;
  for (int i = 0; i < Fragments; i++) {
    new CSplitBulletA(X, Y, Kind, direction, speed);
    direction += FragmentSpread;
  }
  return false;
}

void CSplitBullet::Draw() { DrawAt(*this, SpriteOffset, SpriteOffset, Game->SplitBulletImage); }

CSplitBulletA::CSplitBulletA(float x, float y, std::int32_t kind, float direction, float speed)
    : CBullet2(x, y) {
  SetBox(*this, FragmentHalfBox);
  Kind = kind;
  ColorIndex = kind >= 0 && kind < FragmentColours ? kind : 0;
  const SVelocity v = VelocityAlong(direction, speed);
  const SVelocity a = VelocityAlong(direction, FragmentAcceleration);
  VX = v.X;
  VY = v.Y;
  AX = a.X;
  AY = a.Y;
}

bool CSplitBulletA::Move() { return BallisticStep(*this, FragmentLimitX, FragmentLimitY); }

void CSplitBulletA::Draw() {
  DrawAt(*this, SpriteOffset, SpriteOffset, Game->SplitBulletAImages[ColorIndex]);
}
