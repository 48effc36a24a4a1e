// The best result of each practice section, kept as practice.json in the
// profile beside scores.json.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a section's best is measured in; higher is better for both.
enum class EPracticeMeasure : std::uint8_t {
  Score,      // the score made from the section's start
  ClockLeft,  // the boss's clock left, in passes, when the form was beaten
};

// The best result of one practice section.
struct SPracticeBest {
  std::string Section;  // the section's name: "stage", "squadrons", "boss" or "second_form"
  EPracticeMeasure Measure = EPracticeMeasure::Score;
  // The score made from the section's start, or the boss's clock left in
  // passes when the form was beaten.
  std::int64_t Value = 0;
  std::int64_t Date = 0;  // seconds since 1970 UTC when that practice game was played
  bool operator==(const SPracticeBest&) const = default;
};

class CPracticeTable {
 public:
  static constexpr int Version = 1;  // the only layout this game reads and writes
  static constexpr std::size_t MaxEntries = 16;
  static constexpr std::size_t MaxSectionName = 32;

  // Keeps `best` if the section has none yet or it beats the one kept (a
  // higher value; a tie keeps the earlier); whether it was kept. A best the
  // file could not hold (a name not of a-z and _, a value outside 0 to
  // 2147483647, a seventeenth section) or measured otherwise than the one
  // kept is never kept; a date outside the years 0000 to 9999 is kept at
  // their ends.
  bool Add(const SPracticeBest& best);
  // The section's best, or null.
  const SPracticeBest* Best(std::string_view section) const;
  // In the order sections were first added.
  const std::vector<SPracticeBest>& Entries() const { return List; }
  bool Empty() const { return List.empty(); }
  // Every section's best of both tables: another copy of the game may have
  // saved meanwhile. This table's sections stay first, in their order.
  void Merge(const CPracticeTable& other);

  std::string ToJson() const;
  // Reads a whole practice.json strictly. A file of a newer format version
  // sets `newer` and is refused, as is anything damaged; `error` then says why
  // in one line, and the table is left as it was.
  bool FromJson(std::string_view text, std::string& error, bool& newer);

 private:
  std::vector<SPracticeBest> List;
};

// Whether `name` is one a section may have in the file: 1 to 32 of a-z and _.
bool IsPracticeSectionName(std::string_view name);
