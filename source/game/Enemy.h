// Enemies, in EnemyList: small and big enemies, satellites, the boss, and the
// explosion every destroyed enemy leaves.
#pragma once

#include <cstdint>

#include "ShtGame.h"

// The family of enemies. Shots and beams lower Hp; each enemy checks it in its own Move.
class CEnemy : public CMover {
 public:
  CEnemy(float x, float y);
  DECLARE_POOLED_FAMILY()

  // Animates, destroys at Hp ≤ 0 with points and an explosion, drops at the
  // bottom and right edges. Callers advance Counter first.
  bool CommonStep();

  float Angle = 0;  // turns, for the classes that use it
  std::int32_t Counter = 0;
  float Hp = 0;
  std::int32_t ScoreValue = 0;
  std::int32_t AnimCell = 0;    // 0 to 2
  std::int32_t BulletKind = 0;  // kind handed to directed bullets
};

// 1 hit point, 100 points, a 16×16 box.
class CSmallEnemy : public CEnemy {
 public:
  CSmallEnemy(float x, float y);
  bool Move() override;
  void Draw() override;
};

// Falls and fires three-way fans downwards.
class CEnemyA1 : public CSmallEnemy {
 public:
  CEnemyA1(float x, float y);
  bool Move() override;
  void Draw() override;
};

// Drifts along a random heading, dropping splitting bullets.
class CEnemyA2 : public CSmallEnemy {
 public:
  CEnemyA2(float x, float y);
  bool Move() override;
  void Draw() override;

  float VX = 0;
  float VY = 0;
};

// Sways while falling and fires at the ship.
class CEnemyA3 : public CSmallEnemy {
 public:
  CEnemyA3(float x, float y);
  bool Move() override;
  void Draw() override;
};

class CBigEnemyB1;

// A satellite circling a CBigEnemyB1; lives and dies with it.
class CEnemyB1 : public CSmallEnemy {
 public:
  CEnemyB1(CBigEnemyB1* parent, float orbitAngle, float orbitRadius);
  bool Move() override;
  void Draw() override;

  CBigEnemyB1* Parent = nullptr;  // not owned; valid while the satellite lives
  float OrbitAngle = 0;           // radians
  float OrbitRadius = 0;          // pixels
  std::int32_t OrbitCounter = 0;
};

// 10 hit points, 400 points.
class CBigEnemy : public CEnemy {
 public:
  CBigEnemy(float x, float y);
  bool Move() override;
  void Draw() override;
};

// Falls and sprays fans of 17 and 16 bullets.
class CBigEnemyA1 : public CBigEnemy {
 public:
  CBigEnemyA1(float x, float y);
  bool Move() override;
  void Draw() override;
};

// Brings twelve satellites on three spokes.
class CBigEnemyB1 : public CBigEnemy {
 public:
  CBigEnemyB1(float x, float y);
  bool Move() override;
  void Draw() override;

  std::int32_t State = 0;  // 0 flying, 1 destroyed this frame, 2 gone below the field
};

// The boss's entrance under the warning.
class CHig : public CEnemy {
 public:
  CHig(float x, float y);
  bool Move() override;
  void Draw() override;
};

// The boss's first form.
class CHig1 : public CEnemy {
 public:
  CHig1(float x, float y);
  bool Move() override;
  void Draw() override;
};

// One half of the boss's second form.
class CHig2 : public CEnemy {
 public:
  CHig2(float x, float y, float vx);
  bool Move() override;
  void Draw() override;

  float VX = 0;
  CHig2* Partner = nullptr;  // the other half, not owned
};

// A half retreating after the clock ran out.
class CHig3 : public CEnemy {
 public:
  CHig3(float x, float y);
  bool Move() override;
  void Draw() override;
};

// The explosion of an enemy.
class CEnemyCrash : public CEffect {
 public:
  CEnemyCrash(float x, float y);
  bool Move() override;
  void Draw() override;

  std::int32_t Counter = 0;
  std::int32_t Cell = 0;  // 0 to 9
};

// The game's random numbers: the same sequence on every machine and every run.
int GameRand();
// Restarts the sequence as at program start; the game itself never reseeds.
void ResetGameRand();
