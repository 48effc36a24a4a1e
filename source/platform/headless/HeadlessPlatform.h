// The headless backend: no window and no audio, a deterministic clock, keys
// from a script, and a record of what each pass draws and plays.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform.h"

// One recorded call of a drawing or sound operation.
struct SPlatformEvent {
  enum EOp : std::uint8_t { Text, Sound, Music, MusicStop, Quit, Image };

  EOp Op;
  int X;
  int Y;
  std::uint32_t Colour;  // 0xRRGGBB, for Text
  int Resource;          // loaded resource index, for Sound and Image
  int Cell;              // sheet cell of an Image, -1 for a whole image
  const char* String;    // Text: the formatted text; Music: the path; valid for the pass
};

// The tune the backend would be playing: what was last started, and from where.
struct SMusicNow {
  std::string Path;  // empty when none plays
  int FromMs = 0;    // where in the tune it started: 0 from PlayMusicFile
  bool operator==(const SMusicNow&) const = default;
};

class CHeadlessPlatform;

// Drives a headless run: keys before each pass, the record after it.
class CHeadlessObserver {
 public:
  virtual ~CHeadlessObserver() = default;
  // Before pass `frame`; sets the keys that are down during it. False ends the run.
  virtual bool BeginPass(int frame, CHeadlessPlatform& platform) = 0;
  // After pass `frame` has drawn everything, its overlay included.
  virtual void EndPass(int frame, const CHeadlessPlatform& platform) = 0;
};

class CHeadlessPlatform final : public CPlatformBackend {
 public:
  static constexpr int ClockStart = 1000000;  // milliseconds at start-up
  static constexpr std::int32_t ClockMask = 0x7fffffff;

  CHeadlessPlatform();

  void SetObserver(CHeadlessObserver* observer) { Observer = observer; }
  void SetKeyDown(int virtualKey, bool down) { KeysDown[virtualKey & 0xff] = down; }
  void ReleaseAllKeys() { KeysDown.reset(); }
  // Moves the clock, which like a real one counts modulo 2^31.
  void SetClock(std::int32_t milliseconds) { Clock = milliseconds & ClockMask; }

  // What the current pass has drawn and played so far, in call order.
  const std::vector<SPlatformEvent>& Events() const { return Recorded; }
  void ClearEvents();
  // The path a resource was loaded from.
  const std::string& ResourcePath(int resource) const { return Resources[resource].Path; }
  // Whether a sheet handle or a whole image, and which resource it came from.
  int ImageResource(int image) const { return Images[image].Resource; }
  int ImageCell(int image) const { return Images[image].Cell; }
  int SoundResource(int sound) const { return Sounds[sound]; }
  bool QuitPosted() const { return Quit; }
  // The music as it stands: PlayMusicFile, StopMusicFile and PlayMusicFrom all
  // change it, and only the first two are also events of the pass.
  const SMusicNow& Music() const { return MusicNow; }

  void ChangeWindowMode(bool) override {}
  void SetScreenMode(int, int, int, int) override {}
  void SetRunWhileInactive(bool) override {}
  void SetWindowTitle(const char*) override {}
  int StartPlatform() override { return 0; }
  int EndPlatform() override { return 0; }
  void SetDrawToBackBuffer() override {}
  int PresentFrame() override;
  int PumpMessages() override;
  int ClearBackBuffer() override;
  int MillisecondClock() override { return Clock; }
  void WaitForAnyKey() override {}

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

  bool IsKeyDown(int virtualKey) override { return KeysDown[virtualKey & 0xff]; }
  void Sleep(int milliseconds) override {
    SetClock(static_cast<std::int32_t>(static_cast<std::uint32_t>(Clock) +
                                       static_cast<std::uint32_t>(milliseconds)));
  }
  void PostQuitMessage(int) override;

 private:
  struct SResource {
    std::string Path;
  };
  struct SImage {
    int Resource;
    int Cell;
  };

  int AddResource(const char* path);
  // A copy of `text` that lasts until the pass's record is cleared.
  const char* KeepString(const char* text);
  SPlatformEvent& Record(SPlatformEvent::EOp op);

  CHeadlessObserver* Observer = nullptr;
  std::int32_t Clock = ClockStart;
  int PassesBegun = 0;
  bool PassOpen = false;  // a pass has drawn since the last present
  bool Quit = false;
  SMusicNow MusicNow;
  std::bitset<256> KeysDown;
  std::vector<SResource> Resources;
  std::vector<SImage> Images;
  std::vector<int> Sounds;
  std::vector<SPlatformEvent> Recorded;
  // The texts of the recorded events, kept apart so that an image event stays small.
  std::unique_ptr<char[]> Strings;
  std::size_t StringsUsed = 0;
};
