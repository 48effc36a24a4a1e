// What a new player needs told: the keys as they are bound, in a small line
// under the title's menu, the continue countdown and the pause, and the
// game's name in Latin letters on the title; and the boss's strength and
// clock as labelled bars beside its two numbers. Frame hooks over the rules'
// own state; HINTS in the options hides the key lines.
#pragma once

#include <string>

#include "Main.h"
#include "OptionsDevice.h"
#include "OptionsScreen.h"

class CHints final : public CFrameHooks {
 public:
  // The settings (bound keys, HINTS) are read from the options screen as
  // they change; nothing is drawn while it is open.
  CHints(COptionsDevice& device, const COptionsScreen& options)
      : Device(device), Options(options) {}

  void AfterDraw() override;

 private:
  // The bound key of a game key, as a hint names it.
  std::string KeyName(int gameKey) const;

  COptionsDevice& Device;
  const COptionsScreen& Options;
};

// The boss's strength as a fraction of the form's full strength, and its
// clock in seconds, drawn as bars beside the numbers the rules draw.
class CBossBars final : public CFrameHooks {
 public:
  void AfterMove() override;
  void AfterDraw() override;

 private:
  // The form last seen (its first task), and its strength and clock when it
  // came: the rules' own figures, taken as they first show.
  const void* Form = nullptr;
  float FullStrength = 0;
  int FullClock = 0;
  float Strength = 0;
  int Halves = 0;
};
