/*
 * Hands each event to the hooks in list order; an empty list lets the game move.
 */
#include "FrameHookChain.h"

void CFrameHookChain::Started() {
  for (CFrameHooks* h : Hooks) h->Started();
}

void CFrameHookChain::BeforeKeys() {
  for (CFrameHooks* h : Hooks) h->BeforeKeys();
}

bool CFrameHookChain::MovesGame() {
  bool moves = true;
  // The call stands before && so that it runs even once moves is false.
  for (CFrameHooks* h : Hooks) moves = h->MovesGame() && moves;
  return moves;
}

void CFrameHookChain::AfterMove() {
  for (CFrameHooks* h : Hooks) h->AfterMove();
}

void CFrameHookChain::AfterDraw() {
  for (CFrameHooks* h : Hooks) h->AfterDraw();
}

void CFrameHookChain::Stopping() {
  for (CFrameHooks* h : Hooks) h->Stopping();
}
