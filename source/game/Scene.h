// Scenes: the screen states of the game, as tasks in SceneList.
#pragma once

#include <cstdint>

#include "ShtGame.h"

// The family of scenes; a scene's position and hit box stay zero.
class CScene : public CMover {
 public:
  CScene();
  DECLARE_POOLED_FAMILY()
};

// The title menu: START or EXIT.
class CTitle : public CScene {
 public:
  CTitle() = default;
  bool Move() override;
  void Draw() override;

  std::int32_t Cursor = 0;  // 0 START, 1 EXIT
  bool KeyLatch = false;    // Up, Down or Z was pushed in the previous Move
};

// "Get Ready" for 50 frames, then the stage.
class CReady : public CScene {
 public:
  CReady() = default;
  bool Move() override;
  void Draw() override;

  std::int32_t Counter = 0;
};

// Holds play still until Escape is pushed again.
class CPause : public CScene {
 public:
  CPause();
  ~CPause() override;
  bool Move() override;
  void Draw() override;

  bool KeyLatch = true;  // Escape was pushed in the previous Move
};

// The stage's clock: builds the waves, the markers and the boss on a schedule.
class CStage : public CScene {
 public:
  CStage();
  bool Move() override;
  void Draw() override;

  std::int32_t Counter = 0;  // frames of unpaused play since the stage began
};

// Counts down from 10 after the last ship is lost; Z continues.
class CContinue : public CScene {
 public:
  CContinue();
  ~CContinue() override;
  bool Move() override;
  void Draw() override;

  std::int32_t Counter = 0;
  std::int32_t Countdown = 10;
  bool KeyLatch = true;  // Z or X was pushed in the previous Move
};

// "GAMEOVER" for 150 frames, then the title.
class CGameOver : public CScene {
 public:
  CGameOver();
  bool Move() override;
  void Draw() override;

  std::int32_t Counter = 0;
};

// The blinking warning while the boss enters.
class CWaning : public CScene {
 public:
  CWaning() = default;
  bool Move() override;
  void Draw() override;

  std::int32_t Counter = 0;
};

// The stage-clear text for 600 frames, then the ending.
class CStageClear : public CScene {
 public:
  CStageClear() = default;
  bool Move() override;
  void Draw() override;

  std::int32_t Counter = 0;
};

// The staff picture to its own music, then the title.
class CEnding : public CScene {
 public:
  CEnding();
  bool Move() override;
  void Draw() override;

  std::int32_t Counter = 0;
};

// The warp-in marker: glides for 120 frames, releases small enemies, ends.
class CAppearingEnemySquare : public CEffect {
 public:
  CAppearingEnemySquare(float x, float y, float speed, float angle, std::int32_t enemyType,
                        std::int32_t appearMode);
  bool Move() override;
  void Draw() override;

  float VX = 0;
  float VY = 0;
  float Speed = 0;
  float Angle = 0;  // turns
  std::int32_t Counter = 0;
  std::int32_t EnemyType = 0;   // 0 or 1 CEnemyA1, 2 CEnemyA2, 3 CEnemyA3
  std::int32_t AppearMode = 0;  // 2 builds two enemies; 0, 1 or 3 build one
};
