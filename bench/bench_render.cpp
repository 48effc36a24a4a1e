// One frame drawn through the SDL backend: clear, the game's Draw, the
// frame-rate overlay and the present, at a fixed game state. Draw changes
// nothing, so drawing the same state again and again is a steady frame.
//
// The game object is built while the SDL backend is installed, so its image
// and sound handles are SDL's; the state to draw is then reached on the
// headless backend (a real game replayed with the script's keys, or the full
// pools built directly), which ignores those handles, and SDL is put back to
// draw it. Run with SDL_VIDEODRIVER=dummy for the offscreen software renderer,
// or under Xvfb for a real X window (bench/render.sh does both).
//
// The time reported is the main thread's CPU time per frame (the software
// renderer draws on the calling thread; the mixer's thread is not counted);
// wall_ms beside it is the wall-clock mean, which on a busy shared machine
// also counts the waits for a core, and under Xvfb the server's copy.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <string>

#include "BenchWorld.h"
#include "SdlPlatform.h"

namespace {

CSdlPlatform& Sdl() {
  static CSdlPlatform* sdl = [] {
    auto* platform = new CSdlPlatform();
    SetPlatformBackend(platform);
    ChangeWindowMode(true);
    SetScreenMode(640, 480, 16, 60);
    SetRunWhileInactive(true);
    SetWindowTitle("shtbench_render");
    StartPlatform();
    SetDrawToBackBuffer();
    return platform;
  }();
  return *sdl;
}

std::string RendererName() {
  SDL_Window* window = SDL_GetWindowFromID(1);
  SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
  SDL_RendererInfo info{};
  if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0) return "?";
  const char* driver = SDL_GetCurrentVideoDriver();
  return std::string(driver != nullptr ? driver : "?") + "/" + info.name;
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void DrawFrames(benchmark::State& state, const std::string& what) {
  // Every picture made and the sound up before the first timed frame, so that
  // neither the decoder nor the sound's start shares the cores with it.
  Sdl().FinishStartUp();
  Sdl().StopPacing();
  double wall = 0;
  for (auto _ : state) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = ThreadSeconds();
    PumpMessages();
    ClearBackBuffer();
    Game->Draw();
    DrawFrameRate();
    PresentFrame();
    state.SetIterationTime(ThreadSeconds() - start);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  }
  state.counters["wall_ms"] =
      benchmark::Counter(wall * 1e3 / static_cast<double>(state.iterations()));
  state.SetLabel(RendererName() + ", " + what);
}

void BM_RenderBusiestReal(benchmark::State& state) {
  CSdlPlatform& sdl = Sdl();
  CHeadlessPlatform headless;
  SetPlatformBackend(&headless);
  const int busiest = BusiestPass(headless);
  SetPlatformBackend(&sdl);
  NewGame();
  SetPlatformBackend(&headless);
  const CInputScript& script = WholeGameScript();
  for (int frame = 0; frame <= busiest; frame++) RunPass(headless, script, frame);
  SetPlatformBackend(&sdl);
  DrawFrames(state, "pass " + std::to_string(busiest) + ": " + DescribeLists());
  DeleteGame();
}
BENCHMARK(BM_RenderBusiestReal)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RenderFullPools(benchmark::State& state) {
  CSdlPlatform& sdl = Sdl();
  NewGame();
  CHeadlessPlatform headless;
  SetPlatformBackend(&headless);
  FillPools(headless);
  SetPlatformBackend(&sdl);
  DrawFrames(state, DescribeLists());
  DeleteGame();
}
BENCHMARK(BM_RenderFullPools)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
