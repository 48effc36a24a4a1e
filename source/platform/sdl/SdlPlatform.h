// The platform backend of the real game: an SDL2 window and renderer, PNG
// pictures, SDL2_ttf text, sound effects and FluidSynth's MIDI music mixed on
// SDL's audio thread, keyboard and gamepads.
// SDL's headers stay inside this directory's other files; nothing here needs them.
//
// Where each part lives:
//   SdlPlatform.cpp      CSdlPlatform: start-up and shutdown order, the event pump
//                        and WaitForAnyKey, each operation (and each of the
//                        options screen's, COptionsDevice) handed to its part
//   SdlShared.h          what the parts share: the renderer, the offscreen flag
//   SdlWindow.*          window, renderer, back buffer, presenting (paced by
//                        the frame pacer), its size, fullscreen, focus and
//                        closing, clock and Sleep, FitPicture,
//                        ChangeToDataDirectory, SaveBackBuffer
//   SdlDesktopName.*     the window's class and legacy title, as the desktop reads them
//   SdlPictures.*        textures, LoadImageFile, LoadImageDivided, DrawImage
//   SdlPictureDecoder.*  decoding and trimming pictures, and the thread that
//                        does it ahead of the game once the title is shown
//   SdlPng.*             reading and writing PNG files (libpng)
//   SdlText.*            the font and DrawText, with the dark outline of light text
//                        (the scenes' texts larger, on a strip: SdlPlatform.cpp)
//   SdlGlyphAtlas.*      the textures the glyphs are kept in
//   SdlAudio.*           the sound: bringing it up, the device, effects and
//                        tunes asked for by the frame loop, the player's volumes
//   SdlMixer.*           what is heard: the effects, the music, their gains
//                        and the limiter under full scale
//   SdlSynth.*           the music: one FluidSynth synthesiser and the tunes
//   SdlFluidSynth.*      FluidSynth's calls, from the library opened with dlopen
//   SdlSoundFont.*       the presets the tunes use, and the soundfont cut to them
//   SdlInput.*           keyboard and gamepads, the keys and buttons bound to
//                        the game keys, IsKeyDown, GamepadHoldsKey, the presses
//                        of a pump, key labels and the key part of WaitForAnyKey
//
// Start-up: only the window, the keyboard and the font come up before the
// title, whose pictures are decoded as it draws them; the first present waits
// for its first drawn frame. The rest (gamepads, the other pictures, sound and
// music) comes up right after that, off the frame loop's path.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "OptionsDevice.h"
#include "Platform.h"

// Where the game's picture lands inside a window's drawable area, in pixels.
struct PictureViewport {
  int x;
  int y;
  int width;
  int height;
};

// Largest whole-number enlargement of the picture that fits the window, centred;
// a window too small for even one picture gets the largest fit that keeps the
// aspect ratio instead. The bands around it stay black.
PictureViewport FitPicture(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight);

// A gamepad as far as the game's seven keys are concerned: its buttons by
// place (PAD_SOUTH and on) and its left stick. Axes run from -32768 to 32767,
// down and right positive.
struct GamepadState {
  std::array<bool, PAD_BUTTON_COUNT> buttons{};
  int leftStickX = 0;
  int leftStickY = 0;
};

// Whether the pad holds the game key with that virtual-key code: the button
// bound to it, or for a cursor key also the left stick. Unless rebound the
// d-pad is the cursor keys, south is Z, east is X and Start is Escape.
bool GamepadHoldsKey(const GamepadState& pad, int virtualKey, int padButton);

// Moves the working directory to where data/ is, so that the game's relative
// paths work however it was started: the current directory, beside the
// executable, the source tree above a build directory, or the install prefix
// (share/verkuolin, or share/games/verkuolin beside a games/ directory).
void ChangeToDataDirectory();

class CSdlPlatform final : public CPlatformBackend, public COptionsDevice {
 public:
  CSdlPlatform();
  ~CSdlPlatform() override;
  CSdlPlatform(const CSdlPlatform&) = delete;
  CSdlPlatform& operator=(const CSdlPlatform&) = delete;

  void ChangeWindowMode(bool windowed) override;
  void SetScreenMode(int width, int height, int bits, int hz) override;
  void SetRunWhileInactive(bool run) override;
  void SetWindowTitle(const char* utf8Title) override;
  int StartPlatform() override;
  int EndPlatform() override;
  void SetDrawToBackBuffer() override;
  int PresentFrame() override;
  int PumpMessages() override;
  int ClearBackBuffer() override;
  int MillisecondClock() override;
  void WaitForAnyKey() override;

  int LoadImageFile(const char* path) override;
  int LoadImageDivided(const char* path, int cells, int across, int down, int width, int height,
                       int* handles) override;
  int LoadSoundFile(const char* path, int buffers) override;
  void PlaySoundEffect(int sound) override;
  void PlayMusicFile(const char* path) override;
  void StopMusicFile() override;
  void PlayMusicFrom(const char* path, int milliseconds) override;

  void DrawImage(int x, int y, int image) override;
  void DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) override;

  bool IsKeyDown(int virtualKey) override;
  void Sleep(int milliseconds) override;
  void PostQuitMessage(int exitCode) override;

  void SetVolumes(int music, int effects) override;
  void SetWindowScale(int scale) override;
  int LargestWindowScale() override;
  void SetPacing(int pacing) override;
  void SetFullscreen(bool fullscreen) override;
  bool IsFullscreen() override;
  void BindKey(int virtualKey, int scancode, int padButton) override;
  void TakePresses(std::vector<SPress>& presses) override;
  bool IsScancodeDown(int scancode) override;
  std::string KeyLabel(int scancode) override;
  bool PadConnected() override;
  bool TakeFocusLoss() override;
  void TapKey(int virtualKey) override;

  // Before start-up: draw with SDL's renderer of this name ("opengl",
  // "opengles2", "software"), as SDL_RENDER_DRIVER would, rather than the one
  // the game chooses. Which one draws is then said on standard error.
  static void AskForRenderer(const std::string& name);
  // Called before StartPlatform: draw without a display, for pictures saved
  // with SaveBackBuffer. SDL's dummy video driver and its software renderer
  // stand in for the window; there is no sound and no gamepad.
  void UseOffscreen();
  // Writes the back buffer as the game has drawn it so far (640x480 unscaled,
  // without the window's bands) to a PNG file.
  bool SaveBackBuffer(const char* pngPath);
  // Brings up at once what otherwise comes up after the first frame (every
  // picture, the sound and the music) and waits for it: for tools and tests
  // that need everything in place before they draw or play.
  void FinishStartUp();
  // Presents at once, without vsync or waiting: for tools that time frames themselves.
  void StopPacing();

 private:
  struct State;
  std::unique_ptr<State> Self;
};
