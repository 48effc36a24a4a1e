// The platform layer: the operations the game core calls to reach the window,
// the back buffer, images, text, sound, music, the keyboard and the clock.
// A backend implements them; the executable chooses one before WinMain runs.
#pragma once

#include <cstdint>

// Windows virtual-key codes of the keys the game polls.
enum : int {
  // Escape in its place on the keyboard, whatever PAUSE is bound to: it stops a
  // replay being watched. Windows leaves the code unassigned.
  VK_VIEWER_ESCAPE = 7,
  VK_TAB = 9,  // held while watching a replay: four times as fast
  VK_ESCAPE = 27,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
  VK_X = 'X',
  VK_Z = 'Z',
};

// One backend: a real window (SDL) or the headless recorder.
class CPlatformBackend {
 public:
  virtual ~CPlatformBackend() = default;

  virtual void ChangeWindowMode(bool windowed) = 0;
  virtual void SetScreenMode(int width, int height, int bits, int hz) = 0;
  virtual void SetRunWhileInactive(bool run) = 0;
  virtual void SetWindowTitle(const char* utf8Title) = 0;
  virtual int StartPlatform() = 0;
  virtual int EndPlatform() = 0;
  virtual void SetDrawToBackBuffer() = 0;
  virtual int PresentFrame() = 0;
  virtual int PumpMessages() = 0;
  virtual int ClearBackBuffer() = 0;
  virtual int MillisecondClock() = 0;
  virtual void WaitForAnyKey() = 0;

  virtual int LoadImageFile(const char* path) = 0;
  virtual int LoadImageDivided(const char* path, int cells, int across, int down, int width,
                               int height, int* handles) = 0;
  virtual int LoadSoundFile(const char* path, int buffers) = 0;
  virtual void PlaySoundEffect(int sound) = 0;
  virtual void PlayMusicFile(const char* path) = 0;
  virtual void StopMusicFile() = 0;
  // The tune as PlayMusicFile would be playing it had it been called
  // `milliseconds` ago: from the place it has reached, or nothing when it
  // would have ended. For a viewer that moves about in a replay; the rules
  // never call it.
  virtual void PlayMusicFrom(const char* path, int milliseconds) = 0;

  virtual void DrawImage(int x, int y, int image) = 0;
  // Draws text that is already formatted (UTF-8), top-left corner at (x, y).
  virtual void DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) = 0;

  virtual bool IsKeyDown(int virtualKey) = 0;
  virtual void Sleep(int milliseconds) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
};

// Installs the backend that every operation below goes to; null uninstalls it.
void SetPlatformBackend(CPlatformBackend* backend);
CPlatformBackend* GetPlatformBackend();

void ChangeWindowMode(bool windowed);
void SetScreenMode(int width, int height, int bits, int hz);
void SetRunWhileInactive(bool run);
void SetWindowTitle(const char* utf8Title);
int StartPlatform();
int EndPlatform();
void SetDrawToBackBuffer();
int PresentFrame();
int PumpMessages();
int ClearBackBuffer();
int MillisecondClock();
void WaitForAnyKey();

int LoadImageFile(const char* path);
int LoadImageDivided(const char* path, int cells, int across, int down, int width, int height,
                     int* handles);
int LoadSoundFile(const char* path, int buffers);
void PlaySoundEffect(int sound);
void PlayMusicFile(const char* path);
void StopMusicFile();

void DrawImage(int x, int y, int image);
// 0xRRGGBB.
std::uint32_t ColorOf(int red, int green, int blue);
void DrawTextFormatted(int x, int y, std::uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Bit 15 set while the key is down, as the Windows call reports it.
std::int16_t GetAsyncKeyState(int virtualKey);
void Sleep(int milliseconds);
void PostQuitMessage(int exitCode);
