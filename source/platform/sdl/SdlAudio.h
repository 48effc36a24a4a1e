// Sound effects and tunes on SDL's audio thread, mixed by CSdlMixer. The
// title needs none of it, so it all comes up on a thread of its own once the
// title is shown; the frame loop's thread only ever posts requests to the
// audio thread, and never waits for it.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "SdlMixer.h"

class CSdlAudio {
 public:
  CSdlAudio() = default;
  CSdlAudio(const CSdlAudio&) = delete;
  CSdlAudio& operator=(const CSdlAudio&) = delete;
  ~CSdlAudio() { Close(); }

  // Notes an effect the game will play and returns its handle; -1 for a file
  // that is missing or not a WAV file. It is decoded when the sound comes up.
  int LoadSoundFile(const char* path, int buffers);
  // Once the first frame is shown: the effects, the synthesiser and the
  // sound device come up on a thread of their own.
  void StartBringUp();
  // Waits until they are up (for tools and tests that need them in place).
  void WaitUntilUp();
  void Close();

  // An effect asked for before the sound is up is not heard: the game plays
  // none before a stage has begun.
  void PlaySoundEffect(int sound);
  // A tune asked for before the sound is up starts as soon as it is.
  void PlayMusicFile(const char* path);
  // The tune from `milliseconds` into it: silence if it ends before that.
  void PlayMusicFrom(const char* path, int milliseconds);
  void StopMusicFile();
  // Called with every pump: hands over a tune asked for before the sound was up.
  void StartPendingTune();
  // 0 silent to 10 full; before the device opens or after.
  void SetVolumes(int music, int effects);

  // The music's and the effects' levels, 0 to 1 of what the game is mixed for.
  void SetMusicGain(float gain) { Mixer.SetMusicGain(gain); }
  void SetEffectsGain(float gain) { Mixer.SetEffectsGain(gain); }

 private:
  void BringUp();
  bool OpenDevice();
  void PostTune(int tune, int fromMilliseconds);
  static void Callback(void* self, Uint8* stream, int bytes);

  CSdlMixer Mixer;
  std::string PendingTune;
  int PendingFromMs = 0;
  std::uint32_t TuneSerial = 0;
  bool MusicAvailable = false;

  std::thread BringUpThread;
  std::atomic<bool> Up{false};
  std::atomic<bool> Stopping{false};
  bool AudioStarted = false;
  SDL_AudioDeviceID Device = 0;

  // Effects asked for by the frame loop and not yet started: a ring written by
  // the frame loop's thread only and read by the audio thread only.
  std::array<std::uint16_t, 64> Requests{};
  std::atomic<std::uint32_t> RequestsWritten{0};
  std::atomic<std::uint32_t> RequestsRead{0};
  // The latest tune asked for: a serial number over the tune's index + 1.
  std::atomic<std::uint32_t> TuneRequest{0};
  // Where in it the latest tune starts, written before TuneRequest.
  std::atomic<int> TuneFromMs{0};
  // The audio thread's.
  std::uint32_t TuneRequestSeen = 0;
};
