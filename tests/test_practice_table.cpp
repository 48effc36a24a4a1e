// The practice results: each section's best kept, merged with another copy's,
// and practice.json written and read strictly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PracticeTable.h"
#include "ScoreTable.h"

namespace {

// These tests build practice tables through Add, Merge or FromJson and compare what Entries, Best
// and ToJson then show. Add decides what a table keeps, so the first tests pin its rules and the
// merge test expects the same ones between two copies. The JSON tests go both ways: a written
// table must read back equal, and a damaged text must be refused with a reason and leave the
// reading table as it was. Dates are seconds since 1970, mostly small offsets from this one, so a
// row's later or earlier shows at a glance.
constexpr std::int64_t June2025 = 1748736000;  // 2025-06-01T00:00:00Z

SPracticeBest Score(const std::string& section, std::int64_t value, std::int64_t date) {
  return {section, EPracticeMeasure::Score, value, date};
}

SPracticeBest Clock(const std::string& section, std::int64_t value, std::int64_t date) {
  return {section, EPracticeMeasure::ClockLeft, value, date};
}

// Gives the section names in table order, so a test can check the order without spelling out
// values and dates.
std::vector<std::string> Sections(const CPracticeTable& table) {
  std::vector<std::string> names;
  for (const SPracticeBest& b : table.Entries()) names.push_back(b.Section);
  return names;
}

TEST(PracticeTable, WritesJsonItReadsBack) {
  CPracticeTable table;
  // 3723 seconds are 1 h, 2 min and 3 s, which is why the text must hold 01:02:03 below.
  table.Add(Clock("boss", 2345, June2025 + 3723));
  // The values and dates of these two rows sit on the limits: the largest 32-bit score, a score of
  // 0, and the last second of the year 9999.
  table.Add(Score("stage", 2147483647, 0));
  table.Add(Score("second_half", 0, 253402300799));
  const std::string json = table.ToJson();
  EXPECT_EQ(json.back(), '\n');
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(json.rfind("{\n  \"version\": 1,\n  \"best\": [", 0), 0u) << json;
  EXPECT_NE(json.find("\"clock_left\": 2345"), std::string::npos) << json;
  EXPECT_NE(json.find("\"2025-06-01T01:02:03Z\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"9999-12-31T23:59:59Z\""), std::string::npos) << json;
  EXPECT_EQ(json.find("\"clock_left\": 2147483647"), std::string::npos) << "a score stays a score";

  CPracticeTable read;
  std::string error;
  // Starts as true so that the false expected below shows that FromJson sets it on success.
  bool newer = true;
  ASSERT_TRUE(read.FromJson(json, error, newer)) << error;
  EXPECT_FALSE(newer);
  EXPECT_EQ(read.Entries(), table.Entries());
  EXPECT_EQ(Sections(read), (std::vector<std::string>{"boss", "stage", "second_half"}));
  EXPECT_EQ(read.ToJson(), json);

  CPracticeTable empty;
  // The table still holds three entries here, so this load must replace them rather than add to
  // them.
  ASSERT_TRUE(read.FromJson(empty.ToJson(), error, newer)) << error;
  EXPECT_TRUE(read.Empty()) << "an empty file empties the table";
}

TEST(PracticeTable, KeepsTheBetterOfEachSectionAndTheEarlierOnATie) {
  // The steps run in order on one table, so each row's expected best builds on the rows before it.
  // After the tie at +5 is kept, for example, the same entry again is refused because its date is
  // no longer earlier.
  struct {
    const char* Name;
    SPracticeBest Added;
    bool Kept;
    std::int64_t Value;  // the stage's best afterwards
    std::int64_t Date;
  } steps[] = {
      {"the first", Score("stage", 500, June2025 + 10), true, 500, June2025 + 10},
      {"lower", Score("stage", 499, June2025 + 20), false, 500, June2025 + 10},
      {"a tie, later", Score("stage", 500, June2025 + 20), false, 500, June2025 + 10},
      {"a tie, earlier", Score("stage", 500, June2025 + 5), true, 500, June2025 + 5},
      {"a tie, the same", Score("stage", 500, June2025 + 5), false, 500, June2025 + 5},
      {"higher, later", Score("stage", 501, June2025 + 99), true, 501, June2025 + 99},
      {"another measure", Clock("stage", 9000, June2025), false, 501, June2025 + 99},
      {"negative", Score("stage", -1, June2025), false, 501, June2025 + 99},
      {"beyond 32 bits", Score("stage", 2147483648, June2025), false, 501, June2025 + 99},
  };
  CPracticeTable table;
  for (const auto& s : steps) {
    EXPECT_EQ(table.Add(s.Added), s.Kept) << s.Name;
    // Stops the test on a null pointer, which the next two lines would dereference.
    ASSERT_NE(table.Best("stage"), nullptr) << s.Name;
    EXPECT_EQ(table.Best("stage")->Value, s.Value) << s.Name;
    EXPECT_EQ(table.Best("stage")->Date, s.Date) << s.Name;
    // A refused measure must not open a second row: the clock of 9000 neither replaces the score
    // of 501 nor stands beside it.
    EXPECT_EQ(table.Entries().size(), 1u) << s.Name;
  }
  EXPECT_EQ(table.Best("boss"), nullptr);

  // Sections keep the order they first came in, whatever their bests do.
  EXPECT_TRUE(table.Add(Clock("boss", 10, June2025)));
  EXPECT_TRUE(table.Add(Score("stage", 900, June2025)));
  EXPECT_TRUE(table.Add(Clock("boss", 11, June2025)));
  EXPECT_EQ(Sections(table), (std::vector<std::string>{"stage", "boss"}));

  // Only what the file can hold is kept.
  for (const char* name :
       {"", "Boss", "boss2", "second-form", "abcdefghijklmnopqrstuvwxyzabcdefg"}) {
    // Each name breaks one rule: empty, a capital, a digit, a hyphen, and 33 letters (26 + 7), one
    // more than fits.
    EXPECT_FALSE(table.Add(Score(name, 1, June2025))) << '"' << name << '"';
  }
  // The underscore counts towards the length: 26 + 1 + 5 = 32, the longest name accepted.
  EXPECT_TRUE(table.Add(Score("abcdefghijklmnopqrstuvwxyz_abcde", 1, June2025))) << "32 letters";
  // A date out of range does not cost the player the entry; it is moved to the nearest one that a
  // four-digit year can write, here and for the early one below.
  EXPECT_TRUE(table.Add(Score("late", 1, 1LL << 60)));
  EXPECT_EQ(table.Best("late")->Date, 253402300799) << "kept at 9999-12-31T23:59:59Z";
  EXPECT_TRUE(table.Add(Score("early", 1, -(1LL << 60))));
  EXPECT_EQ(IsoDate(table.Best("early")->Date), "0000-01-01T00:00:00Z");
  // Five sections are in the table by now, and names of one x, two x's and so on are all new, so
  // each Add must succeed until the limit is reached.
  for (int i = 0; table.Entries().size() < CPracticeTable::MaxEntries; i++) {
    ASSERT_TRUE(table.Add(Score(std::string(i + 1, 'x'), 1, June2025)));
  }
  EXPECT_FALSE(table.Add(Score("one_too_many", 1, June2025)));
  // Replacing a best needs no new entry, so the limit must not be tested before the section is
  // looked up.
  EXPECT_TRUE(table.Add(Score("stage", 901, June2025))) << "a full table still takes better bests";
  CPracticeTable read;
  std::string error;
  bool newer = false;
  // The full table, with its moved dates and its longest name, must pass the strict reader:
  // whatever Add keeps has to be readable again.
  ASSERT_TRUE(read.FromJson(table.ToJson(), error, newer)) << error;
  EXPECT_EQ(read.Entries(), table.Entries());
}

TEST(PracticeTable, MergeKeepsEverySectionsBestOfBoth) {
  CPracticeTable mine;
  mine.Add(Score("stage", 1000, June2025 + 1));
  mine.Add(Clock("boss", 300, June2025 + 2));
  mine.Add(Score("second_half", 700, June2025 + 3));
  CPracticeTable theirs;
  theirs.Add(Clock("second_form", 50, June2025 + 4));
  theirs.Add(Score("stage", 1200, June2025 + 5));       // better
  theirs.Add(Clock("boss", 300, June2025 + 1));         // a tie, earlier
  theirs.Add(Score("second_half", 600, June2025 + 6));  // worse

  // The order is that of mine, with the one section it lacked at the end. The boss tie at 300 goes
  // to the earlier date, +1 rather than +2.
  const std::vector<SPracticeBest> best = {
      Score("stage", 1200, June2025 + 5), Clock("boss", 300, June2025 + 1),
      Score("second_half", 700, June2025 + 3), Clock("second_form", 50, June2025 + 4)};
  CPracticeTable a = mine;
  a.Merge(theirs);
  EXPECT_EQ(a.Entries(), best);
  CPracticeTable b = theirs;
  b.Merge(mine);
  // Merging the other way gives the same bests but in the order of theirs, so they are compared
  // section by section instead of as whole lists.
  EXPECT_EQ(Sections(b), (std::vector<std::string>{"second_form", "stage", "boss", "second_half"}));
  for (const SPracticeBest& e : best) {
    ASSERT_NE(b.Best(e.Section), nullptr) << e.Section;
    EXPECT_EQ(*b.Best(e.Section), e) << e.Section << ": either way round";
  }
  CPracticeTable c = a;
  // Source and target are the same table here, so Merge must cope with reading the entries it may
  // be changing.
  c.Merge(c);
  c.Merge(theirs);
  EXPECT_EQ(c.Entries(), best) << "merging again changes nothing";
  CPracticeTable d;
  d.Merge(a);
  EXPECT_EQ(d.Entries(), best);
}

TEST(PracticeTable, RefusesDamagedAndNewerTablesWithAReason) {
  const std::string boss =
      R"({"section": "boss", "clock_left": 2345, "date": "2026-12-19T10:00:00Z"})";
  const std::string stage =
      R"({"section": "stage", "score": 12340, "date": "2026-12-19T10:00:00Z"})";
  // The version is pasted in as raw text, so a case can pass a quoted one to make it a JSON
  // string.
  auto table = [](const std::string& version, const std::string& entries) {
    return R"({"version": )" + version + R"(, "best": [)" + entries + "]}";
  };
  // Changes the first match in the stage entry and puts an intact boss entry before it, so turning
  // stage into boss makes a duplicate. The text to replace must occur in the entry, or replace
  // throws.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string e = stage;
    e.replace(e.find(from), from.size(), to);
    return table("1", boss + ", " + e);
  };
  // Names of 1 to 17 letters are valid and distinct, which leaves the number of entries as the one
  // thing wrong.
  std::string seventeen;
  for (int i = 0; i < 17; i++) {
    if (i > 0) seventeen += ", ";
    seventeen += R"({"section": ")" + std::string(i + 1, 'a') +
                 R"(", "score": 1, "date": "2026-12-19T10:00:00Z"})";
  }
  struct {
    const char* Name;
    std::string Text;
    const char* Reason;
  } cases[] = {
      {"empty", "", "not JSON"},
      {"cut short", table("1", boss).substr(0, 40), "not JSON"},
      {"an array", "[]", "not a practice table"},
      {"missing version", R"({"best": []})", "no format version"},
      {"version as text", table("\"1\"", boss), "no format version"},
      {"newer", table("2", boss), "newer version"},
      {"version 0", table("0", boss), "unknown practice format 0"},
      {"unknown field", R"({"version": 1, "best": [], "names": {}})", "unknown field \"names\""},
      {"no list", R"({"version": 1, "best": {}})", "no list of bests"},
      {"seventeen entries", table("1", seventeen), "more than 16 entries"},
      {"entry not an object", table("1", "7"), "not an object"},
      {"unknown entry field", with("\"date\"", "\"ships\": 2, \"date\""),
       "unknown field \"ships\""},
      {"line break in a field's name", with("\"date\"", "\"sh\\nips\": 2, \"date\""),
       "unknown field \"sh\\nips\""},
      {"both", with("\"score\": 12340", "\"score\": 1, \"clock_left\": 2"), "both"},
      {"neither", with("\"score\": 12340, ", ""), "neither"},
      {"negative", with("12340", "-1"), "score is not a whole number"},
      {"beyond 32 bits", with("12340", "2147483648"), "score is not a whole number"},
      {"fractional", with("12340", "1.5"), "score is not a whole number"},
      {"clock as text",
       table("1", R"({"section": "boss", "clock_left": "1", "date": "2026-12-19T10:00:00Z"})"),
       "clock_left is not a whole number"},
      {"duplicate section", with("\"stage\"", "\"boss\""), "section \"boss\" is there twice"},
      {"no section", with("\"section\": \"stage\", ", ""), "no section"},
      {"capital letters", with("\"stage\"", "\"Stage\""), "section is not a name"},
      {"a digit", with("\"stage\"", "\"stage2\""), "section is not a name"},
      {"empty section", with("\"stage\"", "\"\""), "section is not a name"},
      {"33 letters", with("\"stage\"", "\"" + std::string(33, 's') + "\""),
       "section is not a name"},
      {"section a number", with("\"stage\"", "1"), "section is not a name"},
      {"no date", with(", \"date\": \"2026-12-19T10:00:00Z\"", ""), "no date"},
      {"no such day", with("2026-12-19", "2026-02-29"), "date"},
      {"date without zone", with("10:00:00Z", "10:00:00"), "date"},
      {"date as a number", with("\"2026-12-19T10:00:00Z\"", "1798106400"), "date"},
  };
  for (const auto& c : cases) {
    CPracticeTable read;
    // One entry is there beforehand, so a load that clears or half fills the table before it fails
    // is noticed.
    read.Add(Score("kept", 9, June2025));
    const auto before = read.Entries();
    std::string error;
    bool newer = false;
    EXPECT_FALSE(read.FromJson(c.Text, error, newer)) << c.Name;
    // Just the version 2 case may raise the flag; version 0 is unknown, not newer.
    EXPECT_EQ(newer, std::string(c.Name) == "newer") << c.Name;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Name << ": " << error;
    // This matters where the reason quotes the file: the field name holding a JSON line break must
    // be shown escaped.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.Name << ": a reason is one line";
    EXPECT_EQ(read.Entries(), before) << c.Name << ": a refused file changes nothing";
  }
  // The texts differ from a good one only where each case says.
  CPracticeTable good;
  std::string error;
  bool newer = false;
  EXPECT_TRUE(good.FromJson(with("12340", "12340"), error, newer)) << error;
  // Cutting at the last entry's comma leaves 16, exactly the limit. The table held two entries
  // from the load above, so a count of 16 also shows that they were replaced.
  EXPECT_TRUE(good.FromJson(table("1", seventeen.substr(0, seventeen.rfind(", {"))), error, newer))
      << error;
  EXPECT_EQ(good.Entries().size(), 16u);
}

}  // namespace
