#include "SdlPlatform.h"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "SdlAudio.h"
#include "SdlInput.h"
#include "SdlPictures.h"
#include "SdlShared.h"
#include "SdlText.h"
#include "SdlWindow.h"

namespace {

constexpr Uint32 WaitPollMilliseconds = 100;
constexpr int MmapThresholdBytes = 128 * 1024;  // glibc's own starting value

// The scenes' texts (the "Get Ready", the pause, the continue countdown, the
// game over, the boss warning, the stage clear) are what a player must read
// at a glance over a busy field: drawn from the same corner in a larger size
// of the font, with a wider outline, on a soft dark strip. They are known by
// how they begin, and are white.
constexpr std::string_view SceneTexts[] = {"Get Ready", "Pause　",        "コンテニュー？",
                                           "GAMEOVER",  "！！WANING！！", "ステージクリア！"};
constexpr std::uint32_t SceneTextColour = 0xffffff;
constexpr int ScenePixels = 28;
constexpr int SceneOutlinePixels = 2;
constexpr int StripMargin = 6;     // pixels of strip around the text
constexpr Uint8 StripAlpha = 144;  // of 255: the field still shows through

bool IsSceneText(std::uint32_t colour, const char* utf8Text) {
  if ((colour & 0xffffff) != SceneTextColour || utf8Text == nullptr) return false;
  const std::string_view text(utf8Text);
  return std::any_of(std::begin(SceneTexts), std::end(SceneTexts),
                     [text](std::string_view scene) { return text.starts_with(scene); });
}

}  // namespace

struct CSdlPlatform::State {
  SSdlShared shared;
  CSdlWindow window{shared};
  CSdlPictures pictures{shared};
  CSdlText text{shared};
  // Opened when a scene first shows its text, off the start-up's path.
  CSdlText sceneText{shared, ScenePixels, SceneOutlinePixels};
  bool SceneTextOpened = false;
  CSdlAudio audio;
  CSdlInput input;

  // Whether anything has been drawn since start-up: until then a present
  // would only show a black window.
  bool Drawn = false;
  bool BroughtUp = false;

  int Start();
  void BringUp();
  void End();
  void HandleEvent(const SDL_Event& event);
  void DrawSceneText(int x, int y, std::uint32_t colour, const char* utf8Text);
};

// Only what the title needs comes up before it: the window, the keyboard and
// the font. Its pictures are decoded as it first draws them.
int CSdlPlatform::State::Start() {
  CSdlInput::SetHints();
  if (!window.Open()) {
    End();
    return -1;
  }
  input.OpenKeyboard();
  text.Open();
  return 0;
}

// The rest comes up once the title is shown, off the frame loop's path: the
// other pictures on the decoder's worker, the sound on a thread of its own;
// the first tune is not asked for before START, nor a picture drawn before
// it is ready. Offscreen the game is only drawn: no pads, nothing to hear.
void CSdlPlatform::State::BringUp() {
  if (BroughtUp) return;
  BroughtUp = true;
  pictures.StartDecoding();
  if (shared.Offscreen) return;
  CSdlInput::OpenPads();
  audio.StartBringUp();
}

void CSdlPlatform::State::End() {
  pictures.Close();
  audio.Close();
  // Each open font holds SDL_ttf up: only an opened one lets go of it.
  if (SceneTextOpened) sceneText.Close();
  SceneTextOpened = false;
  text.Close();
  input.Close();
  window.Close();
  Drawn = false;
  BroughtUp = false;
}

void CSdlPlatform::State::HandleEvent(const SDL_Event& event) {
  input.HandleEvent(event);
  window.HandleEvent(event);
}

void CSdlPlatform::State::DrawSceneText(int x, int y, std::uint32_t colour, const char* utf8Text) {
  if (!SceneTextOpened) {
    SceneTextOpened = true;
    sceneText.Open();
  }
  int width = 0;
  int height = 0;
  sceneText.Measure(utf8Text, width, height);
  if (width == 0 || shared.Renderer == nullptr) {
    text.DrawText(x, y, colour, utf8Text);
    return;
  }
  const SDL_Rect strip{x - StripMargin, y - StripMargin, width + 2 * StripMargin,
                       height + 2 * StripMargin};
  SDL_SetRenderDrawColor(shared.Renderer, 0, 0, 0, StripAlpha);
  SDL_RenderFillRect(shared.Renderer, &strip);
  sceneText.DrawText(x, y, colour, utf8Text);
}

CSdlPlatform::CSdlPlatform() : Self(std::make_unique<State>()) {
  // Pictures, their decoded copies and the synthesiser's buffers are large
  // blocks freed on other threads than made them: given back to the system
  // when freed, rather than left in a thread's heap (glibc raises its
  // threshold for that after the first such block unless it is fixed).
  mallopt(M_MMAP_THRESHOLD, MmapThresholdBytes);
  // One heap for every thread: the decoder's and the sound's threads work
  // once, at start-up, and a heap of their own would keep what they freed.
  mallopt(M_ARENA_MAX, 1);
}

CSdlPlatform::~CSdlPlatform() { Self->End(); }

void CSdlPlatform::ChangeWindowMode(bool windowed) { Self->window.SetWindowed(windowed); }

void CSdlPlatform::SetScreenMode(int width, int height, int /*bits*/, int /*hz*/) {
  // Colour depth and refresh rate are the display's business nowadays; only the
  // size of the picture matters.
  Self->window.SetScreenSize(width, height);
}

void CSdlPlatform::SetRunWhileInactive(bool run) { Self->window.SetRunWhileInactive(run); }

void CSdlPlatform::SetWindowTitle(const char* utf8Title) { Self->window.SetTitle(utf8Title); }

int CSdlPlatform::StartPlatform() {
  if (Self->window.IsOpen()) return 0;
  return Self->Start();
}

int CSdlPlatform::EndPlatform() {
  Self->End();
  return 0;
}

void CSdlPlatform::SetDrawToBackBuffer() {}

int CSdlPlatform::PresentFrame() {
  State& self = *Self;
  if (!self.Drawn) return self.window.IsOpen() ? 0 : -1;
  const int status = self.window.PresentFrame();
  self.BringUp();
  return status;
}

int CSdlPlatform::PumpMessages() {
  State& self = *Self;
  if (!self.window.IsOpen()) return -1;
  SDL_Event event;
  self.input.ForgetTaps();
  while (SDL_PollEvent(&event) != 0) self.HandleEvent(event);
  // A game that isn't to run in the background sleeps here until it is back.
  while (self.window.WaitsForFocus() && SDL_WaitEvent(&event) != 0) self.HandleEvent(event);
  self.audio.StartPendingTune();
  self.pictures.MakeDecoded();
  return self.window.Closing() ? -1 : 0;
}

int CSdlPlatform::ClearBackBuffer() { return Self->window.ClearBackBuffer(); }

int CSdlPlatform::MillisecondClock() { return CSdlWindow::MillisecondClock(); }

void CSdlPlatform::WaitForAnyKey() {
  State& self = *Self;
  bool released = false;
  while (self.window.IsOpen() && !self.window.Closing()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, WaitPollMilliseconds) != 0) {
      do {
        self.HandleEvent(event);
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          self.window.Repaint();
        }
      } while (SDL_PollEvent(&event) != 0);
    }
    if (self.input.AnyKeyAfterRelease(released)) return;
  }
}

int CSdlPlatform::LoadImageFile(const char* path) { return Self->pictures.LoadImageFile(path); }

int CSdlPlatform::LoadImageDivided(const char* path, int cells, int across, int down, int width,
                                   int height, int* handles) {
  return Self->pictures.LoadImageDivided(path, cells, across, down, width, height, handles);
}

int CSdlPlatform::LoadSoundFile(const char* path, int buffers) {
  return Self->audio.LoadSoundFile(path, buffers);
}

void CSdlPlatform::PlaySoundEffect(int sound) { Self->audio.PlaySoundEffect(sound); }

void CSdlPlatform::PlayMusicFile(const char* path) { Self->audio.PlayMusicFile(path); }

void CSdlPlatform::StopMusicFile() { Self->audio.StopMusicFile(); }

void CSdlPlatform::PlayMusicFrom(const char* path, int milliseconds) {
  Self->audio.PlayMusicFrom(path, milliseconds);
}

void CSdlPlatform::DrawImage(int x, int y, int image) {
  Self->Drawn = true;
  Self->pictures.DrawImage(x, y, image);
}

void CSdlPlatform::DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) {
  Self->Drawn = true;
  if (IsSceneText(colour, utf8Text)) {
    Self->DrawSceneText(x, y, colour, utf8Text);
  } else {
    Self->text.DrawText(x, y, colour, utf8Text);
  }
}

bool CSdlPlatform::IsKeyDown(int virtualKey) { return Self->input.IsKeyDown(virtualKey); }

void CSdlPlatform::Sleep(int milliseconds) { Self->window.Sleep(milliseconds); }

void CSdlPlatform::PostQuitMessage(int /*exitCode*/) { Self->window.PostQuit(); }

void CSdlPlatform::SetVolumes(int music, int effects) { Self->audio.SetVolumes(music, effects); }

void CSdlPlatform::SetWindowScale(int scale) { Self->window.SetScale(scale); }

int CSdlPlatform::LargestWindowScale() { return Self->window.LargestScale(); }

void CSdlPlatform::SetPacing(int pacing) {
  Self->window.SetPacing(pacing == PACING_DISPLAY ? EPacing::Display
                         : pacing == PACING_TIMER ? EPacing::Timer
                                                  : EPacing::Auto);
}

void CSdlPlatform::SetFullscreen(bool fullscreen) { Self->window.SetFullscreen(fullscreen); }

bool CSdlPlatform::IsFullscreen() { return Self->window.IsFullscreen(); }

void CSdlPlatform::BindKey(int virtualKey, int scancode, int padButton) {
  Self->input.Bind(virtualKey, scancode, padButton);
}

void CSdlPlatform::TakePresses(std::vector<SPress>& presses) { Self->input.TakePresses(presses); }

bool CSdlPlatform::IsScancodeDown(int scancode) { return Self->input.IsScancodeDown(scancode); }

std::string CSdlPlatform::KeyLabel(int scancode) { return CSdlInput::KeyLabel(scancode); }

bool CSdlPlatform::PadConnected() { return Self->input.PadConnected(); }

bool CSdlPlatform::TakeFocusLoss() { return Self->window.TakeFocusLoss(); }

void CSdlPlatform::TapKey(int virtualKey) { Self->input.Tap(virtualKey); }

void CSdlPlatform::AskForRenderer(const std::string& name) {
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, name.c_str(), SDL_HINT_OVERRIDE);
}

void CSdlPlatform::UseOffscreen() { Self->shared.Offscreen = true; }

void CSdlPlatform::FinishStartUp() {
  State& self = *Self;
  if (!self.window.IsOpen()) return;
  self.BringUp();
  self.pictures.MakeAll();
  self.audio.WaitUntilUp();
}

void CSdlPlatform::StopPacing() { Self->window.StopPacing(); }

bool CSdlPlatform::SaveBackBuffer(const char* pngPath) {
  return Self->window.SaveBackBuffer(pngPath);
}
