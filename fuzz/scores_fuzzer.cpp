// libFuzzer target: scores.json is a text file a player may edit or a disk may
// damage, so any bytes must give either a table or a one-line reason, never
// a misread: a table that is read holds at most ten entries, best first, with
// plain replay names, and reads back the same after it is written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ScoreTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CScoreTable table;
  std::string error;
  bool newer = false;
  if (!table.FromJson(text, error, newer)) {
    if (error.empty() || error.find('\n') != std::string::npos || !table.Empty()) std::abort();
    return 0;
  }
  const auto& entries = table.Entries();
  if (entries.size() > CScoreTable::MaxEntries || newer) std::abort();
  for (std::size_t i = 0; i < entries.size(); i++) {
    if (i > 0 && RanksAbove(entries[i], entries[i - 1])) std::abort();
    const std::string& name = entries[i].Replay;
    if (name.find('/') != std::string::npos || (!name.empty() && name[0] == '.')) std::abort();
  }
  CScoreTable again;
  if (!again.FromJson(table.ToJson(), error, newer) || again.Entries() != entries) std::abort();
  return 0;
}
