// The pure arithmetic of the SDL backend: where the picture goes in a window of
// any size, and which game keys a gamepad holds.
#include <gtest/gtest.h>

#include <initializer_list>

#include "SdlInput.h"
#include "SdlPlatform.h"

namespace {

struct FitCase {
  int windowWidth;
  int windowHeight;
  PictureViewport expected;
};

TEST(FitPicture, WholeMultiplesWhereTheyFitLargestFitBelowOne) {
  const FitCase cases[] = {
      {640, 480, {0, 0, 640, 480}},       // exactly the picture
      {1280, 960, {0, 0, 1280, 960}},     // exactly twice
      {1000, 700, {180, 110, 640, 480}},  // room for 1.46x: stays at 1x, banded
      {1920, 1080, {320, 60, 1280, 960}},
      {2560, 1440, {320, 0, 1920, 1440}},  // HiDPI drawable: 3x
      {1280, 481, {320, 0, 640, 480}},     // twice as wide only: height decides
      {400, 400, {0, 50, 400, 300}},       // smaller: width decides
      {640, 240, {160, 0, 320, 240}},      // smaller: height decides
      {639, 479, {0, 0, 638, 479}},        // a pixel short goes fractional
      {0, 480, {0, 0, 0, 0}},              // minimised
  };
  for (const FitCase& c : cases) {
    const PictureViewport view = FitPicture(c.windowWidth, c.windowHeight, 640, 480);
    EXPECT_EQ(view.x, c.expected.x) << c.windowWidth << "x" << c.windowHeight;
    EXPECT_EQ(view.y, c.expected.y) << c.windowWidth << "x" << c.windowHeight;
    EXPECT_EQ(view.width, c.expected.width) << c.windowWidth << "x" << c.windowHeight;
    EXPECT_EQ(view.height, c.expected.height) << c.windowWidth << "x" << c.windowHeight;
  }
}

constexpr int GameKeys[] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_Z, VK_X, VK_ESCAPE};
// The buttons the game keys come with, in the order of GameKeys.
constexpr int DefaultButtons[] = {PAD_DPAD_LEFT, PAD_DPAD_UP, PAD_DPAD_RIGHT, PAD_DPAD_DOWN,
                                  PAD_SOUTH,     PAD_EAST,    PAD_START};

int DefaultButton(int key) {
  for (int i = 0; i < 7; i++) {
    if (GameKeys[i] == key) return DefaultButtons[i];
  }
  return -1;
}

struct PadCase {
  const char* what;
  GamepadState pad;
  std::initializer_list<int> held;
};

GamepadState With(void (*set)(GamepadState&)) {
  GamepadState pad;
  set(pad);
  return pad;
}

TEST(GamepadHoldsKey, EachControlReachesItsKeyAndNoOther) {
  const PadCase cases[] = {
      {"at rest", GamepadState{}, {}},
      {"d-pad left", With([](GamepadState& p) { p.buttons[PAD_DPAD_LEFT] = true; }), {VK_LEFT}},
      {"d-pad up", With([](GamepadState& p) { p.buttons[PAD_DPAD_UP] = true; }), {VK_UP}},
      {"d-pad right", With([](GamepadState& p) { p.buttons[PAD_DPAD_RIGHT] = true; }), {VK_RIGHT}},
      {"d-pad down", With([](GamepadState& p) { p.buttons[PAD_DPAD_DOWN] = true; }), {VK_DOWN}},
      {"south", With([](GamepadState& p) { p.buttons[PAD_SOUTH] = true; }), {VK_Z}},
      {"east", With([](GamepadState& p) { p.buttons[PAD_EAST] = true; }), {VK_X}},
      {"start", With([](GamepadState& p) { p.buttons[PAD_START] = true; }), {VK_ESCAPE}},
      {"west, bound to nothing", With([](GamepadState& p) { p.buttons[PAD_WEST] = true; }), {}},
      {"stick just inside the dead zone",
       With([](GamepadState& p) {
         p.leftStickX = -13106;
         p.leftStickY = 13106;
       }),
       {}},
      {"stick at the dead zone's edge",
       With([](GamepadState& p) {
         p.leftStickX = -13107;
         p.leftStickY = 13107;
       }),
       {VK_LEFT, VK_DOWN}},
      {"stick hard up-right",
       With([](GamepadState& p) {
         p.leftStickX = 32767;
         p.leftStickY = -32768;
       }),
       {VK_RIGHT, VK_UP}},
      {"d-pad and stick agree",
       With([](GamepadState& p) {
         p.buttons[PAD_DPAD_LEFT] = true;
         p.leftStickX = -32768;
       }),
       {VK_LEFT}},
  };
  for (const PadCase& c : cases) {
    for (const int key : GameKeys) {
      bool expected = false;
      for (const int held : c.held) expected = expected || held == key;
      EXPECT_EQ(GamepadHoldsKey(c.pad, key, DefaultButton(key)), expected)
          << c.what << ", key " << key;
    }
  }
}

TEST(GamepadHoldsKey, KeysOutsideTheGameAreNeverHeld) {
  GamepadState pad;
  pad.buttons.fill(true);
  pad.leftStickX = pad.leftStickY = 32767;
  EXPECT_FALSE(GamepadHoldsKey(pad, 'A', -1));
  EXPECT_FALSE(GamepadHoldsKey(pad, 13, -1));  // Return
}

TEST(GamepadHoldsKey, AReboundKeyReadsItsNewButtonAndTheStickStillSteers) {
  GamepadState south;
  south.buttons[PAD_SOUTH] = true;
  GamepadState west;
  west.buttons[PAD_WEST] = true;
  EXPECT_TRUE(GamepadHoldsKey(west, VK_Z, PAD_WEST));
  EXPECT_FALSE(GamepadHoldsKey(south, VK_Z, PAD_WEST));

  // Left moved off the d-pad: the stick is the cursor keys whatever the buttons.
  GamepadState stick;
  stick.leftStickX = -32768;
  GamepadState dpad;
  dpad.buttons[PAD_DPAD_LEFT] = true;
  EXPECT_TRUE(GamepadHoldsKey(stick, VK_LEFT, PAD_LEFT_SHOULDER));
  EXPECT_FALSE(GamepadHoldsKey(dpad, VK_LEFT, PAD_LEFT_SHOULDER));
}

// xdotool, and a quick finger, press and release Escape within one pass: the
// viewer must still see it, then forget it with the next pump.
TEST(SdlInput, AnEscapeTapBetweenTwoPumpsStillStopsAReplay) {
  CSdlInput input;
  input.ForgetTaps();
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  input.HandleEvent(down);
  EXPECT_TRUE(input.IsKeyDown(VK_VIEWER_ESCAPE));
  input.ForgetTaps();
  EXPECT_FALSE(input.IsKeyDown(VK_VIEWER_ESCAPE));
}

}  // namespace
