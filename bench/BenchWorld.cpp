#include "BenchWorld.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Bullet.h"
#include "Enemy.h"
#include "Geometry.h"
#include "Player.h"
#include "Scene.h"

namespace {

CTaskList* const* AllLists() {
  static CTaskList* lists[7];
  lists[0] = Game->MyShipList;
  lists[1] = Game->ShotList;
  lists[2] = Game->BeamList;
  lists[3] = Game->SceneList;
  lists[4] = Game->BulletList;
  lists[5] = Game->EffectList;
  lists[6] = Game->EnemyList;
  return lists;
}

int Live(const CTaskList* list) { return list->MaxNumTask - list->NumFreeTask; }

// Far more than a whole game's shots and beams could take off.
constexpr float Unbreakable = 1e9f;

}  // namespace

const CInputScript& WholeGameScript() {
  static const CInputScript script = [] {
    CInputScript parsed;
    const std::string path = std::string(SHT_SOURCE_DIR) + "/bench/whole_game.input";
    std::ifstream in(path);
    std::string error;
    if (!in || !parsed.Parse(in, error)) {
      std::fprintf(stderr, "bench: cannot read %s %s\n", path.c_str(), error.c_str());
      std::exit(2);
    }
    return parsed;
  }();
  return script;
}

void RunPass(CHeadlessPlatform& keys, const CInputScript& script, int frame) {
  const CInputScript::KeyMask mask = script.KeysAt(frame);
  for (int i = 0; i < KEY_COUNT; i++) keys.SetKeyDown(KeyCodes[i], (mask >> i) & 1);
  keys.ClearEvents();
  UpdateKeyState();
  Game->Move();
  Game->Draw();
}

void NewGame() {
  // The data files are named relative to the source tree.
  std::error_code error;
  if (!std::filesystem::is_directory("data/image", error)) {
    std::filesystem::current_path(SHT_SOURCE_DIR, error);
  }
  ResetGameRand();
  for (auto& state : KeyState) state = KEY_OFF;
  Game = new CShtGame();
  new CTitle();
}

void DeleteGame() {
  delete Game;
  Game = nullptr;
}

int LiveTasks() {
  int live = 0;
  CTaskList* const* lists = AllLists();
  for (int i = 0; i < 7; i++) live += Live(lists[i]);
  return live;
}

std::string DescribeLists() {
  char text[160];
  std::snprintf(text, sizeof text, "bullets %d effects %d enemies %d shots %d beams %d",
                Live(Game->BulletList), Live(Game->EffectList), Live(Game->EnemyList),
                Live(Game->ShotList), Live(Game->BeamList));
  return text;
}

int BusiestPass(CHeadlessPlatform& keys) {
  const CInputScript& script = WholeGameScript();
  NewGame();
  int busiest = 0;
  int most = -1;
  for (int frame = 0; frame < script.End(); frame++) {
    RunPass(keys, script, frame);
    if (dynamic_cast<CNormalMyShip*>(Game->MyShip) != nullptr && LiveTasks() > most) {
      most = LiveTasks();
      busiest = frame;
    }
  }
  DeleteGame();
  return busiest;
}

void ReplayTo(CHeadlessPlatform& keys, const CInputScript& script, int passes) {
  NewGame();
  for (int frame = 0; frame < passes; frame++) RunPass(keys, script, frame);
}

void FillPools(CHeadlessPlatform& keys) {
  // The title goes: the full-pool world has no scene but the panel.
  ClearTaskList(Game->SceneList);

  // The ship low in the middle, in beam mode: Z held past the volleys.
  constexpr float ShipX = 250;
  constexpr float ShipY = 440;
  auto* ship = new CNormalMyShip(ShipX, ShipY);
  ship->HoldCount = 15;
  ship->BeamPhase = 1;
  Game->MyShip = ship;
  keys.ReleaseAllKeys();
  keys.SetKeyDown(KeyCodes[KEY_Z], true);
  KeyState[KEY_Z] = KEY_HOLD;

  // Bullets at rest on a 10-pixel grid over the upper 400 pixels: the nearest
  // one's box ends above y = 407, well clear of the ship.
  for (int j = 0; j < 40; j++) {
    for (int i = 0; i < 50; i++) {
      const float x = 5.0f + 10.0f * static_cast<float>(i);
      const float y = 5.0f + 10.0f * static_cast<float>(j);
      if ((i + j) % 3 == 0) {
        new CAimBullet(x, y, x, y + 1, 0, 0, 0);
      } else {
        new CDirBullet(x, y, 0, 0.25f, 0, 0);
      }
    }
  }

  // Enemies in the top 200 pixels, of the three kinds that fire at the ship
  // or below it; the bullet pool is full, so their fire makes nothing.
  for (int j = 0; j < 20; j++) {
    for (int i = 0; i < 25; i++) {
      const float x = 10.0f + 20.0f * static_cast<float>(i);
      const float y = 10.0f + 10.0f * static_cast<float>(j);
      CEnemy* enemy = nullptr;
      switch ((i + j) % 3) {
        case 0:
          enemy = new CEnemyA1(x, y);
          break;
        case 1:
          enemy = new CEnemyA3(x, y);
          break;
        default:
          enemy = new CBigEnemyA1(x, y);
          break;
      }
      enemy->Hp = Unbreakable;
      enemy->Counter = i + j;
    }
  }

  // Shots between the enemies and the ship, flying up: one step leaves them
  // 30 pixels below the lowest enemy's box.
  const SVelocity up = VelocityAlong(0.75f, 8);
  for (int j = 0; j < 10; j++) {
    for (int i = 0; i < 10; i++) {
      new CShot(25.0f + 50.0f * static_cast<float>(i), 250.0f + 10.0f * static_cast<float>(j), up.X,
                up.Y);
    }
  }
  // Beams stacked above the ship, every one in reach of no enemy.
  for (int j = 0; j < 100; j++) new CBeam(ShipX, 260.0f + static_cast<float>(j), ship);

  // Sparks and explosions at every stage of their animation.
  for (int k = 0; k < 2000; k++) {
    const float x = static_cast<float>((k * 37) % 500);
    const float y = static_cast<float>((k * 53) % 480);
    if (k % 2 == 0) {
      auto* spark = new CShotEffect(x, y);
      spark->Counter = k % 60;
      spark->Cell = spark->Counter / 2;
    } else {
      auto* crash = new CEnemyCrash(x, y);
      crash->Counter = k % 45;
      crash->Cell = crash->Counter / 5;
    }
  }
  Game->BossTime = 5000;  // the panel's timer too
  keys.ClearEvents();
}

void CWorldSnapshot::Take() {
  Lists.clear();
  CTaskList* const* lists = AllLists();
  for (int i = 0; i < 7; i++) {
    CTaskList* list = lists[i];
    const std::size_t bytes = static_cast<std::size_t>(list->MaxTaskSize) *
                              static_cast<std::size_t>(list->MaxNumTask + 2);
    SList saved{list, std::vector<std::byte>(bytes), list->NumFreeTask};
    std::memcpy(saved.Bytes.data(), list->Block(), bytes);
    Lists.push_back(std::move(saved));
  }
  MyShip = Game->MyShip;
  Paused = Game->Paused;
  ReturnToTitle = Game->ReturnToTitle;
  EndingRequest = Game->EndingRequest;
  BossTime = Game->BossTime;
  Score = Game->Score;
  Lives = Game->Lives;
  std::memcpy(Keys, KeyState, sizeof Keys);
}

void CWorldSnapshot::Restore() const {
  for (const SList& saved : Lists) {
    // The block is the list's own heap array; only its accessor is const.
    std::memcpy(const_cast<std::byte*>(saved.List->Block()), saved.Bytes.data(),
                saved.Bytes.size());
    saved.List->NumFreeTask = saved.NumFreeTask;
  }
  Game->MyShip = MyShip;
  Game->Paused = Paused;
  Game->ReturnToTitle = ReturnToTitle;
  Game->EndingRequest = EndingRequest;
  Game->BossTime = BossTime;
  Game->Score = Score;
  Game->Lives = Lives;
  std::memcpy(KeyState, Keys, sizeof Keys);
}
