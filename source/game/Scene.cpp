/*
 * Runs the screens around the fighting, from title menu to ending, together with the stage's timed
 * script and the markers that release its enemies. A scene ends by returning false from Move,
 * often after building its successor or setting a request flag in Game. CShtGame::Move acts on
 * those flags only after its walk of SceneList. Game->Paused stops the other lists but not this
 * one, so scenes go on reading keys and counting while play stands still.
 */
#include "Scene.h"

#include "Enemy.h"
#include "Geometry.h"
#include "Main.h"
#include "Platform.h"
#include "Player.h"
#include "Sprite.h"

namespace {
const std::uint32_t White = ColorOf(255, 255, 255);
const std::uint32_t Red = ColorOf(255, 0, 0);

// The title's 340×90 logo: centred over the field, right of the frame-rate
// overlay, and ending above the menu's first line at y 100.
constexpr int LogoX = 80;  // px
constexpr int LogoY = 4;   // px

constexpr int ReadyMoves = 50;         // frames "Get Ready" shows before the stage
constexpr int PhaseFrames = 600;       // length of one phase of the stage timeline
constexpr int LastMarkerCount = 1401;  // phase 2 sends markers up to this frame
constexpr int BossEntranceCount = 4601;
constexpr int MarkerGlideMoves = 120;  // a marker releases its enemies after gliding this long
constexpr int MarkerMoves = 124;       // and ends on this Move
constexpr int ContinueStepMoves = 60;  // frames each countdown number shows (one more after a step)
constexpr int ContinueLives = 3;
constexpr float ContinueShipX = 200;
constexpr float ContinueShipY = 425;
constexpr int GameOverMoves = 150;
constexpr int WarningMoves = 120;
constexpr int WarningFlashFrames = 10;
constexpr int StageClearMoves = 600;
constexpr int EndingMoves = 12600;  // frames of the staff picture; its tune ends a little before

const char* const StageMusic = "data/sound/hosinokirameki.mid";
const char* const EndingMusic = "data/sound/mattaribiyori.mid";

bool Pushed(int key) { return KeyState[key] == KEY_PUSH; }

// Builds one small enemy of the given type at (x, y); other types build nothing.
void BuildSmallEnemy(std::int32_t type, float x, float y) {
  switch (type) {
    case 0:
    case 1:
      new CEnemyA1(x, y);
      break;
    case 2:
      new CEnemyA2(x, y);
      break;
    case 3:
      new CEnemyA3(x, y);
      break;
    default:
      break;
  }
}
}  // namespace

CScene::CScene() : CMover(Game->SceneList, 0, 0) {}

bool CTitle::Move() {
  // A push is ignored in the Move right after another one, so two quick pushes in consecutive
  // passes count once.
  if (!KeyLatch) {
    if (Pushed(KEY_UP) && Cursor > 0) Cursor--;
    if (Pushed(KEY_DOWN) && Cursor < 1) Cursor++;
    if (Pushed(KEY_Z)) {
      if (Cursor == 0) {
        Game->StartNewGame();
        return false;
      }
      PostQuitMessage(0);
    }
  }
  KeyLatch = Pushed(KEY_UP) || Pushed(KEY_DOWN) || Pushed(KEY_Z);
  return true;
}

void CTitle::Draw() {
  DrawImage(LogoX, LogoY, Game->LogoImage);
  if (Cursor == 0) {
    DrawTextFormatted(205, 100, Red, "⇒START");
    DrawTextFormatted(200, 150, White, "EXIT");
  } else if (Cursor == 1) {
    DrawTextFormatted(200, 100, White, "START");
    DrawTextFormatted(205, 150, Red, "⇒EXIT");
  }
}

bool CReady::Move() {
  // Moves 1 to 50 show the text and the 51st builds the stage, about when the new ship, rising
  // from y 425 to 400 at half a pixel per Move, takes control.
  if (++Counter <= ReadyMoves) return true;
  new CStage();
  return false;
}

void CReady::Draw() { DrawTextFormatted(200, 300, White, "Get Ready"); }

// Paused is one flag, not a count, shared with CContinue. CStage opens a pause only while it is
// clear, and the crash that builds a CContinue moves only then, so the two do not overlap.
CPause::CPause() { Game->Paused = true; }

CPause::~CPause() { Game->Paused = false; }

bool CPause::Move() {
  // The latch starts set, so the push that opened the pause cannot also close it if the first Move
  // falls in the same pass.
  if (!KeyLatch && Pushed(KEY_ESC)) return false;
  KeyLatch = Pushed(KEY_ESC);
  return true;
}

void CPause::Draw() { DrawTextFormatted(200, 300, White, "Pause　状態です。"); }

CStage::CStage() { PlayMusicFile(StageMusic); }

bool CStage::Move() {
  if (!Game->Paused && Pushed(KEY_ESC)) new CPause();
  // Leaving before Counter++ freezes the schedule; no count is skipped or run twice across a
  // pause.
  if (Game->Paused) return true;

  const int c = Counter;
  // True once every 180 frames: 0 and 180 pass both tests, while 60 and 120 fail the first with
  // remainders 60 and 30.
  const bool wave = c % 90 < 30 && c % 60 == 0;
  switch (c / PhaseFrames) {
    case 0:
      if (wave) new CEnemyA3(300, 0);
      break;
    case 1:
      if (wave) new CEnemyA2(static_cast<float>(c % 200), 0);
      if (c % 400 == 0) new CBigEnemyB1(100, 0);
      break;
    case 2:
      if (wave) new CEnemyA3(200, 0);
      // Sends markers at 1260 and 1350, since 1440 is past the limit. An angle of 0.75 turns
      // glides up the screen, from y 220 to 100, before one CEnemyA1 appears.
      if (c % 90 == 0 && c <= LastMarkerCount) new CAppearingEnemySquare(300, 220, 1, 0.75f, 1, 3);
      break;
    case 3:
      if (c % 500 == 0) new CAppearingEnemySquare(static_cast<float>(c % 300), 300, 1, 0, 2, 1);
      break;
    case 4:
      if (c % 500 == 0) new CAppearingEnemySquare(300, 300, 1, 0.5f, 2, 2);
      break;
    case 5:
      if (c % 500 == 0) new CBigEnemyB1(static_cast<float>(c % 56 + 300), 0);
      break;
    case 6:
      if (c % 500 == 0) new CBigEnemyA1(200, 0);
      break;
    case 7:
      if (c == BossEntranceCount) new CHig(250, 0);
      break;
    default:
      break;
  }
  Counter++;
  return true;
}

void CStage::Draw() {}

CAppearingEnemySquare::CAppearingEnemySquare(float x, float y, float speed, float angle,
                                             std::int32_t enemyType, std::int32_t appearMode)
    : CEffect(x, y), Speed(speed), Angle(angle), EnemyType(enemyType), AppearMode(appearMode) {}

bool CAppearingEnemySquare::Move() {
  // Tested before the position changes, so the 121st Move builds at the spot reached after 120
  // steps. Mode 2 puts both enemies on that same point.
  if (Counter == MarkerGlideMoves) {
    const int builds = AppearMode == 2 ? 2 : (AppearMode >= 0 && AppearMode <= 3 ? 1 : 0);
    for (int i = 0; i < builds; i++) BuildSmallEnemy(EnemyType, X, Y);
  }
  VX = Cos(Angle * TwoPi) * Speed;
  VY = Sin(Angle * TwoPi) * Speed;
  X += VX;
  Y += VY;
  return ++Counter < MarkerMoves;
}

void CAppearingEnemySquare::Draw() { DrawAt(*this, 16, 16, Game->AppearingSquareImage); }

CContinue::CContinue() { Game->Paused = true; }

CContinue::~CContinue() { Game->Paused = false; }

bool CContinue::Move() {
  if (!KeyLatch) {
    if (Pushed(KEY_Z)) {
      Game->Lives = ContinueLives;
      Game->MyShip = new CRevivalMyShip(ContinueShipX, ContinueShipY);
      return false;
    }
    if (Pushed(KEY_X) && Countdown > 0) {
      Countdown--;
      Counter = 0;
    }
  }
  KeyLatch = Pushed(KEY_Z) || Pushed(KEY_X);
  // Left alone, each number lasts 61 Moves, so 10 down to 0 takes 671. X skips a number and
  // restarts the count, but cannot go below 0.
  if (++Counter <= ContinueStepMoves) return true;
  Counter = 0;
  if (Countdown != 0) {
    Countdown--;
    return true;
  }
  // Ending this scene clears Paused, so play moves on behind the game-over text.
  new CGameOver();
  return false;
}

void CContinue::Draw() { DrawTextFormatted(200, 370, White, "コンテニュー？：%d", Countdown); }

CGameOver::CGameOver() { StopMusicFile(); }

bool CGameOver::Move() {
  if (++Counter <= GameOverMoves) return true;
  // Only a request: clearing the lists here would delete this scene during its own Move.
  Game->ReturnToTitle = true;
  return false;
}

void CGameOver::Draw() { DrawTextFormatted(200, 300, White, "GAMEOVER"); }

bool CWaning::Move() { return ++Counter < WarningMoves; }

void CWaning::Draw() {
  // Shows at counts 10 to 19, 30 to 39 and so on, up to 110 to 119.
  if ((Counter / WarningFlashFrames) % 2 == 1) DrawTextFormatted(200, 300, White, "！！WANING！！");
}

bool CStageClear::Move() {
  if (++Counter != StageClearMoves) return true;
  Game->EndingRequest = true;
  return false;
}

void CStageClear::Draw() { DrawTextFormatted(200, 100, White, "ステージクリア！"); }

CEnding::CEnding() {
  PlayMusicFile(EndingMusic);
  // Cleared only once the ending exists. If SceneList is full, the constructor does not run and
  // CShtGame::Move tries again next pass.
  Game->EndingRequest = false;
}

bool CEnding::Move() {
  if (++Counter <= EndingMoves) return true;
  StopMusicFile();
  Game->ReturnToTitle = true;
  return false;
}

void CEnding::Draw() { DrawImage(0, 0, Game->StaffImage); }
