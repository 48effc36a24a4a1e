// Preloaded into shtgame (LD_PRELOAD) to time the real game from outside,
// without any change to it:
//   - the time from launch (SHT_PROBE_T0, seconds as bash's $EPOCHREALTIME
//     gives them) to the first presents;
//   - every frame's work: the time between two presents less the frame
//     pacing's sleeps (SDL_Delay and clock_nanosleep), with the glyphs
//     rasterised in it;
//   - the keys of a script in the shtsim format (SHT_PROBE_INPUT), written
//     into SDL's keyboard state when the frame's events have been read, so
//     a whole game plays by itself in the real window.
// SHT_PROBE_FRAMES ends the process after that many presents, SHT_PROBE_LOG
// names the file for the per-frame table and the summary (default stderr).
// SHT_PROBE_MUTE_EFFECTS=1 silences every WAV file SDL decodes, so that a
// recording of the game's sound (SDL's disk driver) holds its music alone.
#include <SDL.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Context switches of the calling thread: waits it chose, and preemptions.
void Switches(long& waits, long& preempted) {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  waits = usage.ru_nvcsw;
  preempted = usage.ru_nivcsw;
}

struct SFrame {
  long Pass = -1;      // the pass the present ends; -1 for one before the first pass
  double Present = 0;  // when the present that ends the frame returned
  double Cpu = 0;      // the main thread's CPU time then
  long Waits = 0;      // its voluntary context switches then, less the pacing's
  long Preempted = 0;  // and its involuntary ones
  double Delay = 0;    // seconds the main thread slept in the frame
  int Glyphs = 0;      // glyphs rasterised
};

// Where start-up goes: seconds spent in each library call before the first
// present, and when the first call of each began.
struct SMilestone {
  const char* Name;
  double FirstStart = 0;
  double Total = 0;
  int Calls = 0;
};

struct SHold {
  long First;
  long Last;
  unsigned Keys;
};

constexpr SDL_Scancode KeyScancodes[] = {SDL_SCANCODE_LEFT,  SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT,
                                         SDL_SCANCODE_DOWN,  SDL_SCANCODE_Z,  SDL_SCANCODE_X,
                                         SDL_SCANCODE_ESCAPE};
constexpr const char* KeyNames[] = {"LEFT", "UP", "RIGHT", "DOWN", "Z", "X", "ESC"};

struct SProbe {
  pthread_t Main = pthread_self();
  double T0 = 0;
  long ExitAfter = 0;
  std::string LogPath;
  std::vector<SHold> Script;
  Uint8* Keyboard = nullptr;
  // One per present, with the pass it ends. Reserved up front: no heap work
  // during the game.
  std::vector<SFrame> Frames;
  long Presents = 0;
  // Pumps of the event queue begun: the frame loop pumps once at the start of
  // every pass, draining the queue, so the pass running is Pumps - 1.
  long Pumps = 0;
  long DelayWaits = 0;         // voluntary switches inside SDL_Delay, not counted as waits
  double FirstProcessCpu = 0;  // every thread's CPU time at the first present
  bool Written = false;
  SMilestone Milestones[9] = {{"SDL_Init"},
                              {"SDL_CreateWindow"},
                              {"SDL_CreateRenderer"},
                              {"SDL_InitSubSystem"},
                              {"TTF_OpenFont"},
                              {"SDL_OpenAudioDevice"},
                              {"SDL_CreateTextureFromSurface"},
                              {"TTF_RenderGlyph32_Blended"},
                              {"SDL_RenderPresent"}};

  SProbe() {
    Frames.reserve(200000);
    Frames.emplace_back();
    if (const char* t0 = std::getenv("SHT_PROBE_T0")) T0 = std::strtod(t0, nullptr);
    if (const char* n = std::getenv("SHT_PROBE_FRAMES")) ExitAfter = std::strtol(n, nullptr, 10);
    if (const char* log = std::getenv("SHT_PROBE_LOG")) LogPath = log;
    if (const char* input = std::getenv("SHT_PROBE_INPUT")) ReadScript(input);
  }

  void ReadScript(const char* path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      line = line.substr(0, line.find('#'));
      std::istringstream words(line);
      std::string range;
      if (!(words >> range)) continue;
      SHold hold{0, 0, 0};
      hold.First = std::strtol(range.c_str(), nullptr, 10);
      const std::size_t dash = range.find('-');
      hold.Last = dash == std::string::npos ? hold.First
                                            : std::strtol(range.c_str() + dash + 1, nullptr, 10);
      for (std::string key; words >> key;) {
        for (unsigned k = 0; k < std::size(KeyNames); k++) {
          if (key == KeyNames[k]) hold.Keys |= 1u << k;
        }
      }
      Script.push_back(hold);
    }
  }

  unsigned KeysAt(long pass) const {
    unsigned keys = 0;
    for (const SHold& hold : Script) {
      if (pass >= hold.First && pass <= hold.Last) keys |= hold.Keys;
    }
    return keys;
  }

  bool OnMain() const { return pthread_equal(pthread_self(), Main) != 0; }
  SFrame& Current() { return Frames.back(); }

  void Write() {
    if (Written) return;
    Written = true;
    std::FILE* out = LogPath.empty() ? stderr : std::fopen(LogPath.c_str(), "w");
    if (out == nullptr) return;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(out, "# presents %ld\n", Presents);
    // The game presents its first drawn frame, the title, first.
    if (T0 > 0 && Presents >= 1) {
      std::fprintf(out, "# first_present_ms %.1f\n", (Frames[0].Present - T0) * 1e3);
      std::fprintf(out, "# first_present_cpu_ms main %.1f process %.1f\n", Frames[0].Cpu * 1e3,
                   FirstProcessCpu * 1e3);
    }
    std::fprintf(out, "# peak_rss_kib %ld\n", usage.ru_maxrss);
    if (T0 > 0) {
      for (const SMilestone& m : Milestones) {
        if (m.Calls == 0) continue;
        std::fprintf(out, "# startup %-30s first at %7.1f ms, %3d calls, %7.1f ms in all\n", m.Name,
                     (m.FirstStart - T0) * 1e3, m.Calls, m.Total * 1e3);
      }
    }
    long longest = -1;
    double longestWork = 0;
    std::fprintf(out, "pass,work_ms,sleep_ms,glyphs,cpu_ms,waits,preempted\n");
    // Frames[i + 1] is pass i, timed from present i to present i + 1.
    // Each pass timed from the present before it.
    for (std::size_t i = 1; i + 1 <= Frames.size() && Frames[i].Present > 0; i++) {
      const SFrame& f = Frames[i];
      if (f.Pass < 0) continue;
      const double work = (f.Present - Frames[i - 1].Present - f.Delay) * 1e3;
      const SFrame& p = Frames[i - 1];
      std::fprintf(out, "%ld,%.3f,%.3f,%d,%.3f,%ld,%ld\n", f.Pass, work, f.Delay * 1e3, f.Glyphs,
                   (f.Cpu - p.Cpu) * 1e3, f.Waits - p.Waits, f.Preempted - p.Preempted);
      if (work > longestWork) {
        longestWork = work;
        longest = f.Pass;
      }
    }
    std::fprintf(out, "# longest_frame pass %ld work_ms %.3f\n", longest, longestWork);
    if (out != stderr) std::fclose(out);
  }
};

SProbe& Probe() {
  static SProbe probe;
  return probe;
}

// Times a call on the main thread until the first present.
class CMilestone {
 public:
  explicit CMilestone(int index) : Index(index), Start(Now()) {}
  ~CMilestone() {
    SProbe& probe = Probe();
    if (!probe.OnMain() || probe.Presents > 0) return;
    SMilestone& m = probe.Milestones[Index];
    if (m.Calls++ == 0) m.FirstStart = Start;
    m.Total += Now() - Start;
  }
  CMilestone(const CMilestone&) = delete;
  CMilestone& operator=(const CMilestone&) = delete;

 private:
  int Index;
  double Start;
};

#define TIMED_CALL(index, Result, name, params, args) \
  Result name params {                                \
    static auto real = Next<Result(*) params>(#name); \
    const CMilestone timed(index);                    \
    return real args;                                 \
  }

// A sleep of the main thread: its time is the pacing's, not the frame's work,
// and so are its voluntary context switches.
template <class FSleep>
int CountedSleep(FSleep sleep) {
  SProbe& probe = Probe();
  long waitsBefore = 0;
  long preempted = 0;
  Switches(waitsBefore, preempted);
  const double start = Now();
  const int result = sleep();
  probe.Current().Delay += Now() - start;
  long waitsAfter = 0;
  Switches(waitsAfter, preempted);
  probe.DelayWaits += waitsAfter - waitsBefore;
  return result;
}

}  // namespace

extern "C" {

TIMED_CALL(0, int, SDL_Init, (Uint32 flags), (flags))
TIMED_CALL(1, SDL_Window*, SDL_CreateWindow,
           (const char* title, int x, int y, int w, int h, Uint32 flags),
           (title, x, y, w, h, flags))
TIMED_CALL(2, SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags),
           (window, index, flags))
TIMED_CALL(3, int, SDL_InitSubSystem, (Uint32 flags), (flags))
TIMED_CALL(4, TTF_Font*, TTF_OpenFont, (const char* file, int size), (file, size))
TIMED_CALL(5, SDL_AudioDeviceID, SDL_OpenAudioDevice,
           (const char* device, int capture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
            int changes),
           (device, capture, desired, obtained, changes))
TIMED_CALL(6, SDL_Texture*, SDL_CreateTextureFromSurface,
           (SDL_Renderer * renderer, SDL_Surface* surface), (renderer, surface))

void SDL_RenderPresent(SDL_Renderer* renderer) {
  static auto real = Next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
  {
    const CMilestone timed(8);
    real(renderer);
  }
  SProbe& probe = Probe();
  SFrame& ended = probe.Current();
  ended.Pass = probe.Pumps - 1;
  ended.Present = Now();
  ended.Cpu = ThreadCpu();
  Switches(ended.Waits, ended.Preempted);
  ended.Waits -= probe.DelayWaits;
  probe.Presents += 1;
  if (probe.Presents == 1) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    probe.FirstProcessCpu =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  }
  if (probe.ExitAfter > 0 && probe.Presents >= probe.ExitAfter) {
    probe.Write();
    _exit(0);
  }
  probe.Frames.emplace_back();
}

void SDL_Delay(Uint32 ms) {
  static auto real = Next<void (*)(Uint32)>("SDL_Delay");
  if (!Probe().OnMain()) return real(ms);
  CountedSleep([ms] {
    real(ms);
    return 0;
  });
}

// The frame pacing's own sleeps, to the nanosecond: counted as SDL_Delay's are.
int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
  static auto real = Next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
  if (!Probe().OnMain()) return real(clock, flags, request, remain);
  return CountedSleep([&] { return real(clock, flags, request, remain); });
}

const Uint8* SDL_GetKeyboardState(int* numkeys) {
  static auto real = Next<const Uint8* (*)(int*)>("SDL_GetKeyboardState");
  const Uint8* state = real(numkeys);
  // SDL's own table: events write it, and so does the script below.
  Probe().Keyboard = const_cast<Uint8*>(state);
  return state;
}

int SDL_PollEvent(SDL_Event* event) {
  static auto real = Next<int (*)(SDL_Event*)>("SDL_PollEvent");
  const int result = real(event);
  SProbe& probe = Probe();
  if (result == 0 && probe.OnMain()) probe.Pumps++;
  if (result == 0 && !probe.Script.empty() && probe.Keyboard != nullptr && probe.OnMain()) {
    const unsigned keys = probe.KeysAt(probe.Pumps - 1);
    for (unsigned k = 0; k < std::size(KeyScancodes); k++) {
      probe.Keyboard[KeyScancodes[k]] = (keys >> k) & 1;
    }
  }
  return result;
}

SDL_Surface* TTF_RenderGlyph32_Blended(TTF_Font* font, Uint32 ch, SDL_Color fg) {
  static auto real =
      Next<SDL_Surface* (*)(TTF_Font*, Uint32, SDL_Color)>("TTF_RenderGlyph32_Blended");
  if (Probe().OnMain()) Probe().Current().Glyphs += 1;
  const CMilestone timed(7);
  return real(font, ch, fg);
}

SDL_AudioSpec* SDL_LoadWAV_RW(SDL_RWops* src, int freesrc, SDL_AudioSpec* format, Uint8** buffer,
                              Uint32* length) {
  static auto real =
      Next<SDL_AudioSpec* (*)(SDL_RWops*, int, SDL_AudioSpec*, Uint8**, Uint32*)>("SDL_LoadWAV_RW");
  SDL_AudioSpec* loaded = real(src, freesrc, format, buffer, length);
  static const bool mute = std::getenv("SHT_PROBE_MUTE_EFFECTS") != nullptr;
  if (loaded != nullptr && mute) std::memset(*buffer, loaded->silence, *length);
  return loaded;
}

}  // extern "C"

// Made while the library loads, on the thread that runs main: that thread is
// the one timed, whichever thread first calls into SDL.
__attribute__((constructor)) static void MakeProbe() { Probe(); }

// A game that ends by itself still leaves its table.
__attribute__((destructor)) static void WriteAtExit() { Probe().Write(); }
