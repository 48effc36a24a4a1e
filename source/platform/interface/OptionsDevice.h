// What the options screen asks of the real window, sound and input beyond
// the operations the rules call: volumes, the window's size and fullscreen,
// which physical keys and pad buttons are the seven game keys, the next key
// pressed, a key's label, and the focus. Only the SDL backend has one; the
// headless backend and shtsim never see it.
#pragma once

#include <string>
#include <vector>

// Keys are known by their place on the keyboard, as USB HID usage codes
// (which SDL's scancodes are): the same place on every layout.
enum : int {
  SCANCODE_H = 11,
  SCANCODE_I = 12,
  SCANCODE_R = 21,
  SCANCODE_X = 27,
  SCANCODE_Z = 29,
  SCANCODE_ESCAPE = 41,
  SCANCODE_SPACE = 44,
  SCANCODE_COMMA = 54,
  SCANCODE_PERIOD = 55,
  SCANCODE_F1 = 58,
  SCANCODE_F2 = 59,
  SCANCODE_F11 = 68,
  SCANCODE_HOME = 74,
  SCANCODE_PAGE_UP = 75,
  SCANCODE_PAGE_DOWN = 78,
  SCANCODE_RIGHT = 79,
  SCANCODE_LEFT = 80,
  SCANCODE_DOWN = 81,
  SCANCODE_UP = 82,
  SCANCODE_LEFT_SHIFT = 225,
  SCANCODE_RIGHT_SHIFT = 229,
  SCANCODE_COUNT = 512,
};

// A pad's buttons by their place, in the order SDL's game controllers number
// them: south is the bottom face button whatever is printed on it.
enum : int {
  PAD_SOUTH,
  PAD_EAST,
  PAD_WEST,
  PAD_NORTH,
  PAD_BACK,
  PAD_GUIDE,
  PAD_START,
  PAD_LEFT_STICK,
  PAD_RIGHT_STICK,
  PAD_LEFT_SHOULDER,
  PAD_RIGHT_SHOULDER,
  PAD_DPAD_UP,
  PAD_DPAD_DOWN,
  PAD_DPAD_LEFT,
  PAD_DPAD_RIGHT,
  PAD_MISC,
  PAD_PADDLE_1,
  PAD_PADDLE_2,
  PAD_PADDLE_3,
  PAD_PADDLE_4,
  PAD_TOUCHPAD,
  PAD_BUTTON_COUNT,
};

// How frames are paced: by the display where it can be exact and by the
// 16 ms timer elsewhere, always by the display (vsync), or always by the timer.
enum : int { PACING_AUTO, PACING_DISPLAY, PACING_TIMER, PACING_COUNT };

// One key or pad button that went down.
struct SPress {
  bool Pad = false;      // a pad button rather than a key
  int Code = 0;          // the key's scancode or the button's place
  bool Shifted = false;  // a Shift key was down as it went down
};

class COptionsDevice {
 public:
  virtual ~COptionsDevice() = default;

  // 0 silent to 10 full, for the tunes and the effects; heard at once.
  virtual void SetVolumes(int music, int effects) = 0;
  // The windowed size: 1, 2 or 3 times the picture, or 0 for the largest whole
  // multiple that fits the screen. Kept for later while in fullscreen.
  virtual void SetWindowScale(int scale) = 0;
  // The largest whole multiple of the picture whose window, frame and all,
  // fits the desktop's free area (at least 1).
  virtual int LargestWindowScale() = 0;
  virtual void SetFullscreen(bool fullscreen) = 0;
  // One of PACING_AUTO and on; from the next frame on.
  virtual void SetPacing(int /*pacing*/) {}
  // Whether the window is fullscreen now: F11 and Alt+Enter switch it too.
  virtual bool IsFullscreen() = 0;
  // Which key and pad button read as the game key with that virtual-key code.
  virtual void BindKey(int virtualKey, int scancode, int padButton) = 0;
  // The keys and pad buttons that went down during the last pump, in order.
  virtual void TakePresses(std::vector<SPress>& presses) = 0;
  // Whether the key at that place is down now.
  virtual bool IsScancodeDown(int scancode) = 0;
  // What the key at that place is labelled in the active layout (UTF-8).
  virtual std::string KeyLabel(int scancode) = 0;
  virtual bool PadConnected() = 0;
  // Whether the window lost the focus since the last call.
  virtual bool TakeFocusLoss() = 0;
  // The game key with that virtual-key code reads as down until the next pump,
  // as if it had been tapped.
  virtual void TapKey(int virtualKey) = 0;
};
