/*
 * Forwards a replay's platform calls to the real window, holding back those that the current pass
 * should not show or sound. PumpMessages opens each pass by asking the director, which sets the
 * pass's show through SetPass; drawing, sound and sleeping then follow that choice until the next
 * one. A restart leaves the loop with RestartPending set, which keeps the window open through
 * EndPlatform until StartPlatform clears it and winds the clock back.
 */
#include "TheatreBackend.h"

#include "Main.h"

namespace {
constexpr std::uint32_t ClockMask = 0x7fffffff;  // the platform's clock counts modulo 2^31

// The sum is made unsigned, so a negative step wraps instead of overflowing: 5 plus -10 gives
// 2147483643, and adding 10 to that gives 5 again.
std::int32_t ClockPlus(std::int32_t clock, std::int32_t milliseconds) {
  return static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(clock) + static_cast<std::uint32_t>(milliseconds)) & ClockMask);
}
}  // namespace

void CTheatreBackend::ChangeWindowMode(bool windowed) {
  if (!Started) Inner.ChangeWindowMode(windowed);
}

void CTheatreBackend::SetScreenMode(int width, int height, int bits, int hz) {
  if (!Started) Inner.SetScreenMode(width, height, bits, hz);
}

void CTheatreBackend::SetRunWhileInactive(bool run) {
  if (!Started) Inner.SetRunWhileInactive(run);
}

void CTheatreBackend::SetWindowTitle(const char* utf8Title) {
  if (!Started) Inner.SetWindowTitle(utf8Title);
}

int CTheatreBackend::StartPlatform() {
  if (Started) {
    // The game starts again: its clock reads as when the window first came up,
    // so that the frame-rate overlay measures the same passes alike.
    RestartPending = false;
    // With a first clock of 1000 and the window's now at 61000, the shift is worth -60000, so the
    // game reads 1000 again.
    ClockShift = ClockPlus(FirstClock, -Inner.MillisecondClock());
    return 0;
  }
  const int status = Inner.StartPlatform();
  Started = true;
  FirstClock = Inner.MillisecondClock();
  return status;
}

int CTheatreBackend::EndPlatform() { return RestartPending ? 0 : Inner.EndPlatform(); }

void CTheatreBackend::WaitForAnyKey() {
  if (!RestartPending) Inner.WaitForAnyKey();
}

int CTheatreBackend::LoadImageFile(const char* path) { return Loaded.LoadImageFile(Inner, path); }

int CTheatreBackend::LoadImageDivided(const char* path, int cells, int across, int down, int width,
                                      int height, int* handles) {
  return Loaded.LoadImageDivided(Inner, path, cells, across, down, width, height, handles);
}

int CTheatreBackend::LoadSoundFile(const char* path, int buffers) {
  return Loaded.LoadSoundFile(Inner, path, buffers);
}

int CTheatreBackend::PresentFrame() { return Show == EPassShow::Shown ? Inner.PresentFrame() : 0; }

int CTheatreBackend::PumpMessages() {
  if (!Director.CatchingUp()) {
    const int status = Inner.PumpMessages();
    // A non-zero status ends the loop before the director is asked, so no pass begins and
    // RestartPending stays as it was.
    if (status != 0) return status;
  }
  switch (Director.BeginPass()) {
    case CDirector::ENext::Play:
      return 0;
    case CDirector::ENext::Restart:
      RestartPending = true;
      // Restart and stop both return 1; only RestartPending tells them apart.
      return 1;
    case CDirector::ENext::Stop:
      break;
  }
  // As if the window were closed: nothing left to wait for (unless the
  // window below outlives the run).
  if (QuitOnStop) Inner.PostQuitMessage(0);
  return 1;
}

int CTheatreBackend::ClearBackBuffer() {
  return Show == EPassShow::Shown ? Inner.ClearBackBuffer() : 0;
}

int CTheatreBackend::MillisecondClock() { return ClockPlus(Inner.MillisecondClock(), ClockShift); }

void CTheatreBackend::Sleep(int milliseconds) {
  switch (Show) {
    case EPassShow::Shown:
      Inner.Sleep(milliseconds);
      break;
    case EPassShow::Skipped:
      break;
    case EPassShow::CaughtUp:
      // No time is spent, yet the game sees its clock advance by the full wait.
      ClockShift = ClockPlus(ClockShift, milliseconds);
      break;
  }
}

void CTheatreBackend::DrawImage(int x, int y, int image) {
  if (Show == EPassShow::Shown) Inner.DrawImage(x, y, image);
}

void CTheatreBackend::DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) {
  if (Show == EPassShow::Shown) Inner.DrawText(x, y, colour, utf8Text);
}

void CTheatreBackend::PlaySoundEffect(int sound) {
  if (Audible()) Inner.PlaySoundEffect(sound);
}

void CTheatreBackend::PlayMusicFile(const char* path) {
  // Noted even when unheard, so that SetPass can bring the tune in later.
  TunePath = path;
  TuneStart = Director.GamePass();
  TuneHeard = Audible();
  if (TuneHeard) Inner.PlayMusicFile(path);
}

void CTheatreBackend::StopMusicFile() {
  // An empty path keeps SetPass from reviving a tune the game has stopped.
  TunePath.clear();
  if (TuneHeard) Inner.StopMusicFile();
  TuneHeard = false;
}

void CTheatreBackend::SetPass(EPassShow show, bool muted) {
  Show = show;
  Muted = muted;
  if (!Audible()) {
    if (TuneHeard) Inner.StopMusicFile();
    TuneHeard = false;
    return;
  }
  if (TuneHeard || TunePath.empty()) return;
  // A tune begun at pass 100 and heard again at pass 400 resumes 300 * 16 = 4800 milliseconds in.
  const auto passes = static_cast<std::int64_t>(Director.GamePass()) - TuneStart;
  Inner.PlayMusicFrom(TunePath.c_str(), static_cast<int>(passes * PassMilliseconds));
  TuneHeard = true;
}

bool CTheatreBackend::IsKeyDown(int virtualKey) {
  std::uint8_t keys = 0;
  if (Director.ReplayKeys(keys)) {
    for (int i = 0; i < KEY_COUNT; i++) {
      // With keys at 5, indexes 0 and 2 are down and the other game keys up; a key outside
      // KeyCodes falls through to the real keyboard.
      if (KeyCodes[i] == virtualKey) return ((keys >> i) & 1) != 0;
    }
  }
  return Inner.IsKeyDown(virtualKey);
}
