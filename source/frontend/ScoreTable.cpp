/*
 * Holds a short list of games ranked by RanksAbove and converts it to and from a strictly checked
 * JSON text. Add finds a game's place by binary search, so List must stay sorted by that order,
 * which is why FromJson sorts what it read. Latest is an index into List that Add and MarkNewest
 * set and FromJson resets. Dates are kept as seconds and converted by calendar arithmetic of the
 * file's own, which IsoDate and ParseIsoDate use in opposite directions.
 */
#include "ScoreTable.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <tuple>

#include "JsonFields.h"

namespace {

using json_fields::IntegerIn;
using json_fields::Quoted;
using json_fields::ReadsVersion;

using nlohmann::json;

constexpr const char* FormatTag = "verkuolin-scores";
constexpr std::int64_t FormatVersion = 1;   // the only layout this game reads and writes
constexpr std::size_t MaxReplayName = 255;  // bytes, as a file name may hold
// 9999-12-31T23:59:59Z: the latest date the table's four-digit years can hold.
// A clock set far wrong gives dates outside 1970 to that; they are kept at its ends.
constexpr std::int64_t LastDate = 253402300799;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so that a leap day is the last day of its year. 2000-02-29 thus
  // belongs to year 1999 and comes out as day 365 of it, counted from 0.
  y -= m <= 2 ? 1 : 0;
  // An era is 400 years, or 146097 days, after which the calendar repeats. Division truncates
  // towards zero, so negative years are shifted by 399 to round down: year -1 is era -1 with yoe
  // 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
  // March, 31 for April, 61 for May.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 2000-02-29, era 4 and doe
  // 146096 give 584388 + 146096 - 719468 = 11016.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March years and eras; a change to one must be
// matched in the other.
void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Taking out the leap days passed so far leaves years of 365 days. Day 1460, the first leap day,
  // gives 1459 / 365 = 3, and day 1461 gives 1460 / 365 = 4, the next year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

int DaysInMonth(std::int64_t y, int m) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month must be 1 to 12 to index the table; ParseIsoDate tests that before it calls this.
  return m == 2 && leap ? 29 : Days[m - 1];
}

// A plain name inside replays/: nothing that leads elsewhere or hides.
bool PlainFileName(const std::string& name) {
  // front() needs a name that is not empty, which the caller tests first.
  if (name.size() > MaxReplayName || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
  });
}

// Fails at the first fault with its reason in `error`. `entry` may be partly filled by then, so
// the caller must discard it.
bool EntryFromJson(const json& item, SScoreEntry& entry, std::string& error) {
  static const char* const Keys[] = {"score", "date", "outcome", "continues", "replay"};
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
  // Presence is settled before the lookups below, because operator[] on a const json object is
  // undefined for a key it lacks.
  for (const char* key : Keys) {
    if (!item.contains(key)) {
      error = std::string("an entry has no ") + key;
      return false;
    }
  }
  std::int64_t score = 0;
  std::int64_t continues = 0;
  // The range is applied to a 64-bit value, so the narrowing casts at the end cannot change the
  // number.
  if (!IntegerIn(item["score"], std::numeric_limits<std::int32_t>::min(),
                 std::numeric_limits<std::int32_t>::max(), score)) {
    error = "an entry's score is not a whole number in range";
    return false;
  }
  if (!IntegerIn(item["continues"], 0, std::numeric_limits<std::uint32_t>::max(), continues)) {
    error = "an entry's continues are not a whole number in range";
    return false;
  }
  if (!item["date"].is_string() || !ParseIsoDate(item["date"].get<std::string>(), entry.Date)) {
    error = "an entry's date is not a date like 2025-06-01T14:03:22Z";
    return false;
  }
  if (!item["outcome"].is_string() ||
      !OutcomeFromName(item["outcome"].get<std::string>(), entry.Outcome)) {
    error = "an entry's outcome is not ending, timeout, gameover or quit";
    return false;
  }
  if (!item["replay"].is_string()) {
    error = "an entry's replay is not a file name";
    return false;
  }
  entry.Replay = item["replay"].get<std::string>();
  if (!entry.Replay.empty() && !PlainFileName(entry.Replay)) {
    error = "an entry's replay is not a plain file name";
    return false;
  }
  entry.Score = static_cast<std::int32_t>(score);
  entry.Continues = static_cast<std::uint32_t>(continues);
  return true;
}

bool Digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr std::string_view ReplayExtension = ".vkr";
constexpr std::size_t StampLength = 15;  // 20250601-140322

// A replay name's place in time: the game's own names first, by date and
// number, then any other name as text.
std::tuple<bool, std::string_view, unsigned long long, std::string_view> TimeKey(
    std::string_view name) {
  // false sorts before true, which puts the game's own names ahead of the others. The views in the
  // key point into `name`, which must outlive it.
  if (!IsGameReplayName(name)) return {true, {}, 0, name};
  const std::string_view rest =
      name.substr(StampLength, name.size() - StampLength - ReplayExtension.size());
  // The first replay of a second has no suffix and counts as 1, so X.vkr, X-2.vkr and X-10.vkr
  // compare as 1, 2 and 10. IsGameReplayName admits at most nine digits here, so stoull cannot
  // overflow.
  unsigned long long number = 1;
  if (!rest.empty()) number = std::stoull(std::string(rest.substr(1)));
  return {false, name.substr(0, StampLength), number, {}};
}

}  // namespace

bool IsGameReplayName(std::string_view n) {
  // The length test comes first: it keeps the fixed positions and the substr lengths below within
  // the name.
  if (n.size() < StampLength + ReplayExtension.size() || !n.ends_with(ReplayExtension)) {
    return false;
  }
  if (!Digits(n.substr(0, 8)) || n[8] != '-' || !Digits(n.substr(9, 6))) return false;
  const std::string_view rest =
      n.substr(StampLength, n.size() - StampLength - ReplayExtension.size());
  if (rest.empty()) return true;
  // -2, -3, ...: never -0, -1 or a leading zero, so that each name has one reading.
  return rest.size() >= 2 && rest.size() <= 10 && rest[0] == '-' && Digits(rest.substr(1)) &&
         rest[1] != '0' && rest != "-1";
}

bool ReplayNameBefore(std::string_view a, std::string_view b) { return TimeKey(a) < TimeKey(b); }

// A strict order, as upper_bound and stable_sort require: of two entries equal in score, date and
// replay name, neither ranks above the other.
bool RanksAbove(const SScoreEntry& a, const SScoreEntry& b) {
  if (a.Score != b.Score) return a.Score > b.Score;
  if (a.Date != b.Date) return a.Date < b.Date;
  return ReplayNameBefore(a.Replay, b.Replay);
}

bool CScoreTable::Add(const SScoreEntry& added) {
  SScoreEntry entry = added;
  // The date is brought into range before it is compared, so that the entry's place matches the
  // date written to the file and ParseIsoDate can read it back.
  entry.Date = std::clamp(entry.Date, std::int64_t{0}, LastDate);
  const auto place = std::upper_bound(List.begin(), List.end(), entry, RanksAbove);
  const auto at = static_cast<int>(place - List.begin());
  // A full table whose ten entries all rank at or above the new one gives place 10, and the game
  // is turned away before List or Latest change.
  if (at >= static_cast<int>(MaxEntries)) return false;
  List.insert(place, entry);
  // The new entry is at index 9 or lower, so the eleventh dropped here is an older one.
  if (List.size() > MaxEntries) List.pop_back();
  Latest = at;
  return true;
}

// An empty name matches nothing, since several entries may have no replay. Without a match Latest
// stays as it was.
void CScoreTable::MarkNewest(std::string_view replay) {
  for (int i = 0; i < static_cast<int>(List.size()); i++) {
    if (!replay.empty() && List[i].Replay == replay) Latest = i;
  }
}

bool CScoreTable::Keeps(std::string_view replay) const {
  return std::any_of(List.begin(), List.end(),
                     [&](const SScoreEntry& e) { return !e.Replay.empty() && e.Replay == replay; });
}

int CScoreTable::Newest() const {
  // Latest is -1 after FromJson, and the search below then picks the latest date, with equal dates
  // settled by the later replay name.
  if (Latest >= 0) return Latest;
  int newest = -1;
  for (int i = 0; i < static_cast<int>(List.size()); i++) {
    const SScoreEntry& e = List[i];
    if (newest < 0 || e.Date > List[newest].Date ||
        (e.Date == List[newest].Date && ReplayNameBefore(List[newest].Replay, e.Replay))) {
      newest = i;
    }
  }
  return newest;
}

std::string CScoreTable::ToJson() const {
  // In the order a reader looks for them: what the file is, then the entries.
  using ordered = nlohmann::ordered_json;
  ordered entries = ordered::array();
  for (const SScoreEntry& e : List) {
    entries.push_back({{"score", e.Score},
                       {"date", IsoDate(e.Date)},
                       {"outcome", OutcomeName(e.Outcome)},
                       {"continues", e.Continues},
                       {"replay", e.Replay}});
  }
  const ordered table = {{"format", FormatTag}, {"version", FormatVersion}, {"entries", entries}};
  return table.dump(2) + "\n";
}

bool CScoreTable::FromJson(std::string_view text, std::string& error, bool& newer) {
  newer = false;
  // The last argument turns exceptions off, so bad text comes back as a discarded value.
  const json table = json::parse(text.begin(), text.end(), nullptr, false);
  if (table.is_discarded()) {
    error = "not JSON";
    return false;
  }
  if (!table.is_object() || !table.contains("format") || table["format"] != FormatTag) {
    error = "not a score table of this game";
    return false;
  }
  // The version is judged before the fields, so that a newer file with fields unknown here is
  // reported as newer and not as damaged.
  if (!ReadsVersion(table, FormatVersion, "table format", error, newer)) return false;
  for (const auto& field : table.items()) {
    if (field.key() != "format" && field.key() != "version" && field.key() != "entries") {
      error = "unknown field " + Quoted(field.key());
      return false;
    }
  }
  if (!table.contains("entries") || !table["entries"].is_array()) {
    error = "no list of entries";
    return false;
  }
  const json& items = table["entries"];
  if (items.size() > MaxEntries) {
    error = "more than " + std::to_string(MaxEntries) + " entries";
    return false;
  }
  // Entries are gathered aside and moved into List only once all are good, so a failure leaves the
  // table untouched.
  std::vector<SScoreEntry> entries;
  for (const json& item : items) {
    SScoreEntry entry;
    if (!EntryFromJson(item, entry, error)) return false;
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), RanksAbove);
  List = std::move(entries);
  Latest = -1;
  return true;
}

std::string IsoDate(std::int64_t seconds) {
  constexpr std::int64_t Day = 86400;
  std::int64_t days = seconds / Day;
  std::int64_t rest = seconds % Day;
  // Times before 1970 leave a negative remainder. -1 becomes day -1 with 86399 seconds, which is
  // 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += Day;
    days--;
  }
  std::int64_t y = 0;
  int m = 0;
  int d = 0;
  CivilFromDays(days, y, m, d);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(y), m,
                d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return text;
}

bool ParseIsoDate(std::string_view text, std::int64_t& seconds) {
  // YYYY-MM-DDTHH:MM:SSZ
  static constexpr std::string_view Shape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != Shape.size()) return false;
  for (std::size_t i = 0; i < Shape.size(); i++) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (Shape[i] == 'd' ? !digit : text[i] != Shape[i]) return false;
  }
  auto number = [&](std::size_t at, std::size_t length) {
    std::int64_t value = 0;
    for (std::size_t i = at; i < at + length; i++) value = value * 10 + (text[i] - '0');
    return value;
  };
  const std::int64_t year = number(0, 4);
  const auto month = static_cast<int>(number(5, 2));
  const auto day = static_cast<int>(number(8, 2));
  const std::int64_t hour = number(11, 2);
  const std::int64_t minute = number(14, 2);
  const std::int64_t second = number(17, 2);
  // The month is tested before DaysInMonth uses it. A leap second written as 60 is refused, and
  // `seconds` is left alone on failure.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}
