/*
 * Loads FluidSynth at run time and fills a table of function pointers, so the program can start
 * without the library installed. Load opens the library, then looks up each call by name through
 * Find; the first failure ends it with false and a message in `error`.
 */
#include "SdlFluidSynth.h"

#include <dlfcn.h>

namespace {

// Debian 12's libfluidsynth3; the header the game is built with is its own.
constexpr const char* LibraryName = "libfluidsynth.so.3";

// F is deduced from the pointer being filled, so the cast always matches its declared type.
// Nothing checks that type against the library: the name and the declaration must agree.
template <class F>
bool Find(void* library, const char* name, F& call) {
  call = reinterpret_cast<F>(dlsym(library, name));
  return call != nullptr;
}

}  // namespace

bool SFluidSynth::Load(const char*& error) {
  // Never closed: FluidSynth's GLib keeps threads and types registered for the
  // life of the process.
  void* library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // The text belongs to the dynamic loader and a later dl call may replace it, so it should be
    // used or copied promptly.
    error = dlerror();
    return false;
  }
  // The chain stops at the first missing name and leaves the later pointers unfilled, so none of
  // the table may be relied on after false. A newly needed call has to be added here as well as
  // declared.
  const bool found = Find(library, "fluid_audio_driver_register", RegisterAudioDrivers) &&
                     Find(library, "new_fluid_settings", NewSettings) &&
                     Find(library, "delete_fluid_settings", DeleteSettings) &&
                     Find(library, "fluid_settings_setnum", SetNum) &&
                     Find(library, "fluid_settings_setint", SetInt) &&
                     Find(library, "new_fluid_synth", NewSynth) &&
                     Find(library, "delete_fluid_synth", DeleteSynth) &&
                     Find(library, "fluid_synth_set_gain", SetGain) &&
                     Find(library, "fluid_synth_sfload", LoadSoundFont) &&
                     Find(library, "fluid_synth_write_float", WriteFloat) &&
                     Find(library, "fluid_synth_system_reset", SystemReset) &&
                     Find(library, "fluid_synth_get_chorus_group_speed", GetChorusSpeed) &&
                     Find(library, "fluid_synth_set_chorus_group_speed", SetChorusSpeed) &&
                     Find(library, "new_fluid_defsfloader", NewSoundFontLoader) &&
                     Find(library, "fluid_sfloader_set_callbacks", SetLoaderCallbacks) &&
                     Find(library, "fluid_synth_add_sfloader", AddSoundFontLoader) &&
                     Find(library, "new_fluid_player", NewPlayer) &&
                     Find(library, "delete_fluid_player", DeletePlayer) &&
                     Find(library, "fluid_player_add_mem", AddMidi) &&
                     Find(library, "fluid_player_play", Play) &&
                     Find(library, "fluid_player_get_status", PlayerStatus) &&
                     Find(library, "fluid_player_seek", Seek) &&
                     Find(library, "fluid_set_log_function", SetLogFunction) &&
                     Find(library, "fluid_synth_get_active_voice_count", ActiveVoices);
  if (!found) error = "a FluidSynth call is missing from the library";
  return found;
}
