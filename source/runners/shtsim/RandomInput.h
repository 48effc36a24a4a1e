// Random but reproducible keys for long unattended runs: each key is held and
// released for random stretches, and the same seed gives the same keys pass by
// pass on every machine and compiler.
#pragma once

#include <cstdint>

#include "InputScript.h"
#include "Main.h"

class CRandomInput {
 public:
  using KeyMask = CInputScript::KeyMask;

  explicit CRandomInput(std::uint64_t seed);

  // The keys down during pass `frame`. Passes are asked for in order; asking
  // for the same pass again gives the same keys.
  KeyMask KeysAt(std::int64_t frame);
  std::uint64_t Seed() const { return SeedValue; }

 private:
  void Step();
  std::uint64_t NextRandom();
  // Uniform in [low, high].
  int Between(int low, int high);
  int Stretch(int shortest, int longest);

  std::uint64_t SeedValue;
  std::uint64_t State;
  std::int64_t Frame = -1;  // the pass `Keys` belongs to
  KeyMask Keys = 0;
  int Left[KEY_COUNT] = {};  // passes until each key changes
  bool PauseOpen = false;    // the last Escape push paused play
  bool Idle = false;         // Z is seldom pushed
  int MoodLeft = 0;          // passes until Idle changes
};
