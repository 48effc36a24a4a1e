#include "Enemy.h"

#include <cstdint>

#include "Bullet.h"
#include "Geometry.h"
#include "Main.h"
#include "Platform.h"
#include "Player.h"
#include "Scene.h"
#include "Sprite.h"

namespace {

// --- every enemy ---
constexpr float FieldRight = 500;     // px: an enemy at or past it is dropped
constexpr float FieldBottom = 480;    // px: likewise; there is no left or top edge
constexpr int AnimPeriod = 20;        // frames per animation step...
constexpr int AnimStepAt = 16;        // ...taken when Counter % AnimPeriod reaches this
constexpr int LastAnimCell = 2;       // cells 0..2
constexpr int EnemyHalf = 16;         // px: half a 32×32 enemy cell
constexpr float Down = 0.25f;         // turns: straight down the screen
constexpr float QuarterTurn = 0.25f;  // turns
constexpr float Back = 0.5f;          // turns: back along the track

// --- small enemies ---
constexpr float SmallHalfBox = 8;  // px: a 16×16 hit box
constexpr float SmallHp = 1;       // one shot
constexpr int SmallScore = 100;    // points

constexpr float A1Fall = 0.4f;    // px/frame
constexpr int A1FirePeriod = 10;  // frames between fans...
constexpr int A1FireWave = 100;   // ...in the first A1FireWindow frames of every wave
constexpr int A1FireWindow = 20;
constexpr float A1FanStep = 0.04f;  // turns between the three bullets
constexpr float A1BulletSpeed = 4;  // px/frame

constexpr int A2Headings = 51;          // headings 0.25, 0.27, … 1.25 turns
constexpr float A2HeadingStep = 0.02f;  // turns
constexpr float A2Speed = 0.5f;         // px/frame
constexpr int A2DropOdds = 101;         // a split bullet when GameRand() % 101 ≤ 4
constexpr int A2DropBelow = 4;
constexpr float A2SplitSpeed = 0.4f;  // px/frame

constexpr float A3SwayWidth = 0.8f;  // px/frame at the top of the sway
constexpr float A3SwayRate = 0.05f;  // radians per frame
constexpr float A3Fall = 0.3f;       // px/frame
constexpr int A3FirePeriod = 6;      // frames between aimed bullets...
constexpr int A3FireWave = 100;      // ...while Counter % A3FireWave ≤ A3FireWindow
constexpr int A3FireWindow = 20;
constexpr float A3BulletSpeed = 1;  // px/frame

// --- big enemies and satellites ---
constexpr float BigHp = 10;    // ten shots, three beams
constexpr int BigScore = 400;  // points

constexpr float BigA1Fall = 0.4f;    // px/frame
constexpr int BigA1FirePeriod = 10;  // frames between fans...
constexpr int BigA1FireWave = 100;   // ...in the first BigA1FireWindow frames of a wave
constexpr int BigA1FireWindow = 20;
constexpr int BigA1WideWaves = 200;         // wide fans in the first half of every 200 frames
constexpr float BigA1FanStep = 0.03f;       // turns between bullets
constexpr float BigA1NarrowCentre = 0.23f;  // turns: the 16-bullet fan's i = 0
constexpr float BigA1BulletSpeed = 1;       // px/frame

constexpr float BigB1Fall = 0.2f;                 // px/frame
constexpr int Spokes = 3;                         // satellites sit on three spokes...
constexpr float SpokeRadii[] = {14, 30, 46, 62};  // ...four on each, px from the centre

constexpr double OrbitStep = 0.04;         // radians per frame, summed in double
constexpr int SatelliteFirePeriod = 30;    // frames
constexpr float SatelliteBulletSpeed = 3;  // px/frame

// CBigEnemyB1::State
constexpr std::int32_t Flying = 0;
constexpr std::int32_t Destroyed = 1;  // satellites explode and score
constexpr std::int32_t GoneBelow = 2;  // satellites vanish

// --- boss ---
constexpr float BossHalfBox = 16;         // px: a 32×32 hit box
constexpr int BossHalf = 32;              // px: half the 64×64 boss image
constexpr std::int32_t BossClock = 5400;  // frames for the whole fight
constexpr int BossBonusPerFrame = 10;     // points for every frame left
constexpr int BossFormScore = 5000;       // points per form

constexpr int EntranceDescentFrom = 60;  // Moves: the entrance glides down...
constexpr int EntranceDescentTo = 120;   // ...one pixel per Move in between
constexpr float EntranceDescent = 1;     // px/frame
constexpr int EntranceLastMove = 150;    // Counter at the Move that brings the first form

constexpr float FirstFormHp = 400;
constexpr int FirstRingPeriod = 20;             // frames between rings...
constexpr int FirstCounterRingAt = 5;           // ...and the counter-turning ring 5 frames later
constexpr float FirstRingSpeed = 0.3f;          // px/frame
constexpr float FirstRingAcceleration = 0.01f;  // px/frame²
constexpr int FirstFormTextX = 100;             // px: where the first form's hit points show

constexpr float RingSpin = 0.001f;  // turns per frame
constexpr float HalfStep = 0.5f;    // quarter-turns: a counter ring sits half-way

constexpr float HalfHp = 300;                         // each half; the halves pool their hit points
constexpr float HalfSlide = 1;                        // px/frame apart...
constexpr int HalfSlideMoves = 30;                    // ...for the first 30 Moves, not firing
constexpr int HalfRingPeriod = 32;                    // frames between rings...
constexpr int HalfCounterRingAt = 8;                  // ...and the counter ring 8 frames later
constexpr float HalfRingSpeed = 0.2f;                 // px/frame
constexpr float HalfRingAcceleration = 0.005f;        // px/frame²
constexpr float HalfCounterRingAcceleration = 0.01f;  // px/frame²
constexpr int HalfAimWave = 90;  // aimed bullets in the first 30 frames of every 90...
constexpr int HalfAimWindow = 30;
constexpr int HalfAimPeriod = 4;        // ...one every 4 frames
constexpr float HalfAimOffset = 0.01f;  // turns off the ship
constexpr float HalfAimSpeed = 1;       // px/frame

constexpr float RetreatRise = 1;  // px/frame
constexpr int RetreatMoves = 60;

// --- explosion ---
constexpr int CrashFramesPerCell = 5;
constexpr int CrashMoves = 48;  // deleted on the Move after this many
constexpr int CrashHalf = 60;   // px: half a 120×120 cell

// The explosion belongs to EffectList's pool; without a free slot there is none.
void Explode(float x, float y) { new CEnemyCrash(x, y); }

void SetBox(CMover& mover, float half) {
  mover.HitLeft = -half;
  mover.HitTop = -half;
  mover.HitRight = half;
  mover.HitBottom = half;
}

// A ring of four directed bullets from the enemy, turned by `angle`; a counter
// ring sits half-way between the bullets of the plain one and turns the other way.
void FireRing(const CEnemy& from, float angle, bool counter, float speed, float acceleration) {
  for (int i = 0; i < 4; i++) {
    const float direction = counter ? (static_cast<float>(i) + HalfStep) * QuarterTurn - angle
                                    : static_cast<float>(i) * QuarterTurn + angle;
    new CDirBullet(from.X, from.Y, from.BulletKind, direction, speed, acceleration);
  }
}

}  // namespace

// The C library's classic generator, so every run draws the same numbers
// whatever library the game is built with.
int GameRand() {
  GameRandState = GameRandState * 214013u + 2531011u;
  return static_cast<int>((GameRandState >> 16) & 0x7fff);
}

void ResetGameRand() { GameRandState = 1; }

// ---------------------------------------------------------------- CEnemy

CEnemy::CEnemy(float x, float y) : CMover(Game->EnemyList, x, y) {}

bool CEnemy::CommonStep() {
  if (Counter % AnimPeriod == AnimStepAt && ++AnimCell > LastAnimCell) AnimCell = 0;
  if (Hp <= 0) {
    Game->Score += ScoreValue;
    Explode(X, Y);
    return false;
  }
  return Y < FieldBottom && X < FieldRight;
}

// ---------------------------------------------------------------- small enemies

CSmallEnemy::CSmallEnemy(float x, float y) : CEnemy(x, y) {
  SetBox(*this, SmallHalfBox);
  Hp = SmallHp;
  ScoreValue = SmallScore;
}

bool CSmallEnemy::Move() { return CommonStep(); }
void CSmallEnemy::Draw() {}

CEnemyA1::CEnemyA1(float x, float y) : CSmallEnemy(x, y) {}

bool CEnemyA1::Move() {
  Y += A1Fall;
  if (Game->MyShip && Counter % A1FirePeriod == 0 && Counter % A1FireWave < A1FireWindow) {
    for (int i = -1; i <= 1; i++) {
      new CDirBullet(X, Y, 0, Down + A1FanStep * static_cast<float>(i), A1BulletSpeed, 0);
    }
  }
  Counter++;
  return CommonStep();
}

void CEnemyA1::Draw() { DrawAt(*this, EnemyHalf, EnemyHalf, Game->SmallEnemyImages[AnimCell]); }

// Headings and speeds are single precision like every angle of the game:
// Angle × π × 2 in floats is exactly Angle × 2π, the usual turn conversion.
CEnemyA2::CEnemyA2(float x, float y) : CSmallEnemy(x, y) {
  const int r = GameRand() % A2Headings;
  Angle = static_cast<float>(r) * A2HeadingStep + Down;
  const SVelocity v = VelocityAlong(Angle, A2Speed);
  VX = v.X;
  VY = v.Y;
}

bool CEnemyA2::Move() {
  X += VX;
  Y += VY;
  if (GameRand() % A2DropOdds <= A2DropBelow) new CSplitBullet(X, Y, Angle + Back, A2SplitSpeed);
  Counter++;
  return CommonStep();
}

void CEnemyA2::Draw() { DrawAt(*this, EnemyHalf, EnemyHalf, Game->SmallEnemyImages[AnimCell]); }

CEnemyA3::CEnemyA3(float x, float y) : CSmallEnemy(x, y) {}

// The sway's angle is a float radian like every angle here; Sin widens it.
bool CEnemyA3::Move() {
  const int c = Counter;
  X += A3SwayWidth * Sin(A3SwayRate * static_cast<float>(c));
  Y += A3Fall;
  if (const CMyShip* ship = Game->MyShip;
      ship && c % A3FirePeriod == 0 && c % A3FireWave <= A3FireWindow) {
    new CAimBullet(X, Y, ship->X, ship->Y, 0, A3BulletSpeed, 0);
  }
  Counter++;
  return CommonStep();
}

void CEnemyA3::Draw() { DrawAt(*this, EnemyHalf, EnemyHalf, Game->SmallEnemyImages[AnimCell]); }

// ---------------------------------------------------------------- big enemies

CBigEnemy::CBigEnemy(float x, float y) : CEnemy(x, y) {
  SetBox(*this, SmallHalfBox);
  Hp = BigHp;
  ScoreValue = BigScore;
}

bool CBigEnemy::Move() { return CommonStep(); }
void CBigEnemy::Draw() {}

CBigEnemyA1::CBigEnemyA1(float x, float y) : CBigEnemy(x, y) {}

bool CBigEnemyA1::Move() {
  Y += BigA1Fall;
  const int c = ++Counter;
  if (Game->MyShip && c % BigA1FirePeriod == 0 && c % BigA1FireWave < BigA1FireWindow) {
    const bool wide = c % BigA1WideWaves < BigA1FireWave;
    const float centre = wide ? Down : BigA1NarrowCentre;
    for (int i = wide ? -8 : -7; i <= 8; i++) {
      new CDirBullet(X, Y, BulletKind, centre + BigA1FanStep * static_cast<float>(i),
                     BigA1BulletSpeed, 0);
    }
  }
  return CommonStep();
}

void CBigEnemyA1::Draw() { DrawAt(*this, EnemyHalf, EnemyHalf, Game->BigEnemyA1Images[AnimCell]); }

// The satellites join the list after their big enemy, so each frame they read
// the State it has just set and leave with it, before it is deleted.
CBigEnemyB1::CBigEnemyB1(float x, float y) : CBigEnemy(x, y) {
  for (int i = 0; i < Spokes; i++) {
    for (float radius : SpokeRadii) {
      new CEnemyB1(this, static_cast<float>(i) * TwoPi / Spokes, radius);
    }
  }
}

bool CBigEnemyB1::Move() {
  if (State != Flying) return false;
  Y += BigB1Fall;
  if (Hp <= 0) {
    Game->Score += ScoreValue;
    Explode(X, Y);
    State = Destroyed;
  }
  if (Y >= FieldBottom) State = GoneBelow;
  return true;
}

void CBigEnemyB1::Draw() { DrawAt(*this, EnemyHalf, EnemyHalf, Game->BigEnemyB1Images[AnimCell]); }

CEnemyB1::CEnemyB1(CBigEnemyB1* parent, float orbitAngle, float orbitRadius)
    : CSmallEnemy(0, 0), Parent(parent), OrbitAngle(orbitAngle), OrbitRadius(orbitRadius) {}

bool CEnemyB1::Move() {
  X = Parent->X + OrbitRadius * Cos(OrbitAngle);
  Y = Parent->Y + OrbitRadius * Sin(OrbitAngle);
  OrbitCounter++;
  OrbitAngle = static_cast<float>(static_cast<double>(OrbitAngle) + OrbitStep);
  if (OrbitCounter % SatelliteFirePeriod == 0) {
    // Along the orbit's tangent, against the circling.
    new CDirBullet(X, Y, 0, OrbitAngle * InverseTwoPi - QuarterTurn, SatelliteBulletSpeed, 0);
  }
  if (Hp <= 0) {
    Game->Score += ScoreValue;
    Explode(X, Y);
    return false;
  }
  switch (Parent->State) {
    case Flying:
      return true;
    case Destroyed:
      Game->Score += ScoreValue;
      Explode(X, Y);
      return false;
    default:
      return false;
  }
}

void CEnemyB1::Draw() { DrawAt(*this, EnemyHalf, EnemyHalf, Game->EnemyB1Images[AnimCell]); }

// ---------------------------------------------------------------- boss

CHig::CHig(float x, float y) : CEnemy(x, y) {
  SetBox(*this, BossHalfBox);
  StopMusicFile();
  PlayMusicFile("data/sound/entenka.mid");
}

bool CHig::Move() {
  const int c = Counter;
  if (c == 0) {
    new CWaning();
  } else if (c >= EntranceDescentFrom && c < EntranceDescentTo) {
    Y += EntranceDescent;
  } else if (c == EntranceLastMove) {
    new CHig1(X, Y);
    return false;
  }
  Counter++;
  return true;
}

void CHig::Draw() { DrawAt(*this, BossHalf, BossHalf, Game->BossImage); }

CHig1::CHig1(float x, float y) : CEnemy(x, y) {
  SetBox(*this, BossHalfBox);
  Hp = FirstFormHp;
  ScoreValue = BossFormScore;
  Game->BossTime = BossClock;
}

bool CHig1::Move() {
  const int c = Counter;
  if (c % FirstRingPeriod == 0)
    FireRing(*this, Angle, false, FirstRingSpeed, FirstRingAcceleration);
  if (c % FirstRingPeriod == FirstCounterRingAt) {
    FireRing(*this, Angle, true, FirstRingSpeed, FirstRingAcceleration);
  }
  Angle += RingSpin;
  Counter++;
  const std::int32_t t = Game->BossTime;
  Game->BossTime = t - 1;
  if (Hp > 0 && t >= 0) return true;
  if (t >= 0) {
    Explode(X, Y);
    Game->Score += ScoreValue + BossBonusPerFrame * t;
  }
  // Destroyed or out of time, the second form follows. A half that finds no
  // slot for its partner fights alone: it is its own partner, so that a null
  // Partner keeps meaning "the fight is over, leave".
  CHig2* left = new CHig2(X, Y, -HalfSlide);
  CHig2* right = new CHig2(X, Y, HalfSlide);
  if (left) left->Partner = right ? right : left;
  if (right) right->Partner = left ? left : right;
  return false;
}

void CHig1::Draw() {
  DrawAt(*this, BossHalf, BossHalf, Game->BossImage);
  DrawTextFormatted(FirstFormTextX, 0, ColorOf(255, 255, 255), "%d", static_cast<int>(Hp));
}

CHig2::CHig2(float x, float y, float vx) : CEnemy(x, y), VX(vx) {
  SetBox(*this, BossHalfBox);
  Hp = HalfHp;
  ScoreValue = BossFormScore;
  Game->BossTime = BossClock;
}

bool CHig2::Move() {
  if (!Partner) return false;
  const bool alone = Partner == this;
  const int c = Counter;
  if (c < HalfSlideMoves) {
    X += VX;
  } else {
    if (c % HalfRingPeriod == 0) FireRing(*this, Angle, false, HalfRingSpeed, HalfRingAcceleration);
    if (c % HalfRingPeriod == HalfCounterRingAt) {
      FireRing(*this, Angle, true, HalfRingSpeed, HalfCounterRingAcceleration);
    }
    if (const CMyShip* ship = Game->MyShip;
        ship && c % HalfAimWave < HalfAimWindow && c % HalfAimPeriod == 0) {
      new CAimBullet(X, Y, ship->X, ship->Y, HalfAimOffset, HalfAimSpeed, 0);
    }
  }
  Angle += RingSpin;
  Counter++;
  const std::int32_t t = Game->BossTime;
  Game->BossTime = t - 1;
  // A half fighting alone has no partner's hit points to add.
  const float pooledHp = alone ? Hp : Partner->Hp + Hp;
  if (pooledHp > 0 && t >= 0) return true;

  // This half ends the fight for both.
  new CStageClear();
  StopMusicFile();
  if (t >= 0) {
    Game->Score += ScoreValue + BossBonusPerFrame * t;
    Explode(X, Y);
    if (!alone) Explode(Partner->X, Partner->Y);
  } else {
    new CHig3(X, Y);
    if (!alone) new CHig3(Partner->X, Partner->Y);
  }
  Game->BossTime = 0;
  Partner->Partner = nullptr;  // the other half leaves on its next Move
  return false;
}

void CHig2::Draw() { DrawAt(*this, BossHalf, BossHalf, Game->BossImage); }

CHig3::CHig3(float x, float y) : CEnemy(x, y) { SetBox(*this, BossHalfBox); }

bool CHig3::Move() {
  Y -= RetreatRise;
  Counter++;
  return Counter < RetreatMoves;
}

void CHig3::Draw() { DrawAt(*this, BossHalf, BossHalf, Game->BossImage); }

// ---------------------------------------------------------------- explosion

CEnemyCrash::CEnemyCrash(float x, float y) : CEffect(x, y) {
  PlaySoundEffect(Game->ExplosionSound);
}

bool CEnemyCrash::Move() {
  if (Counter % CrashFramesPerCell == CrashFramesPerCell - 1) Cell++;
  Counter++;
  return Counter <= CrashMoves;
}

void CEnemyCrash::Draw() { DrawAt(*this, CrashHalf, CrashHalf, Game->EnemyCrashImages[Cell]); }
