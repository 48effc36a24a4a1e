#include "SdlInput.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "SdlPlatform.h"

namespace {

// The stick must lean this far (40% of its travel) before it counts as a press,
// so a worn stick resting off-centre doesn't steer the ship.
constexpr int StickDeadZone = 13107;

// The game's seven keys, as bits of a mask.
constexpr int GameKeys[] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_Z, VK_X, VK_ESCAPE};

unsigned KeyBit(int virtualKey) {
  for (unsigned i = 0; i < std::size(GameKeys); i++) {
    if (GameKeys[i] == virtualKey) return 1U << i;
  }
  return 0;
}

int VirtualKeyOfButton(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return VK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return VK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return VK_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return VK_DOWN;
    case SDL_CONTROLLER_BUTTON_A:
      return VK_Z;
    case SDL_CONTROLLER_BUTTON_B:
      return VK_X;
    case SDL_CONTROLLER_BUTTON_START:
      return VK_ESCAPE;
    default:
      return 0;
  }
}

SDL_Scancode ScancodeOf(int virtualKey) {
  switch (virtualKey) {
    case VK_LEFT:
      return SDL_SCANCODE_LEFT;
    case VK_UP:
      return SDL_SCANCODE_UP;
    case VK_RIGHT:
      return SDL_SCANCODE_RIGHT;
    case VK_DOWN:
      return SDL_SCANCODE_DOWN;
    case VK_Z:
      return SDL_SCANCODE_Z;
    case VK_X:
      return SDL_SCANCODE_X;
    case VK_ESCAPE:
      return SDL_SCANCODE_ESCAPE;
    case VK_TAB:
      return SDL_SCANCODE_TAB;
    default:
      return SDL_SCANCODE_UNKNOWN;
  }
}

GamepadState ReadGamepad(SDL_GameController* pad) {
  GamepadState state;
  state.dpadLeft = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
  state.dpadUp = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0;
  state.dpadRight = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
  state.dpadDown = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0;
  state.south = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) != 0;
  state.east = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B) != 0;
  state.start = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_START) != 0;
  state.leftStickX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  state.leftStickY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  return state;
}

bool AnyButtonDown(SDL_GameController* pad) {
  for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; button++) {
    if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button)) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool GamepadHoldsKey(const GamepadState& pad, int virtualKey) {
  switch (virtualKey) {
    case VK_LEFT:
      return pad.dpadLeft || pad.leftStickX <= -StickDeadZone;
    case VK_RIGHT:
      return pad.dpadRight || pad.leftStickX >= StickDeadZone;
    case VK_UP:
      return pad.dpadUp || pad.leftStickY <= -StickDeadZone;
    case VK_DOWN:
      return pad.dpadDown || pad.leftStickY >= StickDeadZone;
    case VK_Z:
      return pad.south;
    case VK_X:
      return pad.east;
    case VK_ESCAPE:
      return pad.start;
    default:
      return false;
  }
}

void CSdlInput::SetHints() {
  // Position, not label: south is Z on every pad, Nintendo's included.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
}

void CSdlInput::OpenKeyboard() { Keyboard = SDL_GetKeyboardState(nullptr); }

void CSdlInput::OpenPads() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "gamepads: unavailable (%s); keyboard only\n", SDL_GetError());
  }
}

void CSdlInput::Close() {
  for (SDL_GameController* pad : Pads) SDL_GameControllerClose(pad);
  Pads.clear();
  Keyboard = nullptr;
}

void CSdlInput::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      if (event.key.repeat != 0) break;
      KeyWentDown = true;
      for (const int virtualKey : GameKeys) {
        if (ScancodeOf(virtualKey) == event.key.keysym.scancode) TappedKeys |= KeyBit(virtualKey);
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      KeyWentDown = true;
      TappedKeys |= KeyBit(VirtualKeyOfButton(event.cbutton.button));
      break;
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
      if (pad != nullptr) Pads.push_back(pad);
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const auto gone = std::find_if(Pads.begin(), Pads.end(), [&](SDL_GameController* pad) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == event.cdevice.which;
      });
      if (gone != Pads.end()) {
        SDL_GameControllerClose(*gone);
        Pads.erase(gone);
      }
      break;
    }
    default:
      break;
  }
}

bool CSdlInput::IsKeyDown(int virtualKey) const {
  if ((TappedKeys & KeyBit(virtualKey)) != 0) return true;
  const SDL_Scancode scancode = ScancodeOf(virtualKey);
  if (Keyboard != nullptr && scancode != SDL_SCANCODE_UNKNOWN && Keyboard[scancode] != 0) {
    return true;
  }
  return std::any_of(Pads.begin(), Pads.end(), [&](SDL_GameController* pad) {
    return GamepadHoldsKey(ReadGamepad(pad), virtualKey);
  });
}

bool CSdlInput::AnyKeyAfterRelease(bool& released) {
  if (!released) {
    // Whatever was held when the wait began doesn't count.
    released = !AnyInputDown();
    KeyWentDown = false;
    return false;
  }
  return KeyWentDown || AnyInputDown();
}

bool CSdlInput::AnyInputDown() const {
  int keyCount = 0;
  const Uint8* keys = SDL_GetKeyboardState(&keyCount);
  if (std::any_of(keys, keys + keyCount, [](Uint8 down) { return down != 0; })) return true;
  return std::any_of(Pads.begin(), Pads.end(), AnyButtonDown);
}
