#include "TitleScores.h"

#include <ctime>
#include <string>

#include "Platform.h"
#include "SceneQuery.h"

namespace {
// Below EXIT (y 150) and left of the panel (x 500): the widest row, a
// ten-digit score, a game of 99 continues and the mark, ends near x 470.
constexpr int ListX = 120;
constexpr int HeadingY = 210;
constexpr int FirstRowY = 240;
constexpr int RowStep = 22;  // pixels between rows; the font is 16 high
constexpr int ShownEntries = 5;

const char* OutcomeLabel(EOutcome outcome) {
  switch (outcome) {
    case EOutcome::Ending:
      return "ENDING";
    case EOutcome::Timeout:
      return "TIMEOUT";
    case EOutcome::GameOver:
      return "GAMEOVER";
    case EOutcome::Quit:
      return "QUIT";
  }
  return "";
}
}  // namespace

bool TitleShown() { return HasScene<CTitle>(); }

void DrawTitleScores(const CScoreTable& table) {
  if (table.Empty()) return;
  const std::uint32_t white = ColorOf(255, 255, 255);
  const std::uint32_t newColour = ColorOf(255, 255, 0);
  DrawTextFormatted(ListX, HeadingY, white, "HIGH SCORES");
  const int newest = table.Newest();
  const auto& entries = table.Entries();
  for (int i = 0; i < ShownEntries && i < static_cast<int>(entries.size()); i++) {
    const SScoreEntry& e = entries[i];
    // The player's own calendar day.
    const auto when = static_cast<std::time_t>(e.Date);
    std::tm local{};
    char date[16] = "----------";
    if (localtime_r(&when, &local) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    const bool isNew = i == newest;
    // A game that went on after losing its last ship ranks by its score like
    // any other, but says so: C and the continues it took.
    const std::string continued = e.Continues > 0 ? "  C" + std::to_string(e.Continues) : "";
    DrawTextFormatted(ListX, FirstRowY + RowStep * i, isNew ? newColour : white,
                      "%d  %9d  %s  %-8s%s%s", i + 1, static_cast<int>(e.Score), date,
                      OutcomeLabel(e.Outcome), continued.c_str(), isNew ? "  NEW" : "");
  }
}
