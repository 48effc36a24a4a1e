// shtbench_seek: how long the replay theatre takes to seek. A seek ends the
// frame loop, starts the game again from the replay's start and runs every
// pass up to the one sought without drawing or sound; this times it from the
// request to the moment the pass sought begins, on the headless backend (a
// seek draws nothing, so the window's backend adds nothing but its clock
// readings). Targets are random passes of the whole replay, forwards and
// backwards; prints the median and the worst, as the frame loop's thread's
// CPU time and as wall-clock time.
//   shtbench_seek REPLAY [SEEKS] [SEED]      (run where data/ is)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "HeadlessPlatform.h"
#include "Replay.h"
#include "ReplayTheatre.h"
#include "Timing.h"

namespace {

struct STimed {
  std::uint32_t Pass;
  double CpuMs;
  double WallMs;
};

// Asks for each seek at a shown pass and times it to the pass it lands on.
class CSeeker final : public CHeadlessObserver {
 public:
  CSeeker(CReplayTheatre& theatre, std::vector<std::uint32_t> targets)
      : Theatre(theatre), Targets(std::move(targets)) {}

  bool BeginPass(int, CHeadlessPlatform&) override {
    if (Waiting) {
      Timed.push_back({Targets[Next - 1], ThreadCpuMs() - CpuStart, WallMs() - WallStart});
      Waiting = false;
      return true;
    }
    if (Next == Targets.size()) return false;
    std::string why;
    CpuStart = ThreadCpuMs();
    WallStart = WallMs();
    if (!Theatre.Seek(Targets[Next++], why)) {
      std::fprintf(stderr, "shtbench_seek: %s\n", why.c_str());
      std::exit(2);
    }
    Waiting = true;
    return true;
  }
  void EndPass(int, const CHeadlessPlatform&) override {}

  std::vector<STimed> Timed;

 private:
  CReplayTheatre& Theatre;
  std::vector<std::uint32_t> Targets;
  std::size_t Next = 0;
  bool Waiting = false;
  double CpuStart = 0;
  double WallStart = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: shtbench_seek REPLAY [SEEKS] [SEED]\n");
    return 2;
  }
  const int seeks = argc > 2 ? std::atoi(argv[2]) : 100;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;
  SReplay replay;
  std::string error;
  if (!LoadReplay(argv[1], replay, error)) {
    std::fprintf(stderr, "shtbench_seek: %s\n", error.c_str());
    return 2;
  }
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::uint32_t> anywhere(0, replay.Passes - 1);
  std::vector<std::uint32_t> targets;
  for (int i = 0; i < seeks; i++) targets.push_back(anywhere(random));

  CHeadlessPlatform window;
  CReplayTheatre theatre(replay, window, nullptr, nullptr, [] { return std::int64_t{0}; });
  CSeeker seeker(theatre, targets);
  window.SetObserver(&seeker);
  theatre.Run();

  std::vector<double> cpu;
  std::vector<double> wall;
  for (const STimed& t : seeker.Timed) {
    cpu.push_back(t.CpuMs);
    wall.push_back(t.WallMs);
  }
  const auto worst =
      std::max_element(seeker.Timed.begin(), seeker.Timed.end(),
                       [](const STimed& a, const STimed& b) { return a.WallMs < b.WallMs; });
  const auto worstCpu =
      std::max_element(seeker.Timed.begin(), seeker.Timed.end(),
                       [](const STimed& a, const STimed& b) { return a.CpuMs < b.CpuMs; });
  std::printf("%zu seeks in a replay of %u passes\n", seeker.Timed.size(),
              static_cast<unsigned>(replay.Passes));
  std::printf("CPU:  median %.1f ms, worst %.1f ms (to pass %u)\n", Median(cpu), worstCpu->CpuMs,
              static_cast<unsigned>(worstCpu->Pass));
  std::printf("wall: median %.1f ms, worst %.1f ms (to pass %u)\n", Median(wall), worst->WallMs,
              static_cast<unsigned>(worst->Pass));
  return 0;
}
