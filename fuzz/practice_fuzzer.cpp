// libFuzzer target: practice.json is a text file a player may edit or a disk
// may damage, so any bytes must give either a table or a one-line reason,
// never a misread: a table that is read holds at most sixteen sections, each
// once, with plain names and values the file can hold, and reads back the
// same after it is written.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "PracticeTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CPracticeTable table;
  std::string error;
  bool newer = false;
  if (!table.FromJson(text, error, newer)) {
    if (error.empty() || error.find('\n') != std::string::npos || !table.Empty()) std::abort();
    return 0;
  }
  const auto& entries = table.Entries();
  if (entries.size() > CPracticeTable::MaxEntries || newer) std::abort();
  std::set<std::string> sections;
  for (const SPracticeBest& b : entries) {
    if (!IsPracticeSectionName(b.Section) || !sections.insert(b.Section).second) std::abort();
    if (b.Value < 0 || b.Value > INT32_MAX) std::abort();
  }
  const std::string written = table.ToJson();
  CPracticeTable again;
  if (!again.FromJson(written, error, newer) || again.Entries() != entries) std::abort();
  if (again.ToJson() != written) std::abort();
  // What was read is what Add would keep: merging it into an empty table
  // gives it back whole.
  CPracticeTable merged;
  merged.Merge(table);
  if (merged.Entries() != entries) std::abort();
  return 0;
}
