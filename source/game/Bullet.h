// Enemy bullets, in BulletList: directed, aimed, splitting, and the fragments of a split.
#pragma once

#include <cstdint>

#include "ShtGame.h"

// The family of whole bullets.
class CBullet : public CMover {
 public:
  CBullet(float x, float y);
  DECLARE_POOLED_FAMILY()

  std::int32_t Kind = 0;  // the colour a split hands to its fragments
  float VX = 0;
  float VY = 0;
};

// The family of split fragments.
class CBullet2 : public CMover {
 public:
  CBullet2(float x, float y);
  DECLARE_POOLED_FAMILY()

  std::int32_t Kind = 0;
  float VX = 0;
  float VY = 0;
};

// Flies along a direction given in turns.
class CDirBullet : public CBullet {
 public:
  CDirBullet(float x, float y, std::int32_t kind, float direction, float speed, float acceleration);
  bool Move() override;
  void Draw() override;

  float AX = 0;
  float AY = 0;
};

// Flies toward a target point, turned by an offset in turns.
class CAimBullet : public CBullet {
 public:
  CAimBullet(float x, float y, float targetX, float targetY, float offset, float speed,
             float acceleration);
  bool Move() override;
  void Draw() override;

  float AX = 0;
  float AY = 0;
};

// Flies straight for 100 frames, then bursts into five fragments.
class CSplitBullet : public CBullet {
 public:
  CSplitBullet(float x, float y, float direction, float speed);
  bool Move() override;
  void Draw() override;

  float Angle = 0;  // turns
  float Speed = 0;
  std::int32_t Fuse = 100;
};

// One fragment of a split.
class CSplitBulletA : public CBullet2 {
 public:
  CSplitBulletA(float x, float y, std::int32_t kind, float direction, float speed);
  bool Move() override;
  void Draw() override;

  float AX = 0;
  float AY = 0;
  std::int32_t ColorIndex = 0;  // cell of the fragment sheet, 0 to 19
};
