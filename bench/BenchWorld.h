// Game states for the benchmarks: a real game replayed in process up to a
// chosen pass, every pool filled with objects that stay alive, and a snapshot
// that puts a state back exactly so each timed frame starts from the same world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "HeadlessPlatform.h"
#include "InputScript.h"
#include "Main.h"
#include "ShtGame.h"

class CMyShip;

// The whole-game script in bench/, parsed; aborts when it can't be read.
const CInputScript& WholeGameScript();

// One pass as the frame loop runs it, without the overlay and pacing: the
// script's keys for pass `frame` go to `keys`, then UpdateKeyState, Move, Draw.
void RunPass(CHeadlessPlatform& keys, const CInputScript& script, int frame);

// A new game object and its title, as WinMain builds them, with the random
// sequence and the keys as at program start. Resources come from whichever
// backend is installed now.
void NewGame();
void DeleteGame();

// Live tasks over all seven lists.
int LiveTasks();
// "bullets 259, effects 0, ..." for benchmark labels.
std::string DescribeLists();

// The pass of the whole game after which the most tasks are alive while a ship
// is in play: found by replaying the whole script once on `keys`, which must
// be the installed backend.
int BusiestPass(CHeadlessPlatform& keys);

// Replays passes [0, passes) of the script on a fresh game.
void ReplayTo(CHeadlessPlatform& keys, const CInputScript& script, int passes);

// Every pool full: 2000 enemy bullets that never move, 2000 effects, 500
// enemies too tough to destroy, 100 shots and 100 beams placed so that none
// reaches an enemy (each tests all 500), and the ship in play between them,
// clear of every bullet (it tests all 2000), holding Z in beam mode so its
// beams stay. Run on a fresh game with no scene; a timed frame starts with
// `keys` holding Z.
void FillPools(CHeadlessPlatform& keys);

// The whole world in bytes: the pools hold every object, and every pointer
// between objects (the ship, a beam's owner, a satellite's parent, the boss
// halves) points into the pools or at the game object, whose blocks never
// move. Copying the blocks back at the same addresses, with the lists' free
// counts and the game object's shared state, restores the world exactly. The
// random sequence is not part of it: only CEnemyA2 draws from it.
class CWorldSnapshot {
 public:
  void Take();
  void Restore() const;

 private:
  struct SList {
    CTaskList* List;
    std::vector<std::byte> Bytes;
    int NumFreeTask;
  };
  std::vector<SList> Lists;
  CMyShip* MyShip = nullptr;
  bool Paused = false;
  bool ReturnToTitle = false;
  bool EndingRequest = false;
  std::int32_t BossTime = 0;
  std::int32_t Score = 0;
  std::int32_t Lives = 0;
  std::int32_t Keys[KEY_COUNT] = {};
};
