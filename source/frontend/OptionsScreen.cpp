#include "OptionsScreen.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "InputDisplay.h"
#include "KeyNames.h"
#include "Platform.h"
#include "ReplayRecorder.h"
#include "Scene.h"
#include "SceneQuery.h"
#include "ShtGame.h"
#include "TitleScores.h"
#include "VeilLayout.h"

namespace {

using namespace veil;

const char* const PreviewTune = "data/sound/hosinokirameki.mid";

// Beside the veil's layout: the pad's column; the settings a line apart, and
// the keys under the veil's second rule (y 246).
constexpr int PadX = 340;
constexpr int LineSpacing = 17;
constexpr int KeyHeaderY = FirstLineY + LineSpacing * COptionsScreen::LineFirstKey + 10;
constexpr int FirstKeyY = KeyHeaderY + LineSpacing;
constexpr int KeySpacing = LineSpacing;
// The hint on the title, in the field's bottom-left corner: clear of the
// overlay above, the menu and the score list in the middle, and the panel.
constexpr int HintX = 8;
constexpr int HintY = 456;
// The waiting mark blinks on and off every this many frames.
constexpr int BlinkFrames = 16;

constexpr int VirtualKeys[KEY_COUNT] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_Z, VK_X, VK_ESCAPE};
// The game keys' lines, then RETRY's.
const char* const KeyLabels[KEY_COUNT + 1] = {"LEFT", "UP",   "RIGHT", "DOWN",
                                              "FIRE", "SKIP", "PAUSE", "RETRY"};

// Play goes on and Escape would pause it: the stage runs and nothing stands
// over it (a pause, a countdown, the game over, the stage clear, the ending).
bool InPlay() {
  return Game != nullptr && HasScene<CStage>() && !HasScene<CPause>() && !HasScene<CContinue>() &&
         !HasScene<CGameOver>() && !HasScene<CStageClear>() && !HasScene<CEnding>();
}

bool AnyKeyDown() {
  return std::any_of(std::begin(KeyState), std::end(KeyState),
                     [](std::int32_t state) { return state == KEY_PUSH || state == KEY_HOLD; });
}

std::string VolumeBar(int volume) {
  std::string bar;
  for (int i = 0; i < MaxVolume; i++) bar += i < volume ? "■" : "□";
  return bar + " " + std::to_string(volume);
}

const char* ScaleText(int scale) {
  switch (scale) {
    case 1:
      return "×1";
    case 2:
      return "×2";
    case 3:
      return "×3";
    default:
      return "FIT";
  }
}

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

// The window sizes offered, in the order Left and Right step through them:
// each whole multiple whose window fits the screen, then FIT.
std::vector<int> OfferedScales(int largest) {
  std::vector<int> scales;
  for (int scale = 1; scale <= MaxWindowScale; scale++) {
    if (scale == 1 || scale <= largest) scales.push_back(scale);
  }
  scales.push_back(WindowScaleFit);
  return scales;
}

// The pacings as the screen names them, in PACING_ order.
const char* const PacingLabels[PACING_COUNT] = {"AUTO", "DISPLAY", "16 MS"};

}  // namespace

COptionsScreen::COptionsScreen(COptionsDevice& device, CSettingsFile& file,
                               const SSettings& settings)
    : Device(device), File(file), Current(settings), DeviceFullscreen(settings.Fullscreen) {
  Device.SetVolumes(Current.MusicVolume, Current.EffectsVolume);
  Device.SetWindowScale(Current.WindowScale);
  Device.SetFullscreen(Current.Fullscreen);
  Device.SetPacing(Current.Pacing);
  for (int key = 0; key < KEY_COUNT; key++) {
    Device.BindKey(VirtualKeys[key], Current.Keys[key], Current.PadButtons[key]);
  }
}

void COptionsScreen::Started() {
  ShowFrameRate(Current.ShowFrameRate);
  Blip = LoadSoundFile(BlipSound, 1);
  Veil = LoadImageFile(VeilPicture);
  DeviceFullscreen = Device.IsFullscreen();
  Open = false;
  Capturing = -1;
  Previewing = false;
  FocusPausePending = false;
}

bool COptionsScreen::PressedKey(int scancode) const {
  return std::any_of(Presses.begin(), Presses.end(),
                     [scancode](const SPress& p) { return !p.Pad && p.Code == scancode; });
}

void COptionsScreen::BeforeKeys() {
  Device.TakePresses(Presses);

  const bool fullscreen = Device.IsFullscreen();
  if (fullscreen != DeviceFullscreen) {
    DeviceFullscreen = fullscreen;
    if (Current.Fullscreen != fullscreen) {
      Current.Fullscreen = fullscreen;
      File.Save(Current);
    }
  }

  // The pause comes as one pass of Escape down, exactly as a player's own
  // press: the rules open it, and a recording replays it. A held Escape
  // would not read as pushed, so the press waits until it is up.
  if (Device.TakeFocusLoss() && Current.PauseOnFocusLoss && InPlay()) FocusPausePending = true;
  if (FocusPausePending) {
    if (!InPlay()) {
      FocusPausePending = false;
    } else if (KeyState[KEY_ESC] == KEY_OFF || KeyState[KEY_ESC] == KEY_PULL) {
      Device.TapKey(VK_ESCAPE);
      FocusPausePending = false;
    }
  }

  const bool padOpens = std::any_of(Presses.begin(), Presses.end(),
                                    [](const SPress& p) { return p.Pad && p.Code == PAD_BACK; });
  if (!Open && (PressedKey(SCANCODE_F1) || padOpens) && TitleShown()) {
    Open = true;
    JustOpened = true;
    Line = LineMusic;
    Capturing = -1;
    WaitForRelease = false;
  }
}

bool COptionsScreen::MovesGame() {
  if (!Open) return true;
  if (JustOpened) {
    JustOpened = false;
  } else if (Capturing >= 0) {
    HandleCapture();
  } else {
    HandleMenu();
  }
  UpdatePreview();
  return false;
}

void COptionsScreen::HandleMenu() {
  if (WaitForRelease) {
    if (AnyKeyDown()) return;
    WaitForRelease = false;
  }
  // Escape closes the screen also when the pause has gone to another key,
  // unless Escape itself has become another game key.
  const bool escapeFree =
      std::find(Current.Keys.begin(), Current.Keys.end(), SCANCODE_ESCAPE) == Current.Keys.end();
  const bool padCloses = std::any_of(Presses.begin(), Presses.end(),
                                     [](const SPress& p) { return p.Pad && p.Code == PAD_BACK; });
  if (Pushed(KEY_ESC) || PressedKey(SCANCODE_F1) || (escapeFree && PressedKey(SCANCODE_ESCAPE)) ||
      padCloses) {
    Open = false;
    return;
  }
  if (Pushed(KEY_UP) && Line > 0) Line--;
  if (Pushed(KEY_DOWN) && Line < LineCount - 1) Line++;
  if (Pushed(KEY_LEFT)) {
    Change(-1);
  } else if (Pushed(KEY_RIGHT)) {
    Change(1);
  } else if (Pushed(KEY_Z)) {
    Change(0);
  }
}

// Left and Right step a value and stop at its ends; Z steps it forward and
// comes round again, or acts on a line that has no value.
void COptionsScreen::Change(int step) {
  const auto stepVolume = [step](int& volume) {
    const int before = volume;
    volume = step == 0 ? (volume + 1) % (MaxVolume + 1) : std::clamp(volume + step, 0, MaxVolume);
    return volume != before;
  };
  switch (Line) {
    case LineMusic:
      if (!stepVolume(Current.MusicVolume)) return;
      Device.SetVolumes(Current.MusicVolume, Current.EffectsVolume);
      break;
    case LineEffects:
      if (!stepVolume(Current.EffectsVolume)) return;
      Device.SetVolumes(Current.MusicVolume, Current.EffectsVolume);
      PlaySoundEffect(Blip);
      break;
    case LineDemoSound:
      Current.DemoSound = !Current.DemoSound;
      break;
    case LineWindowScale: {
      const std::vector<int> scales = OfferedScales(Device.LargestWindowScale());
      const int count = static_cast<int>(scales.size());
      const auto found = std::find(scales.begin(), scales.end(), Current.WindowScale);
      int next = 0;
      if (found == scales.end()) {
        // A size too large for this screen, from the file or another screen:
        // Left goes to the largest that fits, Right and Z to FIT.
        next = step < 0 ? count - 2 : count - 1;
      } else {
        const auto at = static_cast<int>(found - scales.begin());
        next = step == 0 ? (at + 1) % count : std::clamp(at + step, 0, count - 1);
        if (next == at) return;
      }
      Current.WindowScale = scales[static_cast<std::size_t>(next)];
      Device.SetWindowScale(Current.WindowScale);
      break;
    }
    case LineFullscreen:
      Current.Fullscreen = !Current.Fullscreen;
      Device.SetFullscreen(Current.Fullscreen);
      DeviceFullscreen = Device.IsFullscreen();
      break;
    case LineFrameRate:
      Current.ShowFrameRate = !Current.ShowFrameRate;
      ShowFrameRate(Current.ShowFrameRate);
      break;
    case LineFocusPause:
      Current.PauseOnFocusLoss = !Current.PauseOnFocusLoss;
      break;
    case LineHints:
      Current.ShowHints = !Current.ShowHints;
      break;
    case LinePacing: {
      const int next = step == 0 ? (Current.Pacing + 1) % PACING_COUNT
                                 : std::clamp(Current.Pacing + step, 0, PACING_COUNT - 1);
      if (next == Current.Pacing) return;
      Current.Pacing = next;
      Device.SetPacing(Current.Pacing);
      break;
    }
    case LineInputDisplay:
      Current.ShowInput = !Current.ShowInput;
      break;
    case LineDefaultKeys:
      if (step != 0) return;
      if (Current.Keys == DefaultKeys && Current.PadButtons == DefaultPadButtons &&
          Current.RetryKey == SSettings{}.RetryKey) {
        return;
      }
      Current.Keys = DefaultKeys;
      Current.PadButtons = DefaultPadButtons;
      Current.RetryKey = SSettings{}.RetryKey;
      for (int key = 0; key < KEY_COUNT; key++) {
        Device.BindKey(VirtualKeys[key], Current.Keys[key], Current.PadButtons[key]);
      }
      break;
    default:
      if (step == 0) Capturing = Line - LineFirstKey;
      return;
  }
  File.Save(Current);
}

void COptionsScreen::HandleCapture() {
  for (const SPress& press : Presses) {
    if (!press.Pad && press.Code == SCANCODE_ESCAPE) {
      Capturing = -1;
      WaitForRelease = true;
      return;
    }
    const char* reserved =
        press.Pad ? ReservedPadButtonUse(press.Code) : ReservedKeyUse(press.Code);
    if (reserved != nullptr) continue;
    if (Capturing == KEY_COUNT) {
      // RETRY is a key of its own (a pad's Back retries already): a button,
      // or a game key's key, is no answer, and the wait goes on.
      if (press.Pad ||
          std::find(Current.Keys.begin(), Current.Keys.end(), press.Code) != Current.Keys.end()) {
        continue;
      }
      Current.RetryKey = press.Code;
      File.Save(Current);
    } else {
      Bind(Capturing, press);
    }
    Capturing = -1;
    WaitForRelease = true;
    return;
  }
}

// A key already bound to another game key trades places with the old one, so
// that every game key keeps a key of its own.
void COptionsScreen::Bind(int gameKey, const SPress& press) {
  SKeyBindings& bindings = press.Pad ? Current.PadButtons : Current.Keys;
  const int old = bindings[gameKey];
  for (int& other : bindings) {
    if (other == press.Code) other = old;
  }
  if (!press.Pad && Current.RetryKey == press.Code) Current.RetryKey = old;
  bindings[gameKey] = press.Code;
  for (int key = 0; key < KEY_COUNT; key++) {
    Device.BindKey(VirtualKeys[key], Current.Keys[key], Current.PadButtons[key]);
  }
  File.Save(Current);
}

void COptionsScreen::UpdatePreview() {
  const bool wanted = Open && Line == LineMusic;
  if (wanted == Previewing) return;
  Previewing = wanted;
  if (wanted) {
    PlayMusicFile(PreviewTune);
  } else {
    StopMusicFile();
  }
}

void COptionsScreen::Stopping() {
  if (Previewing) StopMusicFile();
  Previewing = false;
}

void COptionsScreen::AfterDraw() {
  if (Open) {
    DrawScreen();
  } else if (TitleShown()) {
    DrawTextFormatted(HintX, HintY, White, "F1: OPTIONS");
  } else if (Current.ShowInput) {
    DrawInputDisplay(KeysDownNow(), EInputPlace::Panel);
  }
}

void COptionsScreen::DrawScreen() const {
  DrawImage(0, 0, Veil);
  DrawTextFormatted(LabelX, HeadingY, White, "OPTIONS");
  for (int line = 0; line < LineFirstKey; line++) {
    DrawLine(line, FirstLineY + LineSpacing * line);
  }
  const bool pad = Device.PadConnected();
  DrawTextFormatted(ValueX, KeyHeaderY, White, "KEYBOARD");
  if (pad) DrawTextFormatted(PadX, KeyHeaderY, White, "PAD");
  for (int line = LineFirstKey; line < LineCount; line++) {
    DrawLine(line, FirstKeyY + KeySpacing * (line - LineFirstKey));
  }

  // The help names the key that fire is bound to: it is the one that works here.
  const std::string fire = HintKeyName(Device.KeyLabel(Current.Keys[KEY_Z]));
  std::string about;
  switch (Line) {
    case LineMusic:
      about = "VOLUME OF THE TUNES";
      break;
    case LineEffects:
      about = "VOLUME OF THE SOUND EFFECTS";
      break;
    case LineDemoSound:
      about = "THE DEMO ON THE TITLE IS HEARD";
      break;
    case LineWindowScale:
      about = "WINDOW SIZE: EACH THAT FITS THE SCREEN, OR FIT";
      break;
    case LineFullscreen:
      about = "F11 OR ALT+ENTER SWITCH IT AT ANY TIME";
      break;
    case LineFrameRate:
      about = "THE FRAME RATE IN THE TOP LEFT CORNER";
      break;
    case LineFocusPause:
      about = "PAUSE WHEN THE WINDOW LOSES THE FOCUS";
      break;
    case LineHints:
      about = "KEY HINTS ON THE TITLE, THE COUNTDOWN, THE PAUSE";
      break;
    case LinePacing:
      about = "AUTO: WITH THE DISPLAY AT 60 HZ, ELSE 16 MS";
      break;
    case LineInputDisplay:
      about = "THE KEYS HELD, SHOWN ON THE PANEL";
      break;
    case LineDefaultKeys:
      about = fire + ": BACK TO THE KEYS THE GAME CAME WITH";
      break;
    case LineRetryKey:
      about = fire + ", THEN THE NEW KEY THAT RETRIES IN PRACTICE";
      break;
    default:
      about = fire + (pad ? ", THEN THE NEW KEY OR BUTTON" : ", THEN THE NEW KEY");
      break;
  }
  if (Capturing >= 0) {
    const bool button = pad && Capturing < KEY_COUNT;
    DrawTextFormatted(LabelX, AboutY, Red, "PRESS THE NEW %s FOR %s",
                      button ? "KEY OR BUTTON" : "KEY", KeyLabels[Capturing]);
    DrawTextFormatted(LabelX, HelpY, White, "ESC: CANCEL");
  } else {
    DrawTextFormatted(LabelX, AboutY, White, "%s", about.c_str());
    DrawTextFormatted(LabelX, HelpY, White, "↑↓: CHOOSE   ←→ %s: CHANGE   ESC: BACK", fire.c_str());
  }
}

void COptionsScreen::DrawLine(int line, int y) const {
  std::string label;
  std::string value;
  std::string padValue;
  switch (line) {
    case LineMusic:
      label = "MUSIC";
      value = VolumeBar(Current.MusicVolume);
      break;
    case LineEffects:
      label = "SOUND EFFECTS";
      value = VolumeBar(Current.EffectsVolume);
      break;
    case LineDemoSound:
      label = "DEMO SOUND";
      value = OnOff(Current.DemoSound);
      break;
    case LineWindowScale:
      label = "WINDOW SIZE";
      value = ScaleText(Current.WindowScale);
      break;
    case LineFullscreen:
      label = "FULLSCREEN";
      value = OnOff(Current.Fullscreen);
      break;
    case LineFrameRate:
      label = "FPS DISPLAY";
      value = OnOff(Current.ShowFrameRate);
      break;
    case LineFocusPause:
      label = "AUTO PAUSE";
      value = OnOff(Current.PauseOnFocusLoss);
      break;
    case LineHints:
      label = "HINTS";
      value = OnOff(Current.ShowHints);
      break;
    case LinePacing:
      label = "PACING";
      value = PacingLabels[Current.Pacing];
      break;
    case LineInputDisplay:
      label = "INPUT DISPLAY";
      value = OnOff(Current.ShowInput);
      break;
    case LineDefaultKeys:
      label = "DEFAULT KEYS";
      break;
    default: {
      const int key = line - LineFirstKey;
      label = KeyLabels[key];
      const bool retry = key == KEY_COUNT;
      value = Device.KeyLabel(retry ? Current.RetryKey : Current.Keys[key]);
      if (Device.PadConnected()) {
        padValue = PadButtonLabel(retry ? PAD_BACK : Current.PadButtons[key]);
      }
      if (key == Capturing) {
        const bool shown = (static_cast<std::uint32_t>(FrameNumber) / BlinkFrames) % 2 == 0;
        value = shown ? "？" : "";
        padValue = value;
      }
      break;
    }
  }
  const std::uint32_t colour = DrawLabel(y, label.c_str(), line == Line);
  if (!value.empty()) DrawTextFormatted(ValueX, y, colour, "%s", value.c_str());
  if (!padValue.empty()) DrawTextFormatted(PadX, y, colour, "%s", padValue.c_str());
}
