/*
 * Keeps at most one best result for each practice section and turns the list into JSON text and
 * back. Add decides what is kept, and Merge runs another table through it, so both follow the same
 * rule for which result wins. Reading is strict and does not use Add: FromJson checks each entry
 * and replaces the list only when the whole text has passed. What Add accepts is held to the same
 * limits, so a table written by ToJson can be read again.
 */
#include "PracticeTable.h"

#include <algorithm>
#include <limits>

#include "JsonFields.h"
#include "ScoreTable.h"

namespace {

using json_fields::IntegerIn;
using json_fields::Quoted;
using json_fields::ReadsVersion;

using nlohmann::json;

// The error text for a value in EntryFromJson spells this number out, so the two must change
// together.
constexpr std::int64_t MaxValue = std::numeric_limits<std::int32_t>::max();
// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z: the dates the file's
// four-digit years can hold.
constexpr std::int64_t FirstDate = -62167219200;
constexpr std::int64_t LastDate = 253402300799;

// The key is also how the file tells the measure: an entry has one of the two fields and no
// separate measure.
const char* MeasureKey(EPracticeMeasure measure) {
  return measure == EPracticeMeasure::ClockLeft ? "clock_left" : "score";
}

// Whether `a` should be kept over `b` of the same section and measure: the
// higher value, then the earlier game, so that merging in either order agrees.
bool Beats(const SPracticeBest& a, const SPracticeBest& b) {
  // 900 beats 800 whatever the dates; of two 900s the earlier date wins. Equal in both, neither
  // beats the other, so adding the same best twice changes nothing.
  if (a.Value != b.Value) return a.Value > b.Value;
  return a.Date < b.Date;
}

// Fills `best` as it goes, so after a false the caller must throw it away. An unknown field is
// refused, not skipped, as a later save would lose it.
bool EntryFromJson(const json& item, SPracticeBest& best, std::string& error) {
  static const char* const Keys[] = {"section", "score", "clock_left", "date"};
  if (!item.is_object()) {
    error = "an entry is not an object";
    return false;
  }
  for (const auto& field : item.items()) {
    if (std::find_if(std::begin(Keys), std::end(Keys),
                     [&](const char* k) { return field.key() == k; }) == std::end(Keys)) {
      error = "an entry has an unknown field " + Quoted(field.key());
      return false;
    }
  }
  if (!item.contains("section")) {
    error = "an entry has no section";
    return false;
  }
  if (!item["section"].is_string() || !IsPracticeSectionName(item["section"].get<std::string>())) {
    error = "an entry's section is not a name of 1 to 32 of a-z and _";
    return false;
  }
  const bool score = item.contains("score");
  const bool clock = item.contains("clock_left");
  // Equal means both or neither, and without exactly one of them the measure cannot be told.
  if (score == clock) {
    error = score ? "an entry has both a score and a clock_left"
                  : "an entry has neither a score nor a clock_left";
    return false;
  }
  best.Measure = score ? EPracticeMeasure::Score : EPracticeMeasure::ClockLeft;
  const char* key = MeasureKey(best.Measure);
  if (!IntegerIn(item[key], 0, MaxValue, best.Value)) {
    error = std::string("an entry's ") + key + " is not a whole number from 0 to 2147483647";
    return false;
  }
  if (!item.contains("date")) {
    error = "an entry has no date";
    return false;
  }
  if (!item["date"].is_string() || !ParseIsoDate(item["date"].get<std::string>(), best.Date)) {
    error = "an entry's date is not a date like 2025-06-01T14:03:22Z";
    return false;
  }
  best.Section = item["section"].get<std::string>();
  return true;
}

}  // namespace

bool IsPracticeSectionName(std::string_view name) {
  return !name.empty() && name.size() <= CPracticeTable::MaxSectionName &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// Takes one best per section. A bad name or value is refused, but a date out of range is pulled to
// the nearest end, so a wrong clock does not cost the player the result. False also means that the
// kept one stands.
bool CPracticeTable::Add(const SPracticeBest& added) {
  if (!IsPracticeSectionName(added.Section) || added.Value < 0 || added.Value > MaxValue) {
    return false;
  }
  SPracticeBest best = added;
  best.Date = std::clamp(best.Date, FirstDate, LastDate);
  const auto kept = std::find_if(List.begin(), List.end(),
                                 [&](const SPracticeBest& b) { return b.Section == best.Section; });
  if (kept == List.end()) {
    // The limit stops only new sections; a full table still takes better results for those it has.
    if (List.size() >= MaxEntries) return false;
    List.push_back(std::move(best));
    return true;
  }
  // A score and a clock cannot be compared, so the measure kept first for a section stays.
  if (kept->Measure != best.Measure || !Beats(best, *kept)) return false;
  *kept = std::move(best);
  return true;
}

// The pointer leads into the list, so it holds only until the table is next changed or destroyed.
const SPracticeBest* CPracticeTable::Best(std::string_view section) const {
  const auto kept = std::find_if(List.begin(), List.end(),
                                 [&](const SPracticeBest& b) { return b.Section == section; });
  return kept == List.end() ? nullptr : &*kept;
}

void CPracticeTable::Merge(const CPracticeTable& other) {
  // Adding a table's own entries to it changes nothing, and its list must not
  // move under the loop.
  if (&other == this) return;
  for (const SPracticeBest& best : other.List) Add(best);
}

std::string CPracticeTable::ToJson() const {
  // In the order a reader looks for them: the format, then the sections.
  using ordered = nlohmann::ordered_json;
  ordered entries = ordered::array();
  for (const SPracticeBest& b : List) {
    entries.push_back(
        {{"section", b.Section}, {MeasureKey(b.Measure), b.Value}, {"date", IsoDate(b.Date)}});
  }
  const ordered table = {{"version", Version}, {"best", entries}};
  return table.dump(2) + "\n";
}

bool CPracticeTable::FromJson(std::string_view text, std::string& error, bool& newer) {
  newer = false;
  // With exceptions turned off, broken text comes back as a discarded value, tested next.
  const json table = json::parse(text.begin(), text.end(), nullptr, false);
  if (table.is_discarded()) {
    error = "not JSON";
    return false;
  }
  if (!table.is_object()) {
    error = "not a practice table";
    return false;
  }
  // Checked before the fields, so that a newer file with fields unknown here is reported as newer
  // and not as damaged.
  if (!ReadsVersion(table, Version, "practice format", error, newer)) return false;
  for (const auto& field : table.items()) {
    if (field.key() != "version" && field.key() != "best") {
      error = "unknown field " + Quoted(field.key());
      return false;
    }
  }
  if (!table.contains("best") || !table["best"].is_array()) {
    error = "no list of bests";
    return false;
  }
  const json& items = table["best"];
  if (items.size() > MaxEntries) {
    error = "more than " + std::to_string(MaxEntries) + " entries";
    return false;
  }
  std::vector<SPracticeBest> entries;
  for (const json& item : items) {
    SPracticeBest best;
    if (!EntryFromJson(item, best, error)) return false;
    // Two bests of one section would leave which counts to the reader.
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const SPracticeBest& b) { return b.Section == best.Section; })) {
      error = "the section " + Quoted(best.Section) + " is there twice";
      return false;
    }
    entries.push_back(std::move(best));
  }
  // Reached only when each entry has passed; the returns above leave the table untouched.
  List = std::move(entries);
  return true;
}
