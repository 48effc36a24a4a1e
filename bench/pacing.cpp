// shtbench_pacing: ten simulated minutes of the frame loop on displays of
// 60, 59.94, 120, 144 and 75 Hz and on one whose presents never wait, paced
// by the game's own pacer (AUTO) and by the 16 ms timer of old (16 MS).
// Prints, for each: passes per second, the passes shown for other than the
// usual number of refreshes (judder), the presents that missed their blank,
// and the time from a key's press, at a random moment, to the first refresh
// that shows the first pass to read it.
//   shtbench_pacing [WORK_FILE] [MINUTES] [LATE_MS]
// WORK_FILE holds a pass's work in milliseconds, one a line ('#' lines and a
// header are skipped); bench/pacing_work.txt by default. How late a sleep or
// a blocked present wakes up is LATE_MS when given, else measured here, on
// this machine, before the runs (run it under `chrt -f 10` so that the
// measure is of the timer, not of the queue for a core on a busy machine).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "SimulatedDisplay.h"

namespace {

constexpr std::int64_t Millisecond = 1'000'000;  // ns
constexpr int WakeSamples = 2000;

std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// How late clock_nanosleep returns after sleeps of 1 to 10 ms, as the pacer sleeps.
std::vector<std::int64_t> MeasureWakeLateness() {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> length(Millisecond, 10 * Millisecond);
  std::vector<std::int64_t> lateness;
  for (int i = 0; i < WakeSamples; i++) {
    const std::int64_t until = Now() + length(random);
    const timespec at{static_cast<time_t>(until / 1'000'000'000),
                      static_cast<long>(until % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    lateness.push_back(std::max<std::int64_t>(0, Now() - until));
  }
  return lateness;
}

std::vector<std::int64_t> ReadWork(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::int64_t> work;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    char* end = nullptr;
    const double ms = std::strtod(line.c_str(), &end);
    if (end == line.c_str()) continue;
    work.push_back(static_cast<std::int64_t>(ms * Millisecond));
  }
  return work;
}

double Quantile(std::vector<std::int64_t> values, double q) {
  std::sort(values.begin(), values.end());
  return static_cast<double>(
             values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))]) /
         Millisecond;
}

void Describe(const char* what, const std::vector<std::int64_t>& values) {
  std::printf("%s: %zu samples, median %.3f ms, 99th %.3f, 99.9th %.3f, max %.3f\n", what,
              values.size(), Quantile(values, 0.5), Quantile(values, 0.99), Quantile(values, 0.999),
              Quantile(values, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string workPath = argc > 1 ? argv[1] : SHT_SOURCE_DIR "/bench/pacing_work.txt";
  const double minutes = argc > 2 ? std::atof(argv[2]) : 10;
  const double lateMs = argc > 3 ? std::atof(argv[3]) : -1;
  const std::vector<std::int64_t> workSamples = ReadWork(workPath);
  if (workSamples.empty()) {
    std::fprintf(stderr, "shtbench_pacing: no work times in %s\n", workPath.c_str());
    return 2;
  }
  const std::vector<std::int64_t> wakeSamples =
      lateMs >= 0 ? std::vector<std::int64_t>{static_cast<std::int64_t>(lateMs * Millisecond)}
                  : MeasureWakeLateness();
  Describe("a pass's work", workSamples);
  Describe("a sleep's late wake-up", wakeSamples);
  const CDurationSampler work(workSamples);
  const CDurationSampler wake(wakeSamples);

  struct SDisplay {
    const char* Name;
    SDisplaySetup Setup;
  };
  const SDisplay displays[] = {
      {"60 Hz", {60, 60, true}},    {"59.94 Hz (says 59)", {59.94, 59, true}},
      {"120 Hz", {120, 120, true}}, {"144 Hz", {144, 144, true}},
      {"75 Hz", {75, 75, true}},    {"60 Hz, never waits", {60, 60, false}},
  };
  std::printf("%.0f simulated minutes each\n", minutes);
  std::printf("%-20s %-6s %9s %7s %7s %7s %6s %8s %8s %s\n", "display", "pacing", "passes/s",
              "refr.", "judder", "unshown", "missed", "lat.med", "lat.p99", "settled");
  for (const SDisplay& display : displays) {
    for (const EPacing choice : {EPacing::Auto, EPacing::Timer}) {
      SPacingRun run;
      run.Display = display.Setup;
      run.Choice = choice;
      run.Seconds = minutes * 60;
      const SPacingReport r = SimulatePacing(run, work, wake);
      char settled[64];
      std::snprintf(settled, sizeof settled, "%.2f s, %s", r.SettledSeconds,
                    r.ByDisplay ? "by the display" : "by the timer");
      std::printf("%-20s %-6s %9.2f %7d %7ld %7ld %6lld %8.1f %8.1f %s", display.Name,
                  choice == EPacing::Auto ? "AUTO" : "16 MS", r.PassesPerSecond, r.UsualRefreshes,
                  r.Judder, r.NeverShown, static_cast<long long>(r.Missed), r.LatencyMedianMs,
                  r.LatencyP99Ms, settled);
      if (r.ByDisplay) std::printf(" at %.3f Hz", r.MeasuredHz);
      std::printf("\n");
    }
  }
  return 0;
}
