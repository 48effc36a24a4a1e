// The keyboard and the gamepads, as far as the game's seven keys go.
#pragma once

#include <SDL.h>

#include <array>
#include <string>
#include <vector>

#include "OptionsDevice.h"

class CSdlInput {
 public:
  CSdlInput();
  CSdlInput(const CSdlInput&) = delete;
  CSdlInput& operator=(const CSdlInput&) = delete;
  ~CSdlInput() = default;

  // Before SDL starts.
  static void SetHints();
  // Once the window is open.
  void OpenKeyboard();
  // Not offscreen, where there are no pads to read.
  static void OpenPads();
  void Close();

  void HandleEvent(const SDL_Event& event);
  // A new pump begins: the taps and presses it reports are its own.
  void ForgetTaps() {
    TappedKeys = 0;
    EscapeTapped = false;
    Presses.clear();
  }
  bool IsKeyDown(int virtualKey) const;
  bool IsScancodeDown(int scancode) const;
  // The key (a scancode) and pad button that read as the game key.
  void Bind(int virtualKey, int scancode, int padButton);
  // The game key reads as down until the next pump.
  void Tap(int virtualKey);
  // What went down during the last pump; the list is handed over and emptied.
  void TakePresses(std::vector<SPress>& presses);
  static std::string KeyLabel(int scancode);
  bool PadConnected() const { return !Pads.empty(); }
  // For WaitForAnyKey after each batch of events: whether a key or button has
  // gone down since `released`, which starts false and turns true once
  // everything held when the wait began has been let go.
  bool AnyKeyAfterRelease(bool& released);

 private:
  bool AnyInputDown() const;

  struct Binding {
    SDL_Scancode key;
    int padButton;
  };

  // Every game key bound to the key or button, as bits of a mask.
  unsigned BitsOfScancode(SDL_Scancode scancode) const;
  unsigned BitsOfButton(int button) const;

  // By game key, in the order of the virtual-key codes VK_LEFT to VK_ESCAPE.
  std::array<Binding, 7> Bindings;
  std::vector<SPress> Presses;
  bool KeyWentDown = false;
  // Game keys pressed since the last pump: a tap shorter than a frame still
  // reaches the game once, as it would from a human finger.
  unsigned TappedKeys = 0;
  // Escape pressed in this pump: a tap shorter than a pass still stops a replay.
  bool EscapeTapped = false;
  const Uint8* Keyboard = nullptr;
  std::vector<SDL_GameController*> Pads;
};
