// The player's ship in its three states, its explosion, shots, beams and sparks.
#pragma once

#include <cstdint>

#include "ShtGame.h"

// The family of ship states, in MyShipList. Steers and fires; a point for collisions.
class CMyShip : public CMover {
 public:
  CMyShip(float x, float y);
  DECLARE_POOLED_FAMILY()
  bool Move() override;
  void Draw() override;

  // A three-shot volley from the ship's position.
  void FireShots();
  // One beam from the ship's position, following the ship.
  void FireBeam();
  // Deletes every beam this ship fired.
  void DeleteOwnBeams();

  std::int32_t ShotTrail = 0;  // frames of trailing volleys due after Z is let go
  std::int32_t ShotPhase = 0;  // volley clock, 0 to 3
  std::int32_t HoldCount = 0;  // frames Z has been held, stops at 15
  std::int32_t BeamPhase = 0;  // beam clock, 0 to 9
};

// The ship in play: bullets destroy it.
class CNormalMyShip : public CMyShip {
 public:
  CNormalMyShip(float x, float y);
  bool Move() override;

  float Life = 1.0f;
};

// The blinking, invulnerable ship after a loss.
class CRevivalMyShip : public CMyShip {
 public:
  CRevivalMyShip(float x, float y);
  bool Move() override;
  void Draw() override;

  std::int32_t RevivalCount = 0;
};

// The ship rising into place at the start of a game.
class CAppearingMyShip : public CMyShip {
 public:
  CAppearingMyShip(float x, float y);
  bool Move() override;
};

// The ship's explosion; when it ends it spends a life or opens the continue.
class CMyShipCrash : public CEffect {
 public:
  CMyShipCrash(float x, float y);
  bool Move() override;
  void Draw() override;

  std::int32_t Counter = 0;
  std::int32_t Cell = 0;
};

// One shot of a volley, in ShotList.
class CShot : public CMover {
 public:
  CShot(float x, float y, float vx, float vy);
  DECLARE_POOLED_FAMILY()
  bool Move() override;
  void Draw() override;

  float VX = 0;
  float VY = 0;
};

// A beam segment climbing above its ship, in BeamList.
class CBeam : public CMover {
 public:
  CBeam(float x, float y, CMyShip* owner);
  DECLARE_POOLED_FAMILY()
  bool Move() override;
  void Draw() override;

  CMyShip* Owner = nullptr;
};

// The spark a shot or beam leaves where it hits.
class CShotEffect : public CEffect {
 public:
  CShotEffect(float x, float y);
  bool Move() override;
  void Draw() override;

  std::int32_t Counter = 0;
  std::int32_t Cell = 0;
};
