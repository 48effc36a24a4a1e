// The real game on the SDL backend with nobody at the keyboard, for tests that
// feed it damaged data files: keys come from a seed, passes are not paced, and
// the run ends after a fixed number of passes. The options screen rides along
// as in shtgame, so that what it loads is loaded here too (its settings file,
// in the working directory, is never written: nobody opens the screen). Under
// SDL's dummy video and audio drivers it needs neither a display nor a sound
// card. On its first passes it brings up everything the game otherwise brings
// up after the title, then draws every picture and plays every sound and tune
// it loaded, each tune given time to start, so that each decoder's output is
// used even where a short game would not reach it.
// EXIT on the title is ignored, so that every run lasts its passes. At the end
// it reports how many images and sounds failed to load.
//   shtsdloffscreen PASSES SEED      (in the directory that holds data/)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Main.h"
#include "OptionsScreen.h"
#include "Platform.h"
#include "RandomInput.h"
#include "SdlPlatform.h"

namespace {

constexpr const char* Tunes[] = {"data/sound/hosinokirameki.mid", "data/sound/entenka.mid",
                                 "data/sound/mattaribiyori.mid"};
constexpr int PassesPerTune = 60;
// The passes are not paced: the audio thread, which starts a tune at its next
// mixing pass (23 ms), is given this long to start each one.
constexpr auto TuneStart = std::chrono::milliseconds(100);

class CUnattendedSdl final : public CPlatformBackend {
 public:
  CUnattendedSdl(int passes, std::uint64_t seed) : Passes(passes), Keys(seed) {}

  void ChangeWindowMode(bool windowed) override { Sdl.ChangeWindowMode(windowed); }
  void SetScreenMode(int width, int height, int bits, int hz) override {
    Sdl.SetScreenMode(width, height, bits, hz);
  }
  void SetRunWhileInactive(bool run) override { Sdl.SetRunWhileInactive(run); }
  void SetWindowTitle(const char* utf8Title) override { Sdl.SetWindowTitle(utf8Title); }
  int StartPlatform() override { return Sdl.StartPlatform(); }
  int EndPlatform() override { return Sdl.EndPlatform(); }
  void SetDrawToBackBuffer() override { Sdl.SetDrawToBackBuffer(); }
  int PresentFrame() override { return Sdl.PresentFrame(); }
  int PumpMessages() override {
    if (Sdl.PumpMessages() != 0 || Pass >= Passes) return 1;
    Down = Keys.KeysAt(Pass);
    return 0;
  }
  int ClearBackBuffer() override {
    const int status = Sdl.ClearBackBuffer();
    UseEverything();
    Pass++;
    return status;
  }
  int MillisecondClock() override { return Sdl.MillisecondClock(); }
  // Nobody is there to press a key.
  void WaitForAnyKey() override {}

  int LoadImageFile(const char* path) override {
    const int image = Sdl.LoadImageFile(path);
    Images.push_back(image);
    ImageFiles++;
    if (image < 0) FailedImageFiles++;
    return image;
  }
  int LoadImageDivided(const char* path, int cells, int across, int down, int width, int height,
                       int* handles) override {
    const int status = Sdl.LoadImageDivided(path, cells, across, down, width, height, handles);
    Images.insert(Images.end(), handles, handles + cells);
    ImageFiles++;
    if (status < 0) FailedImageFiles++;
    return status;
  }
  int LoadSoundFile(const char* path, int buffers) override {
    const int sound = Sdl.LoadSoundFile(path, buffers);
    Sounds.push_back(sound);
    SoundFiles++;
    if (sound < 0) FailedSoundFiles++;
    return sound;
  }
  void PlaySoundEffect(int sound) override { Sdl.PlaySoundEffect(sound); }
  void PlayMusicFile(const char* path) override { Sdl.PlayMusicFile(path); }
  void StopMusicFile() override { Sdl.StopMusicFile(); }
  void PlayMusicFrom(const char* path, int milliseconds) override {
    Sdl.PlayMusicFrom(path, milliseconds);
  }
  void DrawImage(int x, int y, int image) override { Sdl.DrawImage(x, y, image); }
  void DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) override {
    Sdl.DrawText(x, y, colour, utf8Text);
  }

  bool IsKeyDown(int virtualKey) override {
    for (int i = 0; i < KEY_COUNT; i++) {
      if (KeyCodes[i] == virtualKey) return ((Down >> i) & 1) != 0;
    }
    return false;
  }
  // As fast as the machine goes.
  void Sleep(int) override {}
  void PostQuitMessage(int) override {}

  COptionsDevice& Device() { return Sdl; }

  void Report() const {
    std::printf("shtsdloffscreen: %d passes; %d of %d images and %d of %d sounds failed to load\n",
                Pass, FailedImageFiles, ImageFiles, FailedSoundFiles, SoundFiles);
  }

 private:
  void UseEverything() {
    if (Pass == 0) {
      Sdl.FinishStartUp();
      for (int i = 0; i < static_cast<int>(Images.size()); i++) {
        Sdl.DrawImage((i % 20) * 32, (i / 20) * 32, Images[i]);
      }
      for (int sound : Sounds) Sdl.PlaySoundEffect(sound);
    }
    if (Pass % PassesPerTune == 0 && Pass / PassesPerTune < static_cast<int>(std::size(Tunes))) {
      Sdl.PlayMusicFile(Tunes[Pass / PassesPerTune]);
      std::this_thread::sleep_for(TuneStart);
    }
  }

  CSdlPlatform Sdl;
  int Passes;
  int Pass = 0;
  CRandomInput Keys;
  CRandomInput::KeyMask Down = 0;
  std::vector<int> Images;
  std::vector<int> Sounds;
  int ImageFiles = 0;
  int FailedImageFiles = 0;
  int SoundFiles = 0;
  int FailedSoundFiles = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PASSES SEED\n", argv[0]);
    return 2;
  }
  CUnattendedSdl platform(std::atoi(argv[1]), std::strtoull(argv[2], nullptr, 10));
  CSettingsFile settingsFile("settings.ini");
  COptionsScreen options(platform.Device(), settingsFile, settingsFile.Load());
  SetPlatformBackend(&platform);
  SetFrameHooks(&options);
  const int status = WinMain(nullptr, nullptr, nullptr, 0);
  SetFrameHooks(nullptr);
  SetPlatformBackend(nullptr);
  platform.Report();
  std::fflush(stdout);  // a sanitizer report at exit would skip the flush
  return status;
}
