// libFuzzer target: shtsim's input scripts are written by hand and read whole,
// so any bytes at all must give either a script or a line-numbered error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CInputScript script;
  std::string error;
  if (!script.Parse(text, error)) {
    if (error.rfind("input line ", 0) != 0) std::abort();
    return 0;
  }
  // Pass numbers are 32-bit frame counters, and only the seven keys exist.
  const std::int64_t end = script.End();
  if (end < 0 || end > (std::int64_t{1} << 31)) std::abort();
  for (std::int64_t frame : {std::int64_t{0}, end / 2, end - 1, end, end + 1}) {
    if ((script.KeysAt(frame) >> 7) != 0) std::abort();
  }
  if (end > 0 && script.KeysAt(end) != 0) std::abort();
  return 0;
}
