/*
 * Records draw, sound and quit calls in an event list that an observer reads once per pass.
 * PumpMessages lets the observer prepare the next pass, ClearBackBuffer opens it with an empty
 * record, and PresentFrame hands the record over and then wipes it. Handles from the load calls
 * are indexes into Images and Sounds, whose entries lead back to a resource path. Event texts
 * point into one fixed buffer, so events and texts are cleared together.
 */
#include "HeadlessPlatform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Room for the busiest frame's calls and texts, reserved once so that recording
// needs no heap in play. A pass that draws more text has its last texts cut.
constexpr std::size_t EventsReserved = 16384;
constexpr std::size_t StringBytes = 64 * 1024;
constexpr std::size_t MusicPathBytes = 256;  // longer than any tune's path

// Only tests that the file opens; its contents are never read, so a handle stands for a path, not
// for pixels or samples.
bool Readable(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

CHeadlessPlatform::CHeadlessPlatform() : Strings(new char[StringBytes]) {
  Recorded.reserve(EventsReserved);
  MusicNow.Path.reserve(MusicPathBytes);
}

const char* CHeadlessPlatform::KeepString(const char* text) {
  char* kept = Strings.get() + StringsUsed;
  const std::size_t room = StringBytes - StringsUsed;
  if (room == 0) return "";
  // One byte is held back for the terminator: with 6 bytes left, a 10-byte text keeps 5 and fills
  // the buffer, and later texts come back empty.
  const std::size_t length = std::min(std::strlen(text), room - 1);
  std::memcpy(kept, text, length);
  kept[length] = '\0';
  StringsUsed += length + 1;
  return kept;
}

void CHeadlessPlatform::ClearEvents() {
  Recorded.clear();
  StringsUsed = 0;
}

int CHeadlessPlatform::PresentFrame() {
  Clock += 1;
  // With no pass open, a present only advances the clock.
  if (PassOpen) {
    PassOpen = false;
    // PassesBegun already counts the open pass, so the first is reported as 0, the number
    // BeginPass got before ClearBackBuffer raised it. This must precede ClearEvents, which empties
    // the record.
    if (Observer != nullptr) Observer->EndPass(PassesBegun - 1, *this);
    ClearEvents();
  }
  return 0;
}

int CHeadlessPlatform::PumpMessages() {
  // A posted quit ends the run before the observer is asked for another pass.
  if (Quit) return 1;
  if (Observer != nullptr && !Observer->BeginPass(PassesBegun, *this)) return 1;
  return 0;
}

int CHeadlessPlatform::ClearBackBuffer() {
  PassesBegun += 1;
  PassOpen = true;
  ClearEvents();
  return 0;
}

int CHeadlessPlatform::AddResource(const char* path) {
  Resources.push_back({path});
  return static_cast<int>(Resources.size()) - 1;
}

int CHeadlessPlatform::LoadImageFile(const char* path) {
  if (!Readable(path)) return -1;
  Images.push_back({AddResource(path), -1});
  return static_cast<int>(Images.size()) - 1;
}

int CHeadlessPlatform::LoadImageDivided(const char* path, int cells, int /*across*/, int /*down*/,
                                        int /*width*/, int /*height*/, int* handles) {
  if (!Readable(path)) {
    // DrawImage ignores -1, so a sheet that failed to load draws nothing.
    for (int i = 0; i < cells; i++) handles[i] = -1;
    return -1;
  }
  // The cells share one resource and differ only in Cell, so an event can name both sheet and
  // cell.
  const int resource = AddResource(path);
  for (int i = 0; i < cells; i++) {
    Images.push_back({resource, i});
    handles[i] = static_cast<int>(Images.size()) - 1;
  }
  return 0;
}

int CHeadlessPlatform::LoadSoundFile(const char* path, int /*buffers*/) {
  if (!Readable(path)) return -1;
  Sounds.push_back(AddResource(path));
  return static_cast<int>(Sounds.size()) - 1;
}

SPlatformEvent& CHeadlessPlatform::Record(SPlatformEvent::EOp op) {
  // The reference lasts only until the next Record, which may grow the vector; KeepString leaves
  // Recorded alone, so DrawText may call it while filling the event.
  SPlatformEvent& event = Recorded.emplace_back();
  event.Op = op;
  event.X = event.Y = 0;
  event.Colour = 0;
  event.Resource = event.Cell = -1;
  event.String = "";
  return event;
}

void CHeadlessPlatform::PlaySoundEffect(int sound) {
  if (sound < 0 || sound >= static_cast<int>(Sounds.size())) return;
  Record(SPlatformEvent::Sound).Resource = Sounds[sound];
}

void CHeadlessPlatform::PlayMusicFile(const char* path) {
  Record(SPlatformEvent::Music).String = KeepString(path);
  MusicNow.Path.assign(path);
  MusicNow.FromMs = 0;
}

void CHeadlessPlatform::StopMusicFile() {
  Record(SPlatformEvent::MusicStop);
  MusicNow.Path.clear();
  MusicNow.FromMs = 0;
}

// Not an event: a trace of a pass stays what the rules did in it.
void CHeadlessPlatform::PlayMusicFrom(const char* path, int milliseconds) {
  MusicNow.Path.assign(path);
  MusicNow.FromMs = milliseconds;
}

void CHeadlessPlatform::DrawImage(int x, int y, int image) {
  if (image < 0 || image >= static_cast<int>(Images.size())) return;
  SPlatformEvent& event = Record(SPlatformEvent::Image);
  event.X = x;
  event.Y = y;
  event.Resource = Images[image].Resource;
  event.Cell = Images[image].Cell;
}

void CHeadlessPlatform::DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) {
  SPlatformEvent& event = Record(SPlatformEvent::Text);
  event.X = x;
  event.Y = y;
  event.Colour = colour;
  event.String = KeepString(utf8Text);
}

void CHeadlessPlatform::PostQuitMessage(int /*exitCode*/) {
  // Takes effect at the next PumpMessages; the current pass can go on recording.
  Quit = true;
  Record(SPlatformEvent::Quit);
}
