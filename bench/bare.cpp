// shtbare: the least an SDL2 program does to show a picture here, as the floor
// the game's start-up, frame and memory are measured against (bench/versus.sh).
// It starts SDL's video as the game does (the same two settings of the
// environment: no compose table, no D-Bus bus started), opens a 640x480 window
// with the software renderer, and then draws and presents a frame of two
// colours every 16 ms until it is closed. Links SDL2 and nothing else.
#include <SDL.h>

#include <cstdlib>

int main(int /*argc*/, char** /*argv*/) {
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("shtbare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (window == nullptr || renderer == nullptr) return 1;
  for (int frame = 0;; frame++) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) {
        SDL_Quit();
        return 0;
      }
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 40, 120, 200, 255);
    const SDL_Rect panel{500, 0, 140, 480};
    SDL_RenderFillRect(renderer, &panel);
    SDL_RenderPresent(renderer);
    SDL_Delay(16);
  }
}
