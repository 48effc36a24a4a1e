#include "Main.h"

#include "Platform.h"
#include "Scene.h"
#include "ShtGame.h"

#if SHT_CHECK_POOLS
#include <cstdio>
#include <cstdlib>
#endif

CShtGame* Game = nullptr;

std::int32_t KeyState[KEY_COUNT] = {};
const int KeyCodes[KEY_COUNT] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_Z, VK_X, VK_ESCAPE};

std::int32_t FrameNumber = 0;
std::int32_t LastFrameTime = 0;
std::uint32_t GameRandState = 1;

namespace {
constexpr int ScreenWidth = 640;       // pixels
constexpr int ScreenHeight = 480;      // pixels
constexpr int ScreenBits = 16;         // bits per pixel
constexpr int ScreenHz = 60;           // refresh rate
constexpr int FrameMilliseconds = 16;  // the shortest pass the pacing allows

// Frame durations over the last second, in milliseconds.
constexpr int FrameTimeRing = 60;
std::int32_t FrameTimes[FrameTimeRing] = {};
std::int32_t PrevFrameTime = 0;
std::int32_t AverageFrameMs = 0;
bool FrameRateShown = true;

constexpr std::uint32_t ClockMask = 0x7fffffff;  // the platform's clock counts modulo 2^31

CFrameHooks NoHooks;
CFrameHooks* Hooks = &NoHooks;

#if SHT_CHECK_POOLS
// A checked build stops at the first pass that leaves a list inconsistent,
// before a broken ring can turn into a crash somewhere far from its cause.
void CheckGameLists() {
  bool consistent = true;
  for (const SNamedList& list : NamedLists) {
    if (!CheckTaskList(*(Game->*list.List), list.Name)) consistent = false;
  }
  if (!consistent) {
    std::fprintf(stderr, "task lists broken after pass %d\n", static_cast<int>(FrameNumber));
    std::abort();
  }
}
#endif
}  // namespace

void ResetProgramState() {
  for (std::int32_t& state : KeyState) state = KEY_OFF;
  FrameNumber = 0;
  LastFrameTime = 0;
  for (std::int32_t& time : FrameTimes) time = 0;
  PrevFrameTime = 0;
  AverageFrameMs = 0;
  FrameRateShown = true;
  GameRandState = 1;
  Game = nullptr;
}

std::int32_t ClockInterval(std::int32_t earlier, std::int32_t later) {
  return static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier)) & ClockMask);
}

// After 2^31 passes, some 400 days of play.
std::int32_t NextFrameNumber(std::int32_t frame) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(frame) + 1u);
}

void SetFrameHooks(CFrameHooks* hooks) { Hooks = hooks != nullptr ? hooks : &NoHooks; }

void UpdateKeyState() {
  for (int i = 0; i < KEY_COUNT; i++) {
    const bool down = (GetAsyncKeyState(KeyCodes[i]) & 0x8000) != 0;
    switch (KeyState[i]) {
      case KEY_OFF:
        KeyState[i] = down ? KEY_PUSH : KEY_OFF;
        break;
      case KEY_PUSH:
      case KEY_HOLD:
        KeyState[i] = down ? KEY_HOLD : KEY_PULL;
        break;
      default:
        KeyState[i] = down ? KEY_PUSH : KEY_OFF;
        break;
    }
  }
}

void DrawFrameRate() {
  // Unsigned, so that the ring index stays in range once the counter has wrapped.
  const auto i = static_cast<int>(static_cast<std::uint32_t>(FrameNumber) % FrameTimeRing);
  FrameTimes[i] = ClockInterval(PrevFrameTime, MillisecondClock());
  PrevFrameTime = MillisecondClock();
  if (i == FrameTimeRing - 1) {
    // Sixty intervals of up to 2^31 ms each (the first is the clock reading itself).
    std::int64_t sum = 0;
    for (std::int32_t t : FrameTimes) sum += t;
    AverageFrameMs = static_cast<std::int32_t>(sum / FrameTimeRing);
  }
  if (AverageFrameMs != 0 && FrameRateShown) {
    DrawTextFormatted(0, 0, ColorOf(0, 255, 0), "%.1fFPS", 1000.0 / AverageFrameMs);
    DrawTextFormatted(0, 20, ColorOf(0, 255, 0), "%dms", AverageFrameMs);
  }
}

void ShowFrameRate(bool shown) { FrameRateShown = shown; }

void PaceFrame() {
  const int wait = FrameMilliseconds - ClockInterval(LastFrameTime, MillisecondClock());
  if (wait > 0) Sleep(wait);
  LastFrameTime = MillisecondClock();
}

int WinMain(void* /*instance*/, void* /*previousInstance*/, char* /*commandLine*/,
            int /*showMode*/) {
  ResetProgramState();
  ChangeWindowMode(true);
  SetScreenMode(ScreenWidth, ScreenHeight, ScreenBits, ScreenHz);
  SetRunWhileInactive(true);
  SetWindowTitle("ヴェルクオリン");
  StartPlatform();
  SetDrawToBackBuffer();
  Game = new CShtGame();
  new CTitle();
  Hooks->Started();

  while (PresentFrame() == 0 && PumpMessages() == 0 && ClearBackBuffer() == 0) {
    Hooks->BeforeKeys();
    UpdateKeyState();
    if (Hooks->MovesGame()) {
      Game->Move();
      Hooks->AfterMove();
    }
    Game->Draw();
    Hooks->AfterDraw();
    DrawFrameRate();
    FrameNumber = NextFrameNumber(FrameNumber);
#if SHT_CHECK_POOLS
    CheckGameLists();
#endif
    PaceFrame();
  }

  Hooks->Stopping();
  delete Game;
  Game = nullptr;
  WaitForAnyKey();
  EndPlatform();
  return 0;
}
