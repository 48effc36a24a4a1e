// One simulation step (keys, Move, Draw) on the headless backend, from a
// fixed world restored before every timed frame.
//
// The time reported is the frame's CPU time on this thread: on a shared
// two-core machine a wall clock mostly measures who else is running. The
// wall-clock mean is reported beside it as wall_us.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include "BenchWorld.h"

namespace {

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times one pass from the snapshot's world; putting the world back is not timed.
void TimeFromSnapshot(benchmark::State& state, CHeadlessPlatform& platform,
                      const CWorldSnapshot& snapshot, const CInputScript& script, int frame) {
  double wall = 0;
  for (auto _ : state) {
    snapshot.Restore();
    platform.ClearEvents();
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = ThreadSeconds();
    RunPass(platform, script, frame);
    const double end = ThreadSeconds();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    state.SetIterationTime(end - start);
  }
  state.counters["wall_us"] =
      benchmark::Counter(wall * 1e6 / static_cast<double>(state.iterations()));
}

// The busiest pass of a real game: the boss's second form with its rings and
// aimed bullets. The game is replayed up to the pass before it.
void BM_SimStepBusiestReal(benchmark::State& state) {
  CHeadlessPlatform platform;
  SetPlatformBackend(&platform);
  const int busiest = BusiestPass(platform);
  const CInputScript& script = WholeGameScript();
  ReplayTo(platform, script, busiest);
  CWorldSnapshot before;
  before.Take();
  RunPass(platform, script, busiest);
  state.SetLabel("pass " + std::to_string(busiest) + ": " + DescribeLists());
  TimeFromSnapshot(state, platform, before, script, busiest);
  DeleteGame();
  SetPlatformBackend(nullptr);
}
BENCHMARK(BM_SimStepBusiestReal)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every pool full and every collision test made: the game's worst case.
void BM_SimStepFullPools(benchmark::State& state) {
  CHeadlessPlatform platform;
  SetPlatformBackend(&platform);
  NewGame();
  FillPools(platform);
  CWorldSnapshot before;
  before.Take();
  // Z held throughout, as FillPools set it up.
  static const CInputScript holdZ = [] {
    CInputScript script;
    std::string error;
    script.Parse(std::string("0-2000000000 Z\n"), error);
    return script;
  }();
  RunPass(platform, holdZ, 0);
  state.SetLabel(DescribeLists());
  TimeFromSnapshot(state, platform, before, holdZ, 0);
  DeleteGame();
  SetPlatformBackend(nullptr);
}
BENCHMARK(BM_SimStepFullPools)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
