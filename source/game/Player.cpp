#include "Player.h"

#include <algorithm>

#include "Enemy.h"
#include "Geometry.h"
#include "Main.h"
#include "Platform.h"
#include "Scene.h"
#include "Sprite.h"

namespace {

constexpr float ShipSpeed = 4;                 // pixels per frame along each held axis
constexpr float DiagonalFactor = 0.70710677f;  // 1/√2: diagonals are no faster
constexpr float ShipMaxX = 484;                // pixels; the minimum is 0, so half the
constexpr float ShipMaxY = 464;                // sprite may leave at left and top
constexpr int ShipSpriteOffset = 16;           // pixels: the 32×32 ship sprite, centred

constexpr std::int32_t VolleyHoldFrames = 15;  // held frames of volleys before beams take over
constexpr std::int32_t TrailFrames = 15;       // frames of volleys still due after a short hold
constexpr std::int32_t VolleyPeriod = 4;       // frames between volleys
constexpr std::int32_t BeamPeriod = 10;        // frames between beams

constexpr std::int32_t RevivalFrames = 120;  // frames of blinking invulnerability

constexpr int CrashSpriteOffset = 60;        // pixels: 120×120 explosion cells, centred
constexpr std::int32_t CrashFrames = 48;     // frames the explosion shows before it ends
constexpr std::int32_t CrashCellFrames = 5;  // frames per explosion cell
constexpr std::int32_t CrashCellStep = 4;    // the counter value, mod 5, that turns the cell

constexpr float AppearingSpeed = 0.5f;  // pixels per frame, rising
constexpr float AppearingStopY = 400;   // pixels: where the ship takes control

constexpr float ShotSpeed = 8;                          // pixels per frame
constexpr float VolleyTurns[] = {0.70f, 0.75f, 0.80f};  // up-left, up, up-right
constexpr float ShotStartBelow = 4;                     // pixels below the ship's centre
constexpr float ShotDamage = 1.0f;
constexpr float ShotLimitX = 512;  // pixels: shots live on past the field
constexpr float ShotLimitY = 492;
constexpr int ShotSpriteOffset = 12;  // pixels: 24×24 shot sprite, centred

constexpr float BeamClimb = 6;  // pixels per frame, upwards
constexpr float BeamDamage = 4.0f;
constexpr float BeamLimitX = 508;  // pixels: tighter than the shot's limits
constexpr float BeamLimitY = 488;
constexpr int BeamSpriteOffset = 12;  // pixels: 24×24 beam sprite, centred

constexpr std::int32_t SparkFrames = 64;     // Moves a spark lives
constexpr std::int32_t SparkCellFrames = 2;  // frames per spark cell
constexpr std::int32_t SparkLastCell = 31;
constexpr int SparkOffsetX = 16;  // pixels: the spark hangs below the impact
constexpr int SparkOffsetY = -8;

// The oldest enemy whose box strictly contains this shot or beam, or null.
CEnemy* FirstEnemyHit(const CMover& weapon) {
  CTaskList* list = Game->EnemyList;
  for (CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) {
    auto* enemy = static_cast<CEnemy*>(t);
    if (BoxesOverlap(weapon, *enemy)) return enemy;
  }
  return nullptr;
}

// Lowers the enemy's Hp and leaves a spark where the weapon struck.
void Strike(const CMover& weapon, CEnemy* enemy, float damage) {
  enemy->Hp -= damage;
  new CShotEffect(weapon.X, weapon.Y);
}

}  // namespace

// ---- The ship family ----

CMyShip::CMyShip(float x, float y) : CMover(Game->MyShipList, x, y) {}

bool CMyShip::Move() {
  float dx = KeyState[KEY_LEFT] == KEY_HOLD    ? -ShipSpeed
             : KeyState[KEY_RIGHT] == KEY_HOLD ? ShipSpeed
                                               : 0.0f;
  float dy = KeyState[KEY_UP] == KEY_HOLD     ? -ShipSpeed
             : KeyState[KEY_DOWN] == KEY_HOLD ? ShipSpeed
                                              : 0.0f;
  if (dx != 0 && dy != 0) {
    dx *= DiagonalFactor;
    dy *= DiagonalFactor;
  }
  X += dx;
  Y += dy;
  X = std::clamp(X, 0.0f, ShipMaxX);
  Y = std::clamp(Y, 0.0f, ShipMaxY);

  if (KeyState[KEY_Z] == KEY_HOLD) {
    if (HoldCount < VolleyHoldFrames) {
      HoldCount += 1;
      ShotTrail = TrailFrames;
      if (ShotPhase == 0) FireShots();
    } else {
      ShotTrail = 0;
      if (BeamPhase == 0) FireBeam();
    }
  } else {
    DeleteOwnBeams();
    HoldCount = 0;
    if (ShotTrail > 0) {
      if (ShotPhase == 0) FireShots();
      ShotTrail -= 1;
    }
  }

  ShotPhase = (ShotPhase + 1) % VolleyPeriod;
  BeamPhase = (BeamPhase + 1) % BeamPeriod;
  return true;
}

void CMyShip::Draw() { DrawAt(*this, ShipSpriteOffset, ShipSpriteOffset, Game->MyShipImage); }

void CMyShip::FireShots() {
  for (float turns : VolleyTurns) {
    const SVelocity v = VelocityAlong(turns, ShotSpeed);
    new CShot(X, Y + ShotStartBelow, v.X, v.Y);  // a full list just drops this shot
  }
}

void CMyShip::FireBeam() { new CBeam(X, Y, this); }

void CMyShip::DeleteOwnBeams() {
  CTaskList* list = Game->BeamList;
  for (CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) {
    if (static_cast<CBeam*>(t)->Owner == this) DeleteTaskInWalk(t);
  }
}

CNormalMyShip::CNormalMyShip(float x, float y) : CMyShip(x, y) {}

bool CNormalMyShip::Move() {
  CMyShip::Move();
  CTaskList* bullets = Game->BulletList;
  for (CTask* t = bullets->ActiveHead->Next; t != bullets->ActiveHead; t = t->Next) {
    if (BoxesOverlap(*this, *static_cast<CMover*>(t))) Life -= 1.0f;
  }
  if (Life > 0) return true;
  new CMyShipCrash(X, Y);
  DeleteOwnBeams();
  Game->MyShip = nullptr;
  return false;
}

CRevivalMyShip::CRevivalMyShip(float x, float y) : CMyShip(x, y) {}

bool CRevivalMyShip::Move() {
  CMyShip::Move();
  RevivalCount += 1;
  if (RevivalCount <= RevivalFrames) return true;
  DeleteOwnBeams();
  Game->MyShip = new CNormalMyShip(X, Y);
  return false;
}

// Blinks at half the frame rate.
void CRevivalMyShip::Draw() {
  if (RevivalCount % 2 == 0) CMyShip::Draw();
}

CAppearingMyShip::CAppearingMyShip(float x, float y) : CMyShip(x, y) {}

// Rises into place without steering, firing or being hit.
bool CAppearingMyShip::Move() {
  Y -= AppearingSpeed;
  if (Y > AppearingStopY) return true;
  Game->MyShip = new CNormalMyShip(X, Y);
  return false;
}

// ---- The ship's explosion ----

CMyShipCrash::CMyShipCrash(float x, float y) : CEffect(x, y) {
  PlaySoundEffect(Game->MyShipCrashSound);
}

// The life is spent when the explosion ends, not at the hit.
bool CMyShipCrash::Move() {
  Counter += 1;
  if (Counter <= CrashFrames) {
    if (Counter % CrashCellFrames == CrashCellStep) Cell += 1;
    return true;
  }
  if (Game->Lives == 0) {
    Game->MyShip = nullptr;
    new CContinue();
  } else {
    Game->Lives -= 1;
    Game->MyShip = new CRevivalMyShip(X, Y);
  }
  return false;
}

void CMyShipCrash::Draw() {
  DrawAt(*this, CrashSpriteOffset, CrashSpriteOffset, Game->MyShipCrashImages[Cell]);
}

// ---- Shots, beams and sparks ----

CShot::CShot(float x, float y, float vx, float vy) : CMover(Game->ShotList, x, y) {
  VX = vx;
  VY = vy;
}

bool CShot::Move() {
  X += VX;
  Y += VY;
  if (CEnemy* enemy = FirstEnemyHit(*this)) {
    Strike(*this, enemy, ShotDamage);
    return false;
  }
  return !OutsideBounds(X, Y, ShotLimitX, ShotLimitY);
}

void CShot::Draw() { DrawAt(*this, ShotSpriteOffset, ShotSpriteOffset, Game->ShotImage); }

CBeam::CBeam(float x, float y, CMyShip* owner) : CMover(Game->BeamList, x, y) { Owner = owner; }

// Climbs while following its ship sideways; the ship's X is last frame's,
// since beams move before ships.
bool CBeam::Move() {
  if (Owner == nullptr) return false;
  Y -= BeamClimb;
  X = Owner->X;
  if (CEnemy* enemy = FirstEnemyHit(*this)) {
    Strike(*this, enemy, BeamDamage);
    return false;
  }
  return !OutsideBounds(X, Y, BeamLimitX, BeamLimitY);
}

void CBeam::Draw() { DrawAt(*this, BeamSpriteOffset, BeamSpriteOffset, Game->BeamImage); }

CShotEffect::CShotEffect(float x, float y) : CEffect(x, y) {}

bool CShotEffect::Move() {
  Counter += 1;
  if (Counter % SparkCellFrames == 0 && Cell < SparkLastCell) Cell += 1;
  return Counter < SparkFrames;
}

void CShotEffect::Draw() {
  DrawAt(*this, SparkOffsetX, SparkOffsetY, Game->ShotEffectImages[Cell]);
}
