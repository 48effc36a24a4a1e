// FluidSynth, opened with dlopen when the music is brought up rather than
// linked: the library and the fourteen it needs (GLib, JACK, PulseAudio, ...)
// would otherwise be loaded before main, in front of the first frame.
#pragma once

#include <fluidsynth.h>

// The calls the game makes, found in the library by name.
struct SFluidSynth {
  decltype(&::fluid_audio_driver_register) RegisterAudioDrivers = nullptr;
  decltype(&::new_fluid_settings) NewSettings = nullptr;
  decltype(&::delete_fluid_settings) DeleteSettings = nullptr;
  decltype(&::fluid_settings_setnum) SetNum = nullptr;
  decltype(&::fluid_settings_setint) SetInt = nullptr;
  decltype(&::new_fluid_synth) NewSynth = nullptr;
  decltype(&::delete_fluid_synth) DeleteSynth = nullptr;
  decltype(&::fluid_synth_set_gain) SetGain = nullptr;
  decltype(&::fluid_synth_sfload) LoadSoundFont = nullptr;
  decltype(&::fluid_synth_write_float) WriteFloat = nullptr;
  decltype(&::fluid_synth_system_reset) SystemReset = nullptr;
  decltype(&::fluid_synth_get_chorus_group_speed) GetChorusSpeed = nullptr;
  decltype(&::fluid_synth_set_chorus_group_speed) SetChorusSpeed = nullptr;
  decltype(&::new_fluid_defsfloader) NewSoundFontLoader = nullptr;
  decltype(&::fluid_sfloader_set_callbacks) SetLoaderCallbacks = nullptr;
  decltype(&::fluid_synth_add_sfloader) AddSoundFontLoader = nullptr;
  decltype(&::new_fluid_player) NewPlayer = nullptr;
  decltype(&::delete_fluid_player) DeletePlayer = nullptr;
  decltype(&::fluid_player_add_mem) AddMidi = nullptr;
  decltype(&::fluid_player_play) Play = nullptr;
  decltype(&::fluid_player_get_status) PlayerStatus = nullptr;
  decltype(&::fluid_player_seek) Seek = nullptr;
  decltype(&::fluid_set_log_function) SetLogFunction = nullptr;
  // Not used by the game: the tests count the voices a tune needs with it.
  decltype(&::fluid_synth_get_active_voice_count) ActiveVoices = nullptr;

  // Opens the library (once per process; it stays loaded) and finds every
  // call; false, with the reason in `error`, if any is missing.
  bool Load(const char*& error);
};
