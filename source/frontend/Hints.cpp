#include "Hints.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "Enemy.h"
#include "KeyNames.h"
#include "Platform.h"
#include "SceneQuery.h"
#include "TitleScores.h"

namespace {

// Under the title's EXIT (y 150), above its table of scores (y 210).
constexpr int TitleHintX = 200;
constexpr int TitleHintY = 178;
// The name in the field's bottom-right corner, across from "F1: OPTIONS".
constexpr int NameX = 420;
constexpr int NameY = 456;
// Under the countdown (y 370) and the pause (y 300) as they are drawn large,
// on their strips.
constexpr int SceneHintX = 200;
constexpr int ContinueHintY = 412;
constexpr int PauseHintY = 342;

// Beside the boss's numbers (strength at x 100, clock at x 450, y 0), in the
// row under them: the frame-rate overlay keeps the first 120 pixels.
constexpr int StrengthBarX = 124;
constexpr int ClockBarX = 296;
constexpr int BarsY = 20;
constexpr int BarCells = 8;
// A pass lasts 16 ms; in the second form each half takes a frame off the clock.
constexpr int PassMilliseconds = 16;

const std::uint32_t White = ColorOf(255, 255, 255);
const std::uint32_t HintColour = ColorOf(200, 220, 255);

std::string Bar(float fraction) {
  const int filled = static_cast<int>(std::clamp(fraction, 0.0f, 1.0f) * BarCells + 0.999f);
  std::string bar;
  for (int i = 0; i < BarCells; i++) bar += i < filled ? "■" : "□";
  return bar;
}

}  // namespace

std::string CHints::KeyName(int gameKey) const {
  return HintKeyName(Device.KeyLabel(Options.Settings().Keys[gameKey]));
}

void CHints::AfterDraw() {
  if (!Options.Settings().ShowHints || Options.IsOpen() || Game == nullptr) return;
  if (TitleShown()) {
    DrawTextFormatted(TitleHintX, TitleHintY, HintColour, "%s: SELECT", KeyName(KEY_Z).c_str());
    DrawTextFormatted(NameX, NameY, White, "VERKUOLIN");
  } else if (HasScene<CContinue>()) {
    DrawTextFormatted(SceneHintX, ContinueHintY, HintColour, "%s: CONTINUE  %s: FASTER",
                      KeyName(KEY_Z).c_str(), KeyName(KEY_X).c_str());
  } else if (HasScene<CPause>()) {
    DrawTextFormatted(SceneHintX, PauseHintY, HintColour, "%s: RESUME", KeyName(KEY_ESC).c_str());
  }
}

void CBossBars::AfterMove() {
  const void* form = nullptr;
  float strength = 0;
  int halves = 0;
  const CTaskList* enemies = Game->EnemyList;
  for (CTask* t = enemies->ActiveHead->Next; t != nullptr && t != enemies->ActiveHead;
       t = t->Next) {
    if (const auto* first = dynamic_cast<CHig1*>(t)) {
      form = first;
      strength = first->Hp;
    } else if (const auto* half = dynamic_cast<CHig2*>(t)) {
      // The halves pool their strength: the form is known by the first.
      if (halves == 0) form = half;
      halves++;
      strength += half->Hp;
    }
  }
  if (form != Form) {
    Form = form;
    FullStrength = strength;
    FullClock = Game->BossTime;
  }
  Strength = strength;
  Halves = halves;
}

void CBossBars::AfterDraw() {
  if (Form == nullptr || Game == nullptr || FullStrength <= 0) return;
  DrawTextFormatted(StrengthBarX, BarsY, White, "BOSS %s", Bar(Strength / FullStrength).c_str());
  if (Game->BossTime <= 0 || FullClock <= 0) return;
  const int passesLeft = Game->BossTime / std::max(Halves, 1);
  const int seconds = (passesLeft * PassMilliseconds + 999) / 1000;
  DrawTextFormatted(ClockBarX, BarsY, White, "TIME %s %ds",
                    Bar(static_cast<float>(Game->BossTime) / static_cast<float>(FullClock)).c_str(),
                    seconds);
}
