// The options screen, opened from the title, and what the settings do while
// the game runs: the frame-rate overlay, the window, the volumes, the keys,
// and the pause when the window loses the focus.
#pragma once

#include <vector>

#include "Main.h"
#include "OptionsDevice.h"
#include "Settings.h"

// While a replay is watched the options screen is not offered, but what the
// player set for the window still holds: the frame-rate overlay as set.
class CWatchSettings final : public CFrameHooks {
 public:
  explicit CWatchSettings(const SSettings& settings) : Shown(settings.ShowFrameRate) {}
  void Started() override { ShowFrameRate(Shown); }

 private:
  bool Shown;
};

class COptionsScreen final : public CFrameHooks {
 public:
  // The lines of the screen, top to bottom.
  enum ELine : int {
    LineMusic,
    LineEffects,
    LineWindowScale,
    LineFullscreen,
    LineFrameRate,
    LineFocusPause,
    LineHints,
    LinePacing,
    LineDemoSound,
    LineInputDisplay,
    LineFirstKey,                             // one line for each game key, in KEY_ order
    LineRetryKey = LineFirstKey + KEY_COUNT,  // practice's RETRY, a key only
    LineDefaultKeys,
    LineCount
  };

  // Hands the settings to the device at once, so that the window opens at
  // its size and the keys read as bound from the first pass.
  COptionsScreen(COptionsDevice& device, CSettingsFile& file, const SSettings& settings);

  void Started() override;
  void BeforeKeys() override;
  bool MovesGame() override;
  void AfterDraw() override;
  void Stopping() override;

  bool IsOpen() const { return Open; }
  int Cursor() const { return Line; }
  // The game key waiting for its new key or button (KEY_COUNT: RETRY), or -1.
  int WaitingKey() const { return Capturing; }
  const SSettings& Settings() const { return Current; }
  // The keys and pad buttons pressed since the last pass, for the hooks after it.
  const std::vector<SPress>& PassPresses() const { return Presses; }

 private:
  void HandleMenu();
  void HandleCapture();
  void Change(int step);
  void Bind(int gameKey, const SPress& press);
  void Changed();
  void UpdatePreview();
  void DrawScreen() const;
  void DrawLine(int line, int y) const;
  bool Pushed(int key) const { return KeyState[key] == KEY_PUSH; }
  bool PressedKey(int scancode) const;

  COptionsDevice& Device;
  CSettingsFile& File;
  SSettings Current;

  bool Open = false;
  // The pass that opened the screen hands no keys to it.
  bool JustOpened = false;
  int Line = LineMusic;
  int Capturing = -1;
  // After a new binding the key that made it is still down, and now reads as
  // its game key: nothing acts until every game key is up.
  bool WaitForRelease = false;
  // The stage's tune plays while the music line is chosen, to be heard.
  bool Previewing = false;
  bool FocusPausePending = false;
  // What the window was last seen doing, to notice F11 and Alt+Enter.
  bool DeviceFullscreen = false;
  int Blip = -1;
  int Veil = -1;
  std::vector<SPress> Presses;
};
