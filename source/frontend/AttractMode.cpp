#include "AttractMode.h"

#include <utility>

#include "Platform.h"
#include "ReplayRecorder.h"
#include "Scene.h"
#include "ShtGame.h"

namespace {
// How long the title waits for a key before the demo: 30 s of 16 ms passes.
constexpr int AttractPasses = 30000 / 16;
// Where "DEMO" stands while the demo plays: high in the field, clear of the
// frame-rate overlay and of the boss clock.
constexpr int DemoTextX = 226;
constexpr int DemoTextY = 60;

// The title as the rules leave it after a game: the menu alone in its list,
// every other list empty. Only then is there a title to come back to as it was.
CTitle* LoneTitle() {
  if (Game == nullptr) return nullptr;
  CTitle* title = nullptr;
  for (const SNamedList& named : NamedLists) {
    const CTaskList* list = Game->*named.List;
    for (CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) {
      if (title != nullptr || named.List != &CShtGame::SceneList) return nullptr;
      title = dynamic_cast<CTitle*>(t);
      if (title == nullptr) return nullptr;
    }
  }
  return title;
}
}  // namespace

CAttractMode::CAttractMode(const SReplay& demo, CFrameHooks& inner, COptionsDevice* presses,
                           FSoundWanted soundWanted)
    : Player(demo), Inner(inner), Presses(presses), SoundWanted(std::move(soundWanted)) {}

void CAttractMode::Started() {
  IdlePasses = 0;
  Demo = false;
  MusicPlaying = false;
  DemoOver = false;
  HoldStill = false;
  Inner.Started();
}

// Any of the game's keys down, or any key or pad button pressed since the last look.
bool CAttractMode::PlayerHere() {
  bool here = false;
  if (Keys != nullptr) {
    for (const int code : KeyCodes) here = here || Keys->IsKeyDown(code);
  }
  if (Presses != nullptr) {
    Presses->TakePresses(Pressed);
    here = here || !Pressed.empty();
  }
  return here;
}

void CAttractMode::BeforeKeys() {
  // Every pass of the demo looks for the player, so that no press is left
  // over for the title once the demo is gone.
  if (Demo && (PlayerHere() || DemoOver)) ReturnToTitle();
  if (!Demo && IdlePasses >= AttractPasses && LoneTitle() != nullptr) StartDemo();
  if (Demo) {
    Player.BeforeKeys();
  } else {
    Inner.BeforeKeys();
  }
}

void CAttractMode::StartDemo() {
  CTitle* title = LoneTitle();
  Kept.Cursor = title->Cursor;
  Kept.KeyLatch = title->KeyLatch;
  Kept.RandState = GameRandState;
  for (int i = 0; i < KEY_COUNT; i++) Kept.Keys[i] = KeyState[i];
  Kept.Score = Game->Score;
  Kept.Lives = Game->Lives;
  // The demo was recorded from a fresh menu; the player's random generator
  // and keys give way to the demo's own until the title is back.
  title->Cursor = 0;
  title->KeyLatch = false;
  Player.Started();
  Demo = true;
  Sound = SoundWanted && SoundWanted();
  MusicPlaying = false;
  DemoOver = false;
  IdlePasses = 0;
}

// As the rules return to the title after a game, then the title as it was.
void CAttractMode::ReturnToTitle() {
  for (CTaskList* list : {Game->BeamList, Game->BulletList, Game->EffectList, Game->EnemyList,
                          Game->MyShipList, Game->ShotList, Game->SceneList}) {
    ClearTaskList(list);
  }
  Game->MyShip = nullptr;
  Game->BossTime = 0;
  Game->Paused = false;
  Game->ReturnToTitle = false;
  Game->EndingRequest = false;
  Game->Score = Kept.Score;
  Game->Lives = Kept.Lives;
  auto* title = new CTitle();
  if (title != nullptr) {
    title->Cursor = Kept.Cursor;
    title->KeyLatch = Kept.KeyLatch;
  }
  GameRandState = Kept.RandState;
  for (int i = 0; i < KEY_COUNT; i++) KeyState[i] = Kept.Keys[i];
  Demo = false;
  DemoOver = false;
  if (MusicPlaying) StopMusicFile();
  MusicPlaying = false;
  HoldStill = true;
}

bool CAttractMode::MovesGame() {
  if (Demo) return true;
  const bool moves = Inner.MovesGame();
  const bool held = std::exchange(HoldStill, false);
  const bool idle = moves && !held && KeysDownNow() == 0 && LoneTitle() != nullptr;
  IdlePasses = idle ? IdlePasses + 1 : 0;
  return moves && !held;
}

void CAttractMode::AfterMove() {
  if (!Demo) {
    Inner.AfterMove();
    return;
  }
  Player.AfterMove();
  if (Player.Finished()) DemoOver = true;
}

void CAttractMode::AfterDraw() {
  if (!Demo) {
    Inner.AfterDraw();
    return;
  }
  DrawTextFormatted(DemoTextX, DemoTextY, ColorOf(255, 255, 255), "DEMO");
}

void CAttractMode::Stopping() { Inner.Stopping(); }

bool CAttractBackend::IsKeyDown(int virtualKey) {
  if (Attract.Playing()) {
    for (int i = 0; i < KEY_COUNT; i++) {
      if (KeyCodes[i] == virtualKey) return ((Attract.DemoKeys() >> i) & 1) != 0;
    }
  }
  return Inner.IsKeyDown(virtualKey);
}

void CAttractBackend::PlaySoundEffect(int sound) {
  if (!Attract.Muted()) Inner.PlaySoundEffect(sound);
}

void CAttractBackend::PlayMusicFile(const char* path) {
  if (Attract.Muted()) return;
  if (Attract.Playing()) Attract.MusicStarted();
  Inner.PlayMusicFile(path);
}

void CAttractBackend::StopMusicFile() {
  if (!Attract.Muted()) Inner.StopMusicFile();
}
