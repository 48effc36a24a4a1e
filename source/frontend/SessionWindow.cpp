/*
 * Filters the frame loop's platform calls so that several runs share one window. The mode and
 * title calls pass only before the first start, and EndPlatform reaches the real window only once
 * WindowClosed is set, by PumpMessages or PostQuitMessage.
 */
#include "SessionWindow.h"

void CSessionWindow::Close() {
  if (!Started || Ended) return;
  Ended = true;
  Inner.EndPlatform();
}

void CSessionWindow::ChangeWindowMode(bool windowed) {
  if (!Started) Inner.ChangeWindowMode(windowed);
}

void CSessionWindow::SetScreenMode(int width, int height, int bits, int hz) {
  if (!Started) Inner.SetScreenMode(width, height, bits, hz);
}

void CSessionWindow::SetRunWhileInactive(bool run) {
  if (!Started) Inner.SetRunWhileInactive(run);
}

void CSessionWindow::SetWindowTitle(const char* utf8Title) {
  if (!Started) Inner.SetWindowTitle(utf8Title);
}

int CSessionWindow::StartPlatform() {
  if (Started) return 0;
  Started = true;
  return Inner.StartPlatform();
}

int CSessionWindow::EndPlatform() {
  if (WindowClosed) Close();
  return 0;
}

void CSessionWindow::WaitForAnyKey() {
  if (WindowClosed) Inner.WaitForAnyKey();
}

int CSessionWindow::PumpMessages() {
  // A run ended by EndRun gets one nonzero status without the real window being pumped. The flag
  // is cleared so that the next run does not stop at once, and WindowClosed stays as it was, so
  // EndPlatform leaves the window open.
  if (Ending) {
    Ending = false;
    return 1;
  }
  const int status = Inner.PumpMessages();
  if (status != 0) WindowClosed = true;
  return status;
}

void CSessionWindow::PostQuitMessage(int exitCode) {
  WindowClosed = true;
  Inner.PostQuitMessage(exitCode);
}

int CSessionWindow::LoadImageFile(const char* path) { return Loaded.LoadImageFile(Inner, path); }

int CSessionWindow::LoadImageDivided(const char* path, int cells, int across, int down, int width,
                                     int height, int* handles) {
  return Loaded.LoadImageDivided(Inner, path, cells, across, down, width, height, handles);
}

int CSessionWindow::LoadSoundFile(const char* path, int buffers) {
  return Loaded.LoadSoundFile(Inner, path, buffers);
}
