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
  const int i = FrameNumber % FrameTimeRing;
  FrameTimes[i] = MillisecondClock() - PrevFrameTime;
  PrevFrameTime = MillisecondClock();
  if (i == FrameTimeRing - 1) {
    std::int32_t sum = 0;
    for (std::int32_t t : FrameTimes) sum += t;
    AverageFrameMs = sum / FrameTimeRing;
  }
  if (AverageFrameMs != 0) {
    DrawTextFormatted(0, 0, ColorOf(0, 255, 0), "%.1fFPS", 1000.0 / AverageFrameMs);
    DrawTextFormatted(0, 20, ColorOf(0, 255, 0), "%dms", AverageFrameMs);
  }
}

int WinMain(void* /*instance*/, void* /*previousInstance*/, char* /*commandLine*/,
            int /*showMode*/) {
  ChangeWindowMode(true);
  SetScreenMode(ScreenWidth, ScreenHeight, ScreenBits, ScreenHz);
  SetRunWhileInactive(true);
  SetWindowTitle("ヴェルクオリン");
  StartPlatform();
  SetDrawToBackBuffer();
  Game = new CShtGame();
  new CTitle();

  while (PresentFrame() == 0 && PumpMessages() == 0 && ClearBackBuffer() == 0) {
    UpdateKeyState();
    Game->Move();
    Game->Draw();
    DrawFrameRate();
    FrameNumber += 1;
#if SHT_CHECK_POOLS
    CheckGameLists();
#endif
    const int wait = FrameMilliseconds - (MillisecondClock() - LastFrameTime);
    if (wait > 0) Sleep(wait);
    LastFrameTime = MillisecondClock();
  }

  delete Game;
  Game = nullptr;
  WaitForAnyKey();
  EndPlatform();
  return 0;
}
