// The keyboard and the gamepads, as far as the game's seven keys go.
#pragma once

#include <SDL.h>

#include <vector>

class CSdlInput {
 public:
  CSdlInput() = default;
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
  // A new pump begins: the taps it reports are its own.
  void ForgetTaps() { TappedKeys = 0; }
  bool IsKeyDown(int virtualKey) const;
  // For WaitForAnyKey after each batch of events: whether a key or button has
  // gone down since `released`, which starts false and turns true once
  // everything held when the wait began has been let go.
  bool AnyKeyAfterRelease(bool& released);

 private:
  bool AnyInputDown() const;

  bool KeyWentDown = false;
  // Game keys pressed since the last pump: a tap shorter than a frame still
  // reaches the game once, as it would from a human finger.
  unsigned TappedKeys = 0;
  const Uint8* Keyboard = nullptr;
  std::vector<SDL_GameController*> Pads;
};
