/*
 * Forwards the game's platform calls to the one installed backend, so callers use plain functions
 * whichever backend runs. SetPlatformBackend must come first, since the forwarding calls use the
 * pointer without a null check. Three operations do work of their own here: packing a colour,
 * formatting text and turning a key's state into a Windows-style word.
 */
#include "Platform.h"

#include <cstdarg>
#include <cstdio>

namespace {
CPlatformBackend* Backend = nullptr;

// Longer than any line the game draws; formatting needs no heap.
constexpr int TextBufferBytes = 512;
}  // namespace

// Keeps the bare pointer: the backend must outlive the calls made through it, and replacing it
// deletes nothing.
void SetPlatformBackend(CPlatformBackend* backend) { Backend = backend; }
CPlatformBackend* GetPlatformBackend() { return Backend; }

void ChangeWindowMode(bool windowed) { Backend->ChangeWindowMode(windowed); }
void SetScreenMode(int width, int height, int bits, int hz) {
  Backend->SetScreenMode(width, height, bits, hz);
}
void SetRunWhileInactive(bool run) { Backend->SetRunWhileInactive(run); }
void SetWindowTitle(const char* utf8Title) { Backend->SetWindowTitle(utf8Title); }
int StartPlatform() { return Backend->StartPlatform(); }
int EndPlatform() { return Backend->EndPlatform(); }
void SetDrawToBackBuffer() { Backend->SetDrawToBackBuffer(); }
int PresentFrame() { return Backend->PresentFrame(); }
int PumpMessages() { return Backend->PumpMessages(); }
int ClearBackBuffer() { return Backend->ClearBackBuffer(); }
int MillisecondClock() { return Backend->MillisecondClock(); }
void WaitForAnyKey() { Backend->WaitForAnyKey(); }

int LoadImageFile(const char* path) { return Backend->LoadImageFile(path); }
int LoadImageDivided(const char* path, int cells, int across, int down, int width, int height,
                     int* handles) {
  return Backend->LoadImageDivided(path, cells, across, down, width, height, handles);
}
int LoadSoundFile(const char* path, int buffers) { return Backend->LoadSoundFile(path, buffers); }
void PlaySoundEffect(int sound) { Backend->PlaySoundEffect(sound); }
void PlayMusicFile(const char* path) { Backend->PlayMusicFile(path); }
void StopMusicFile() { Backend->StopMusicFile(); }

void DrawImage(int x, int y, int image) { Backend->DrawImage(x, y, image); }

std::uint32_t ColorOf(int red, int green, int blue) {
  // Each channel keeps its low 8 bits, so 256 becomes 0; (255, 128, 0) gives 0xFF8000.
  return (static_cast<std::uint32_t>(red & 0xff) << 16) |
         (static_cast<std::uint32_t>(green & 0xff) << 8) | static_cast<std::uint32_t>(blue & 0xff);
}

void DrawTextFormatted(int x, int y, std::uint32_t colour, const char* format, ...) {
  // vsnprintf cuts the text after 511 bytes. The buffer is gone on return, so a backend that
  // records the text must copy it.
  char text[TextBufferBytes];
  va_list args;
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start is just above
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Backend->DrawText(x, y, colour, text);
}

std::int16_t GetAsyncKeyState(int virtualKey) {
  // As a signed 16-bit value this is -32768, so a sign test and a mask with 0x8000 both see a held
  // key.
  return Backend->IsKeyDown(virtualKey) ? static_cast<std::int16_t>(0x8000) : 0;
}
void Sleep(int milliseconds) { Backend->Sleep(milliseconds); }
void PostQuitMessage(int exitCode) { Backend->PostQuitMessage(exitCode); }
