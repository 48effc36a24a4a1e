/*
 * Sends window set-up, clearing, image loads and draws to two backends, and hands the headless
 * one's result back to the game. Image handles need translating between the two: the loads record
 * pairs in SdlImageOf, and DrawImage looks them up. PassDrawn saves whatever the SDL back buffer
 * holds at that moment, so it has to be called after a pass's last draw and before the next clear.
 */
#include "PngCapture.h"

#include <cstdio>

#include "SdlPlatform.h"

CPngCapture::CPngCapture(CHeadlessPlatform& headless,
                         const std::multimap<long long, std::string>& pictures)
    : Headless(headless), Sdl(std::make_unique<CSdlPlatform>()), Pictures(pictures) {
  Sdl->UseOffscreen();
}

// Defaulted here because the header only declares CSdlPlatform, and unique_ptr needs the full type
// to destroy it.
CPngCapture::~CPngCapture() = default;

void CPngCapture::PassDrawn(long long frame) {
  const auto [first, last] = Pictures.equal_range(frame);
  for (auto picture = first; picture != last; ++picture) {
    // Without SDL started no save is tried, and each file due is reported in turn.
    if (!Started || !Sdl->SaveBackBuffer(picture->second.c_str())) {
      std::fprintf(stderr, "shtsim: cannot write %s\n", picture->second.c_str());
      Written = false;
    }
  }
}

void CPngCapture::ChangeWindowMode(bool windowed) {
  Headless.ChangeWindowMode(windowed);
  Sdl->ChangeWindowMode(windowed);
}

void CPngCapture::SetScreenMode(int width, int height, int bits, int hz) {
  Headless.SetScreenMode(width, height, bits, hz);
  Sdl->SetScreenMode(width, height, bits, hz);
}

void CPngCapture::SetRunWhileInactive(bool run) {
  Headless.SetRunWhileInactive(run);
  Sdl->SetRunWhileInactive(run);
}

void CPngCapture::SetWindowTitle(const char* utf8Title) {
  Headless.SetWindowTitle(utf8Title);
  Sdl->SetWindowTitle(utf8Title);
}

int CPngCapture::StartPlatform() {
  // The run goes on whether or not SDL starts: the trace is still wanted, and
  // the missing pictures are reported as they come due.
  Started = Sdl->StartPlatform() == 0;
  return Headless.StartPlatform();
}

int CPngCapture::EndPlatform() {
  Sdl->EndPlatform();
  Started = false;
  return Headless.EndPlatform();
}

void CPngCapture::SetDrawToBackBuffer() {
  Headless.SetDrawToBackBuffer();
  Sdl->SetDrawToBackBuffer();
}

int CPngCapture::ClearBackBuffer() {
  Sdl->ClearBackBuffer();
  return Headless.ClearBackBuffer();
}

void CPngCapture::MapImage(int headlessImage, int sdlImage) {
  if (headlessImage < 0) return;
  const auto index = static_cast<std::size_t>(headlessImage);
  // Handles skipped over are filled with -1: mapping handle 5 first makes six entries, 0 to 4
  // without an SDL picture.
  if (index >= SdlImageOf.size()) SdlImageOf.resize(index + 1, -1);
  SdlImageOf[index] = sdlImage;
}

int CPngCapture::LoadImageFile(const char* path) {
  const int image = Headless.LoadImageFile(path);
  MapImage(image, Sdl->LoadImageFile(path));
  return image;
}

int CPngCapture::LoadImageDivided(const char* path, int cells, int across, int down, int width,
                                  int height, int* handles) {
  const int status = Headless.LoadImageDivided(path, cells, across, down, width, height, handles);
  // A count of 0 or less has nothing to map, and a negative one would turn into a huge vector
  // size.
  if (cells <= 0) return status;
  std::vector<int> sdlHandles(cells, -1);
  Sdl->LoadImageDivided(path, cells, across, down, width, height, sdlHandles.data());
  for (int i = 0; i < cells; i++) MapImage(handles[i], sdlHandles[i]);
  return status;
}

void CPngCapture::DrawImage(int x, int y, int image) {
  Headless.DrawImage(x, y, image);
  // Handles that were never mapped are not drawn in SDL.
  if (image >= 0 && image < static_cast<int>(SdlImageOf.size())) {
    Sdl->DrawImage(x, y, SdlImageOf[image]);
  }
}

void CPngCapture::DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) {
  Headless.DrawText(x, y, colour, utf8Text);
  Sdl->DrawText(x, y, colour, utf8Text);
}
