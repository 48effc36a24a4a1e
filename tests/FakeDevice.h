// A stand-in for the real window's COptionsDevice on the headless backend:
// what the options screen or a replay's viewer asked of it, and the presses,
// keys held and focus it reports.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "HeadlessPlatform.h"
#include "OptionsDevice.h"
#include "Settings.h"

// What the screen asked of the window, and the presses and focus it reports.
class CFakeDevice final : public COptionsDevice {
 public:
  explicit CFakeDevice(CHeadlessPlatform& platform) : Platform(platform) {}

  void SetVolumes(int music, int effects) override {
    Music = music;
    Effects = effects;
  }
  void SetWindowScale(int scale) override { Scale = scale; }
  int LargestWindowScale() override { return Largest; }
  void SetFullscreen(bool fullscreen) override { Fullscreen = fullscreen; }
  bool IsFullscreen() override { return Fullscreen; }
  void SetPacing(int pacing) override { Pacing = pacing; }
  void BindKey(int virtualKey, int scancode, int padButton) override {
    Bound.push_back({virtualKey, scancode, padButton});
  }
  void TakePresses(std::vector<SPress>& presses) override {
    presses = Pumped;
    Pumped.clear();
  }
  bool IsScancodeDown(int scancode) override { return Held.count(scancode) != 0; }
  std::string KeyLabel(int scancode) override { return "key" + std::to_string(scancode); }
  bool PadConnected() override { return Pad; }
  bool TakeFocusLoss() override {
    const bool lost = FocusLost;
    FocusLost = false;
    return lost;
  }
  void TapKey(int virtualKey) override {
    Taps.push_back(virtualKey);
    Tapped.push_back(virtualKey);
    Platform.SetKeyDown(virtualKey, true);
  }

  // A pump: what went down since the last one is reported, and a tap is over.
  void Pump() {
    for (int key : Tapped) Platform.SetKeyDown(key, false);
    Tapped.clear();
    Pumped = Waiting;
    Waiting.clear();
  }

  struct SBind {
    int VirtualKey, Scancode, PadButton;
  };
  CHeadlessPlatform& Platform;
  int Music = -1;
  int Effects = -1;
  int Scale = -1;
  int Largest = MaxWindowScale;
  bool Fullscreen = false;
  int Pacing = -1;
  bool Pad = false;
  bool FocusLost = false;
  std::vector<SBind> Bound;
  std::vector<int> Taps;
  std::vector<int> Tapped;  // down until the next pump
  std::vector<SPress> Waiting;
  std::vector<SPress> Pumped;
  std::set<int> Held;  // scancodes down
};
