// The four-state key machine, one step per frame.
#include <gtest/gtest.h>

#include <string>

#include "HeadlessPlatform.h"
#include "Main.h"

namespace {

// Runs UpdateKeyState once per character of `downs` ('1' down, '0' up) and
// returns the state of Z after each frame.
std::string ZStates(const std::string& downs) {
  CHeadlessPlatform platform;
  SetPlatformBackend(&platform);
  for (auto& state : KeyState) state = KEY_OFF;
  std::string states;
  for (char down : downs) {
    platform.SetKeyDown(VK_Z, down == '1');
    UpdateKeyState();
    states += static_cast<char>('0' + KeyState[KEY_Z]);
  }
  SetPlatformBackend(nullptr);
  return states;
}

TEST(KeyState, AdvancesOneStepPerFrame) {
  struct {
    const char* Downs;
    const char* States;  // 0 OFF, 1 PUSH, 2 HOLD, 3 PULL
  } cases[] = {
      {"0111100", "0122230"},  // pressed, held, released
      {"0100", "0130"},        // down one frame: never HOLD
      {"1101", "1231"},        // pressed again right after release: PULL then PUSH
      {"1", "1"},              // held at start-up reads PUSH first
  };
  for (const auto& c : cases) EXPECT_EQ(ZStates(c.Downs), c.States) << c.Downs;
}

TEST(KeyState, EachKeyReadsItsOwnCode) {
  CHeadlessPlatform platform;
  SetPlatformBackend(&platform);
  for (auto& state : KeyState) state = KEY_OFF;
  const int codes[KEY_COUNT] = {37, 38, 39, 40, 90, 88, 27};
  for (int i = 0; i < KEY_COUNT; i++) {
    EXPECT_EQ(KeyCodes[i], codes[i]);
    platform.ReleaseAllKeys();
    platform.SetKeyDown(codes[i], true);
    UpdateKeyState();
    for (int k = 0; k < KEY_COUNT; k++) {
      EXPECT_EQ(KeyState[k], k == i ? KEY_PUSH : (k == i - 1 ? KEY_PULL : KEY_OFF)) << i << k;
    }
  }
  SetPlatformBackend(nullptr);
}

}  // namespace
