// libFuzzer target: a replay file may come from anywhere (another machine, a
// newer game, a damaged disk), so any bytes at all must give either a replay
// or a one-line reason, and a replay that is read must be exactly what it
// says: runs that add up to its passes, written back to the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Replay.h"

namespace {

void Check(const std::string& bytes) {
  SReplay replay;
  std::string error;
  if (!DecodeReplay(bytes, replay, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return;
  }
  std::uint64_t passes = 0;
  for (std::size_t i = 0; i < replay.Runs.size(); i++) {
    const SKeyRun& run = replay.Runs[i];
    if (run.Passes == 0 || (run.Keys & ~SReplay::AllKeys) != 0) std::abort();
    if (i > 0 && replay.Runs[i - 1].Keys == run.Keys) std::abort();
    passes += run.Passes;
  }
  if (passes != replay.Passes || replay.Passes == 0) std::abort();
  if (replay.Practice != (replay.HandOverPass != 0) || replay.HandOverPass >= replay.Passes) {
    std::abort();
  }
  if (replay.Practice && replay.Format < SReplay::PracticeFormat) std::abort();
  if (EncodeReplay(replay) != bytes) std::abort();
  CReplayKeys keys(replay.Runs);
  if (keys.At(replay.Passes) != 0 || keys.At(replay.Passes - 1) != replay.Runs.back().Keys) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  // Again with the checksum made right, so that mutations reach the fields
  // and the key runs behind it.
  if (bytes.size() >= 4) {
    const std::uint32_t crc = Crc32(std::string_view(bytes).substr(0, bytes.size() - 4));
    for (int i = 0; i < 4; i++) bytes[bytes.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
    Check(bytes);
  }
  return 0;
}
