#include "SdlInput.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "SdlPlatform.h"

namespace {

// The stick must lean this far (40% of its travel) before it counts as a press,
// so a worn stick resting off-centre doesn't steer the ship.
constexpr int StickDeadZone = 13107;

// The game's seven keys, as bits of a mask.
constexpr int GameKeys[] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_Z, VK_X, VK_ESCAPE};

// Presses kept for one pump: more than fingers can make in a frame.
constexpr std::size_t MostPresses = 64;

// The interface numbers a pad's buttons as SDL does, so a place passes through
// unchanged; and keys by their HID usage, as SDL's scancodes do.
constexpr bool Same(int ours, int sdl) { return ours == sdl; }
static_assert(Same(PAD_BUTTON_COUNT, SDL_CONTROLLER_BUTTON_MAX) &&
              Same(PAD_SOUTH, SDL_CONTROLLER_BUTTON_A) &&
              Same(PAD_START, SDL_CONTROLLER_BUTTON_START) &&
              Same(PAD_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) &&
              Same(PAD_TOUCHPAD, SDL_CONTROLLER_BUTTON_TOUCHPAD));
static_assert(Same(SCANCODE_Z, SDL_SCANCODE_Z) && Same(SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE) &&
              Same(SCANCODE_UP, SDL_SCANCODE_UP) && Same(SCANCODE_F11, SDL_SCANCODE_F11) &&
              Same(SCANCODE_COUNT, SDL_NUM_SCANCODES));

int GameKeyIndex(int virtualKey) {
  for (int i = 0; i < static_cast<int>(std::size(GameKeys)); i++) {
    if (GameKeys[i] == virtualKey) return i;
  }
  return -1;
}

unsigned KeyBit(int virtualKey) {
  const int i = GameKeyIndex(virtualKey);
  return i < 0 ? 0 : 1U << i;
}

GamepadState ReadGamepad(SDL_GameController* pad) {
  GamepadState state;
  for (int button = 0; button < PAD_BUTTON_COUNT; button++) {
    state.buttons[button] =
        SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button)) != 0;
  }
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

bool GamepadHoldsKey(const GamepadState& pad, int virtualKey, int padButton) {
  if (padButton >= 0 && padButton < PAD_BUTTON_COUNT && pad.buttons[padButton]) return true;
  switch (virtualKey) {
    case VK_LEFT:
      return pad.leftStickX <= -StickDeadZone;
    case VK_RIGHT:
      return pad.leftStickX >= StickDeadZone;
    case VK_UP:
      return pad.leftStickY <= -StickDeadZone;
    case VK_DOWN:
      return pad.leftStickY >= StickDeadZone;
    default:
      return false;
  }
}

CSdlInput::CSdlInput()
    : Bindings{{{SDL_SCANCODE_LEFT, PAD_DPAD_LEFT},
                {SDL_SCANCODE_UP, PAD_DPAD_UP},
                {SDL_SCANCODE_RIGHT, PAD_DPAD_RIGHT},
                {SDL_SCANCODE_DOWN, PAD_DPAD_DOWN},
                {SDL_SCANCODE_Z, PAD_SOUTH},
                {SDL_SCANCODE_X, PAD_EAST},
                {SDL_SCANCODE_ESCAPE, PAD_START}}} {
  Presses.reserve(MostPresses);
}

void CSdlInput::SetHints() {
  // Position, not label: south is Z on every pad, Nintendo's included.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  // The game reads keys, never text, yet SDL opens an X input method, and
  // Xlib's parses the locale's whole compose table for it: 18 ms of the
  // start-up here, of which SDL has no hint to spare us. With an empty table
  // the method opens in a tenth of a millisecond. A table the player has
  // chosen is left as it is.
  SDL_setenv("XCOMPOSEFILE", "/dev/null", 0);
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
      TappedKeys |= BitsOfScancode(event.key.keysym.scancode);
      if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) EscapeTapped = true;
      if (Presses.size() < MostPresses) {
        Presses.push_back(
            SPress{false, event.key.keysym.scancode, (event.key.keysym.mod & KMOD_SHIFT) != 0});
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      KeyWentDown = true;
      TappedKeys |= BitsOfButton(event.cbutton.button);
      if (Presses.size() < MostPresses) Presses.push_back(SPress{true, event.cbutton.button});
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
  // Tab speeds up a replay being watched and Escape stops it: the viewer's
  // keys, in their fixed places.
  if (virtualKey == VK_TAB) return Keyboard != nullptr && Keyboard[SDL_SCANCODE_TAB] != 0;
  if (virtualKey == VK_VIEWER_ESCAPE) {
    return EscapeTapped || (Keyboard != nullptr && Keyboard[SDL_SCANCODE_ESCAPE] != 0);
  }
  const int key = GameKeyIndex(virtualKey);
  if (key < 0) return false;
  if ((TappedKeys & KeyBit(virtualKey)) != 0) return true;
  const Binding& binding = Bindings[key];
  if (Keyboard != nullptr && binding.key != SDL_SCANCODE_UNKNOWN && Keyboard[binding.key] != 0) {
    return true;
  }
  return std::any_of(Pads.begin(), Pads.end(), [&](SDL_GameController* pad) {
    return GamepadHoldsKey(ReadGamepad(pad), virtualKey, binding.padButton);
  });
}

bool CSdlInput::IsScancodeDown(int scancode) const {
  return Keyboard != nullptr && scancode > 0 && scancode < SDL_NUM_SCANCODES &&
         Keyboard[scancode] != 0;
}

unsigned CSdlInput::BitsOfScancode(SDL_Scancode scancode) const {
  unsigned bits = 0;
  for (std::size_t i = 0; i < Bindings.size(); i++) {
    if (Bindings[i].key == scancode) bits |= 1U << i;
  }
  return bits;
}

unsigned CSdlInput::BitsOfButton(int button) const {
  unsigned bits = 0;
  for (std::size_t i = 0; i < Bindings.size(); i++) {
    if (Bindings[i].padButton == button) bits |= 1U << i;
  }
  return bits;
}

void CSdlInput::Bind(int virtualKey, int scancode, int padButton) {
  const int key = GameKeyIndex(virtualKey);
  if (key < 0) return;
  if (scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES) {
    Bindings[key].key = static_cast<SDL_Scancode>(scancode);
  }
  if (padButton >= 0 && padButton < PAD_BUTTON_COUNT) Bindings[key].padButton = padButton;
}

void CSdlInput::Tap(int virtualKey) { TappedKeys |= KeyBit(virtualKey); }

void CSdlInput::TakePresses(std::vector<SPress>& presses) {
  presses.assign(Presses.begin(), Presses.end());
  Presses.clear();
}

std::string CSdlInput::KeyLabel(int scancode) {
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return "?";
  const auto place = static_cast<SDL_Scancode>(scancode);
  // What the layout puts there; a key the layout leaves blank goes by its place.
  const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode(place));
  if (name == nullptr || *name == 0) name = SDL_GetScancodeName(place);
  if (name == nullptr || *name == 0) return "#" + std::to_string(scancode);
  return name;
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
