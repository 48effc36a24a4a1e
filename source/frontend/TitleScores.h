// The best games under the title's menu.
#pragma once

#include "ScoreTable.h"

// Whether the title menu is up.
bool TitleShown();

// Draws the five best games of `table` (rank, score, date, outcome, and C
// with the count for a game that used continues) under the menu, the newest
// entry marked; an empty table draws nothing, so a fresh
// profile's title looks exactly as it always has.
void DrawTitleScores(const CScoreTable& table);
