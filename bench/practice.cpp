// shtbench_practice: how long a practice section takes to start, and to
// start again. A start runs the demo game hidden from its start to the
// section's pass and hands the game over there (the first start of a run
// also reads the whole demo once, for where the sections are); a retry is
// the same run again. Both are timed, on the headless backend, from the
// request to the moment the section's first pass begins: the frame loop's
// thread's CPU time and the wall clock, the median and the worst of each.
//   shtbench_practice [STARTS]      (run where data/ is)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HeadlessPlatform.h"
#include "Practice.h"
#include "Replay.h"
#include "Timing.h"

namespace {

// Passes played in each attempt before the retry is asked for.
constexpr int PassesBeforeRetry = 10;

// Times the run's start to its first shown pass, then each retry to the next.
class CTimer final : public CHeadlessObserver {
 public:
  CTimer(CPracticeRun& run, int retries) : Run(run), Retries(retries) { Mark(); }

  bool BeginPass(int, CHeadlessPlatform&) override {
    if (Waiting) {
      Cpu.push_back(ThreadCpuMs() - CpuStart);
      Wall.push_back(WallMs() - WallStart);
      Waiting = false;
      Played = 0;
    }
    if (++Played < PassesBeforeRetry) return true;
    if (static_cast<int>(Cpu.size()) > Retries) return false;
    Mark();
    Run.Theatre().Retry();
    return true;
  }
  void EndPass(int, const CHeadlessPlatform&) override {}

  std::vector<double> Cpu;  // the start first, then every retry
  std::vector<double> Wall;

 private:
  void Mark() {
    CpuStart = ThreadCpuMs();
    WallStart = WallMs();
    Waiting = true;
  }

  CPracticeRun& Run;
  int Retries;
  int Played = 0;
  bool Waiting = false;
  double CpuStart = 0;
  double WallStart = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int starts = argc > 1 ? std::atoi(argv[1]) : 20;
  SReplay demo;
  std::string error;
  if (!LoadReplay("data/demo.vkr", demo, error)) {
    std::fprintf(stderr, "shtbench_practice: %s\n", error.c_str());
    return 2;
  }
  CHeadlessPlatform window;
  SSectionStarts sections;
  const double cpu = ThreadCpuMs();
  const double wall = WallMs();
  if (!FindSectionStarts(demo, window, sections, error)) {
    std::fprintf(stderr, "shtbench_practice: %s\n", error.c_str());
    return 2;
  }
  std::printf("the demo (%u passes) read for its sections: CPU %.1f ms, wall %.1f ms\n",
              static_cast<unsigned>(demo.Passes), ThreadCpuMs() - cpu, WallMs() - wall);
  for (int section = 0; section < SectionCount; section++) {
    SPracticeChoice choice;
    choice.Section = section;
    CPracticeRun run(
        demo, window, nullptr, nullptr, [] { return std::int64_t{0}; }, sections, choice,
        CPracticeRun::SKeys{});
    CTimer timer(run, starts - 1);
    window.SetObserver(&timer);
    run.Run();
    window.SetObserver(nullptr);
    std::vector<double> retryCpu(timer.Cpu.begin() + 1, timer.Cpu.end());
    std::vector<double> retryWall(timer.Wall.begin() + 1, timer.Wall.end());
    std::printf(
        "%-12s from pass %5u: start CPU %.1f ms, wall %.1f ms; %zu retries CPU median %.1f, "
        "worst %.1f ms, wall median %.1f, worst %.1f ms\n",
        PracticeSections[section].Name, static_cast<unsigned>(sections.Pass[section]),
        timer.Cpu.front(), timer.Wall.front(), retryCpu.size(), Median(retryCpu),
        *std::max_element(retryCpu.begin(), retryCpu.end()), Median(retryWall),
        *std::max_element(retryWall.begin(), retryWall.end()));
  }
  return 0;
}
