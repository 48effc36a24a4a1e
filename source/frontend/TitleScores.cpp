#include "TitleScores.h"

#include <ctime>

#include "Platform.h"
#include "Scene.h"
#include "ShtGame.h"

namespace {
// Below EXIT (y 150) and left of the panel (x 500): the widest row, a
// ten-digit score and the mark, ends near x 430.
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

bool TitleShown() {
  const CTaskList* list = Game->SceneList;
  // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): a ring has no null links
  for (const CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) {
    if (dynamic_cast<const CTitle*>(t) != nullptr) return true;
  }
  return false;
}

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
    DrawTextFormatted(ListX, FirstRowY + RowStep * i, isNew ? newColour : white,
                      "%d  %9d  %s  %-8s%s", i + 1, static_cast<int>(e.Score), date,
                      OutcomeLabel(e.Outcome), isNew ? "  NEW" : "");
  }
}
