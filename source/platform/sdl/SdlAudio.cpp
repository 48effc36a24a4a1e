/*
 * Sounds pass from the game's thread to the mixer through atomics. Effects are noted first, then a
 * bring-up thread decodes them, opens the music and the device, and sets Up, which gates every
 * effect and tune request. After that, effects travel through a ring of slots and tunes through a
 * single word in which a newer request replaces an older one; Callback collects both before it
 * mixes. Close undoes this in order: the thread, the device, the mixer, then the request counters.
 */
#include "SdlAudio.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "SdlShared.h"

namespace {

constexpr int MostEffectBuffers = 8;
constexpr int RequestSlots = 64;  // effects in flight between two mixing passes at most
// The player's volumes run from 0 to this; the full one is the mix as balanced.
constexpr int FullLevel = 10;

// Levels outside the range are clamped, so 7 gives 0.7 and 12 gives 1. The cast comes before the
// division, which would otherwise drop the fraction.
float Fraction(int level) {
  return static_cast<float>(std::clamp(level, 0, FullLevel)) / FullLevel;
}

}  // namespace

int CSdlAudio::LoadSoundFile(const char* path, int buffers) {
  SDL_RWops* file = SDL_RWFromFile(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "sound: cannot open %s (%s)\n", path, SDL_GetError());
    return -1;
  }
  char magic[4] = {};
  // A file shorter than four bytes fails here too, because the read count must match before the
  // bytes are compared.
  const bool isWave = SDL_RWread(file, magic, 1, sizeof magic) == sizeof magic &&
                      std::memcmp(magic, "RIFF", sizeof magic) == 0;
  SDL_RWclose(file);
  if (!isWave) {
    std::fprintf(stderr, "sound: %s is not a WAV file\n", path);
    return -1;
  }
  buffers = std::clamp(buffers, 1, MostEffectBuffers);
  // With no bring-up begun, no other thread uses the mixer, so the effect is only noted and
  // BringUp decodes it later.
  if (!BringUpThread.joinable() && !Up.load(std::memory_order_acquire)) {
    return Mixer.AddSound(path, buffers);
  }
  // Once the sound is coming up the mixer's list is the audio thread's: a late
  // effect is decoded here and joins it under the device's lock.
  WaitUntilUp();
  if (Device != 0) SDL_LockAudioDevice(Device);
  const int sound = Mixer.AddSound(path, buffers);
  Mixer.DecodeSounds();
  if (Device != 0) SDL_UnlockAudioDevice(Device);
  return sound;
}

void CSdlAudio::StartBringUp() {
  if (BringUpThread.joinable() || Up.load(std::memory_order_acquire)) return;
  Stopping = false;
  BringUpThread = std::thread([this] { BringUp(); });
}

void CSdlAudio::WaitUntilUp() {
  // A joined thread is no longer joinable, so repeated calls return at once.
  if (BringUpThread.joinable()) BringUpThread.join();
}

void CSdlAudio::BringUp() {
  Mixer.DecodeSounds();
  // Stopping is tested between the slow steps, so that Close, which joins this thread, waits for
  // the current step at most.
  if (!Stopping) MusicAvailable = Mixer.OpenMusic();
  if (!Stopping && OpenDevice()) {
    // The release store publishes Device and MusicAvailable to any thread that reads Up as true
    // with acquire. The device opens paused, so the callback asks for sound only after the next
    // line.
    Up.store(true, std::memory_order_release);
    SDL_PauseAudioDevice(Device, 0);
  }
  // Reading the soundfont's tables left this thread's heap with free pages.
  malloc_trim(0);
  // SDL frees a thread's error message only for threads it started itself.
  SDL_TLSCleanup();
}

bool CSdlAudio::OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = CSdlMixer::Rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // 23 ms at 44.1 kHz: short enough for the effects, long enough that the
  // synthesiser never starves on a busy frame.
  want.samples = CSdlMixer::MostFrames;
  want.callback = Callback;
  want.userdata = this;
  const auto open = [&] {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // No change allowed: SDL converts to whatever the device takes.
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (Device != 0) return true;
    // Gives back the reference taken above, so a failed attempt leaves SDL's count balanced. SDL
    // chooses its driver when audio is initialised, which is why the retry goes through the whole
    // lambda again.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  };
  if (!open()) {
    std::fprintf(stderr, "audio: no sound device (%s); running silently\n", SDL_GetError());
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (!open()) return false;
  }
  AudioStarted = true;
  return true;
}

void CSdlAudio::Close() {
  Stopping = true;
  WaitUntilUp();
  // No callback runs once this returns, so the mixer and the plain fields below can be reset
  // without a lock.
  if (Device != 0) SDL_CloseAudioDevice(Device);
  Device = 0;
  if (AudioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  AudioStarted = false;
  Up = false;
  Mixer.Close();
  MusicAvailable = false;
  PendingTune.clear();
  RequestsWritten = 0;
  RequestsRead = 0;
  TuneRequest = 0;
  TuneRequestSeen = 0;
}

void CSdlAudio::SetVolumes(int music, int effects) {
  SetMusicGain(Fraction(music));
  SetEffectsGain(Fraction(effects));
}

void CSdlAudio::PlaySoundEffect(int sound) {
  if (sound < 0 || sound >= Mixer.SoundCount() || sound > UINT16_MAX ||
      !Up.load(std::memory_order_acquire)) {
    return;
  }
  const std::uint32_t written = RequestsWritten.load(std::memory_order_relaxed);
  // The counters run on freely and are reduced only when indexing; unsigned subtraction stays
  // right when they wrap. With 70 written and 6 read, 64 are waiting and the new effect is
  // dropped; with 7 read, it goes into slot 70 % 64 = 6.
  if (written - RequestsRead.load(std::memory_order_acquire) >= RequestSlots) return;
  Requests[written % RequestSlots] = static_cast<std::uint16_t>(sound);
  // Stored after the slot is filled, so the audio thread never sees a count that covers an
  // unwritten slot.
  RequestsWritten.store(written + 1, std::memory_order_release);
}

void CSdlAudio::PlayMusicFile(const char* path) { PlayMusicFrom(path, 0); }

void CSdlAudio::PlayMusicFrom(const char* path, int milliseconds) {
  if (path == nullptr) return;
  // Must come before PendingTune is set, since stopping clears it.
  StopMusicFile();
  PendingTune = NormalisedPath(path);
  PendingFromMs = std::max(milliseconds, 0);
  StartPendingTune();
}

void CSdlAudio::StartPendingTune() {
  if (PendingTune.empty() || !Up.load(std::memory_order_acquire)) return;
  if (MusicAvailable) PostTune(Mixer.Music().TuneOf(PendingTune), PendingFromMs);
  PendingTune.clear();
}

void CSdlAudio::StopMusicFile() {
  PendingTune.clear();
  if (Up.load(std::memory_order_acquire)) PostTune(-1, 0);
}

void CSdlAudio::PostTune(int tune, int fromMilliseconds) {
  // The serial makes each request a new word, so asking for the same tune again restarts it.
  // Serial 3 and tune 4 give 3 * 256 + 5 = 773, from which the callback takes 5 - 1 = 4. Silence,
  // -1, becomes a low byte of 0; an index above 254 would spill into the serial.
  TuneSerial++;
  TuneFromMs.store(fromMilliseconds, std::memory_order_relaxed);
  TuneRequest.store((TuneSerial << 8) | static_cast<std::uint32_t>(tune + 1),
                    std::memory_order_release);
}

void CSdlAudio::Callback(void* self, Uint8* stream, int bytes) {
  auto& audio = *static_cast<CSdlAudio*>(self);
  const std::uint32_t request = audio.TuneRequest.load(std::memory_order_acquire);
  if (request != audio.TuneRequestSeen) {
    audio.TuneRequestSeen = request;
    audio.Mixer.StartTune(static_cast<int>(request & 0xff) - 1,
                          audio.TuneFromMs.load(std::memory_order_relaxed));
  }
  const std::uint32_t written = audio.RequestsWritten.load(std::memory_order_acquire);
  std::uint32_t read = audio.RequestsRead.load(std::memory_order_relaxed);
  for (; read != written; read++) audio.Mixer.StartEffect(audio.Requests[read % RequestSlots]);
  // Hands the slots back only after they have been read, so the writer cannot overwrite one still
  // in use.
  audio.RequestsRead.store(read, std::memory_order_release);

  // A frame is two 16-bit samples, 4 bytes: 4096 bytes are 1024 frames.
  const int frames = bytes / static_cast<int>(2 * sizeof(Sint16));
  auto* out = reinterpret_cast<Sint16*>(stream);
  // SDL's buffer is filled in pieces of at most MostFrames, the last cut to what remains.
  for (int done = 0; done < frames; done += CSdlMixer::MostFrames) {
    audio.Mixer.Mix(out + static_cast<std::ptrdiff_t>(2) * done,
                    std::min(CSdlMixer::MostFrames, frames - done));
  }
}
