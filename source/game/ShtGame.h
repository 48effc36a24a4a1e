// The one game object: resources, the seven task lists, the shared state,
// the fixed move and draw order, and the side panel.
#pragma once

#include <cstdint>

#include "Task.h"

class CMyShip;

// The loop's view of a game: one move step and one draw step per frame.
class CGame {
 public:
  virtual void Move() {}
  virtual void Draw() {}

 protected:
  ~CGame() = default;
};

class CShtGame final : public CGame {
 public:
  CShtGame();
  ~CShtGame();
  CShtGame(const CShtGame&) = delete;
  CShtGame& operator=(const CShtGame&) = delete;

  void Move() override;
  void Draw() override;
  // The starfield under the whole field, scrolled by the pass count.
  void DrawStarfield() const;
  // Fresh score and lives, the ship flying in, and "Get Ready".
  void StartNewGame();
  // Ends every continue countdown, game over and pause; their destructors
  // clear Paused.
  void DeleteScenesHiddenByTheEnding();

  CMyShip* MyShip = nullptr;  // the ship in play, or null while there is none
  bool Paused = false;        // a pause or continue scene exists: only scenes move
  bool ReturnToTitle = false;
  std::int32_t BossTime = 0;  // frames left on the boss's clock; shown while not 0
  bool EndingRequest = false;

  int MyShipImage = -1;
  int MyShipCrashSound = -1;
  int ShotImage = -1;
  int BeamImage = -1;
  int MyShipCrashImages[10] = {};
  int EnemyCrashImages[10] = {};
  int ShotEffectImages[32] = {};
  int DirBulletImage = -1;
  int AimBulletImage = -1;
  int SplitBulletImage = -1;
  int SplitBulletAImages[20] = {};
  int SmallEnemyImages[12] = {};
  int BigEnemyA1Images[12] = {};
  int EnemyB1Images[12] = {};
  int BigEnemyB1Images[12] = {};
  int ExplosionSound = -1;
  int BossImage = -1;
  int AppearingSquareImage = -1;
  int PanelImage = -1;
  int StaffImage = -1;
  static constexpr int StarLayers = 3;
  int StarLayerImages[StarLayers] = {-1, -1, -1};  // the field's starfield, farthest first
  int LogoImage = -1;                              // the game's name above the title menu

  std::int32_t Score = 0;
  std::int32_t Lives = 0;  // ships in reserve

  CTaskList* MyShipList = nullptr;
  CTaskList* ShotList = nullptr;
  CTaskList* BeamList = nullptr;
  CTaskList* SceneList = nullptr;
  CTaskList* BulletList = nullptr;
  CTaskList* EffectList = nullptr;
  CTaskList* EnemyList = nullptr;
};

extern CShtGame* Game;

// The seven task lists by name, in the order they are made.
struct SNamedList {
  const char* Name;
  CTaskList* CShtGame::*List;
};
inline constexpr SNamedList NamedLists[] = {
    {"MyShipList", &CShtGame::MyShipList}, {"ShotList", &CShtGame::ShotList},
    {"BeamList", &CShtGame::BeamList},     {"SceneList", &CShtGame::SceneList},
    {"BulletList", &CShtGame::BulletList}, {"EffectList", &CShtGame::EffectList},
    {"EnemyList", &CShtGame::EnemyList},
};

// The family of effects (explosions, sparks, warp-in markers), in EffectList.
class CEffect : public CMover {
 public:
  CEffect(float x, float y);
  DECLARE_POOLED_FAMILY()
};
