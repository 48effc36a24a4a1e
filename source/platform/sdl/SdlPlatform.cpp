#include "SdlPlatform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* FontPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* FontPackage = "fonts-ipafont-gothic";
constexpr int FontPixels = 16;

constexpr const char* SoundFontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* SoundFontPackage = "timgm6mb-soundfont";
constexpr const char* MusicDirectory = "data/sound";
constexpr const char* ImageDirectory = "data/image";
// Opening a tune takes up to half a second, so the one the stage needs soonest
// after launch goes first; the rest follow in name order.
constexpr const char* FirstTune = "hosinokirameki.mid";

constexpr int AudioRate = 44100;
// Samples per mixing pass: 23 ms at 44.1 kHz, short enough for shot sounds and
// long enough that the synthesiser never starves on a busy frame.
constexpr int AudioChunkSamples = 1024;
// One effect's three play buffers can sound at once: a third of full scale each
// keeps their sum from clipping.
constexpr int EffectVolume = MIX_MAX_VOLUME / 3;
// SDL_mixer turns this into the synthesiser's gain (1.2 at full volume, which
// clips on dense passages); 0.4 leaves room for the effects on top.
constexpr int MusicVolume = MIX_MAX_VOLUME / 3;
constexpr int MostEffectBuffers = 8;

// The stick must lean this far (40% of its travel) before it counts as a press,
// so a worn stick resting off-centre doesn't steer the ship.
constexpr int StickDeadZone = 13107;

// A page holds about a thousand 16-pixel glyphs; a second one is started only
// if the text ever outgrows it.
constexpr int AtlasSize = 512;
constexpr int AtlasGap = 1;

constexpr Uint32 WaitPollMilliseconds = 100;

std::string NormalisedPath(const char* path) {
  return std::filesystem::path(path).lexically_normal().string();
}

// A picture file in the back buffer's format, or null (with a message).
SDL_Surface* DecodePicture(const char* path) {
  SDL_Surface* loaded = IMG_Load(path);
  if (loaded == nullptr) {
    std::fprintf(stderr, "image: cannot load %s (%s)\n", path, IMG_GetError());
    return nullptr;
  }
  // In the back buffer's own format a picture blends through SDL's fast path.
  // Kept as loaded, a PNG's RGBA bytes need a swizzle per pixel, and a picture
  // without alpha (the panel, the ending) goes through the software renderer's
  // run-length blitter: ten times slower, half a millisecond for the panel in
  // every frame. A colour key becomes alpha on the way.
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (surface == nullptr) {
    std::fprintf(stderr, "image: cannot convert %s (%s)\n", path, SDL_GetError());
  }
  return surface;
}

// Reads one code point and moves past it; a malformed byte reads as U+FFFD.
char32_t NextCodePoint(const unsigned char*& text) {
  const unsigned char lead = *text++;
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t code = 0;
  if ((lead & 0xe0) == 0xc0) {
    extra = 1;
    code = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    extra = 2;
    code = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    extra = 3;
    code = lead & 0x07;
  } else {
    return 0xfffd;
  }
  for (int i = 0; i < extra; i++) {
    if ((*text & 0xc0) != 0x80) return 0xfffd;
    code = (code << 6) | (*text++ & 0x3f);
  }
  return code;
}

// The game's seven keys, as bits of a mask.
constexpr int GameKeys[] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_Z, VK_X, VK_ESCAPE};

unsigned KeyBit(int virtualKey) {
  for (unsigned i = 0; i < std::size(GameKeys); i++) {
    if (GameKeys[i] == virtualKey) return 1U << i;
  }
  return 0;
}

int VirtualKeyOfButton(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return VK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return VK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return VK_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return VK_DOWN;
    case SDL_CONTROLLER_BUTTON_A:
      return VK_Z;
    case SDL_CONTROLLER_BUTTON_B:
      return VK_X;
    case SDL_CONTROLLER_BUTTON_START:
      return VK_ESCAPE;
    default:
      return 0;
  }
}

SDL_Scancode ScancodeOf(int virtualKey) {
  switch (virtualKey) {
    case VK_LEFT:
      return SDL_SCANCODE_LEFT;
    case VK_UP:
      return SDL_SCANCODE_UP;
    case VK_RIGHT:
      return SDL_SCANCODE_RIGHT;
    case VK_DOWN:
      return SDL_SCANCODE_DOWN;
    case VK_Z:
      return SDL_SCANCODE_Z;
    case VK_X:
      return SDL_SCANCODE_X;
    case VK_ESCAPE:
      return SDL_SCANCODE_ESCAPE;
    default:
      return SDL_SCANCODE_UNKNOWN;
  }
}

// Without a graphics device Mesa emulates OpenGL on the CPU: that takes half a
// second to start, and draws our 640x480 picture no faster than SDL's own
// software renderer does.
bool HaveGraphicsDevice() {
  std::error_code error;
  return std::filesystem::exists("/dev/dri", error) ||
         std::filesystem::exists("/dev/nvidiactl", error);
}

GamepadState ReadGamepad(SDL_GameController* pad) {
  GamepadState state;
  state.dpadLeft = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
  state.dpadUp = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0;
  state.dpadRight = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
  state.dpadDown = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0;
  state.south = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) != 0;
  state.east = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B) != 0;
  state.start = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_START) != 0;
  state.leftStickX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  state.leftStickY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  return state;
}

bool AnyButtonDown(SDL_GameController* pad) {
  for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; button++) {
    if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button)) != 0) {
      return true;
    }
  }
  return false;
}

// The tunes, opened ahead on a worker thread because opening one (FluidSynth
// reading the soundfont) costs a frame or thirty. A tune that has been played
// is opened afresh for its next turn, since SDL_mixer's FluidSynth music cannot
// rewind. Every Mix_LoadMUS and every Mix_FreeMusic of a tune happens on the
// worker: SDL_mixer 2.6 guards neither its decoder tables nor FluidSynth's
// start-up against a second loading thread, but it locks the audio device
// around everything it shares with playback.
class CMusicLibrary {
 public:
  CMusicLibrary() = default;
  CMusicLibrary(const CMusicLibrary&) = delete;
  CMusicLibrary& operator=(const CMusicLibrary&) = delete;
  ~CMusicLibrary() { Stop(); }

  void Start(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) Tunes.push_back(Tune{path, nullptr, TuneState::Waiting});
    Worker = std::thread([this] { Run(); });
  }

  // Joins the worker and frees every tune it holds; none of them is playing,
  // since a tune leaves the library when it starts.
  void Stop() {
    if (!Worker.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(Lock);
      Stopping = true;
    }
    Changed.notify_all();
    Worker.join();
    for (Tune& tune : Tunes) {
      Mix_FreeMusic(tune.music);
      tune.music = nullptr;
    }
    for (Mix_Music* music : Spent) Mix_FreeMusic(music);
    Spent.clear();
    Tunes.clear();
    Urgent = -1;
    LastTaken = -1;
    Stopping = false;
  }

  enum class Taken { Ready, Opening, Failed };

  // Hands over the opened tune of that file in `music`; while it is still
  // being opened it goes to the front of the queue and the caller asks again
  // later, so that no frame waits for FluidSynth. The library keeps no hold
  // on a tune it has handed over.
  Taken TryTake(const std::string& key, Mix_Music*& music) {
    std::unique_lock<std::mutex> lock(Lock);
    auto found = std::find_if(Tunes.begin(), Tunes.end(),
                              [&](const Tune& tune) { return tune.path == key; });
    std::size_t index = found - Tunes.begin();
    if (found == Tunes.end()) Tunes.push_back(Tune{key, nullptr, TuneState::Waiting});
    if (Tunes[index].state == TuneState::Failed) return Taken::Failed;
    if (Tunes[index].state != TuneState::Ready) {
      if (Urgent != static_cast<int>(index)) {
        Urgent = static_cast<int>(index);
        Changed.notify_all();
      }
      return Taken::Opening;
    }
    music = Tunes[index].music;
    LastTaken = static_cast<int>(index);
    Tunes[index].music = nullptr;
    Tunes[index].state = TuneState::Waiting;
    Changed.notify_all();
    return Taken::Ready;
  }

  // Takes back a tune that is no longer playing, to be freed off the frame.
  void Discard(Mix_Music* music) {
    {
      const std::lock_guard<std::mutex> lock(Lock);
      Spent.push_back(music);
    }
    Changed.notify_all();
  }

 private:
  enum class TuneState { Waiting, Loading, Ready, Failed };
  struct Tune {
    std::string path;
    Mix_Music* music;
    TuneState state;
  };

  // The tune asked for first; otherwise one tune ready ahead, the one after
  // the last taken. The list is in the order the game plays its tunes (the
  // stage's first, then by name: the boss's, the ending's). Every opened tune
  // holds a FluidSynth of its own with the soundfont loaded, 8 to 18 MB, so
  // opening them all ahead would take the game to 75 MB.
  int NextToLoad() const {
    if (Urgent >= 0 && Tunes[Urgent].state == TuneState::Waiting) return Urgent;
    if (Tunes.empty()) return -1;
    for (const Tune& tune : Tunes) {
      if (tune.state == TuneState::Ready || tune.state == TuneState::Loading) return -1;
    }
    const std::size_t next = static_cast<std::size_t>(LastTaken + 1) % Tunes.size();
    return Tunes[next].state == TuneState::Waiting ? static_cast<int>(next) : -1;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(Lock);
    while (!Stopping) {
      if (!Spent.empty()) {
        Mix_Music* music = Spent.back();
        Spent.pop_back();
        lock.unlock();
        Mix_FreeMusic(music);
        lock.lock();
        continue;
      }
      const int next = NextToLoad();
      if (next < 0) {
        Changed.wait(lock);
        continue;
      }
      if (Urgent == next) Urgent = -1;
      Tunes[next].state = TuneState::Loading;
      const std::string path = Tunes[next].path;
      lock.unlock();
      Mix_Music* music = Mix_LoadMUS(path.c_str());
      if (music == nullptr) {
        std::fprintf(stderr, "music: cannot open %s (%s)\n", path.c_str(), Mix_GetError());
      }
      lock.lock();
      Tunes[next].music = music;
      Tunes[next].state = music != nullptr ? TuneState::Ready : TuneState::Failed;
      Changed.notify_all();
    }
  }

  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<Tune> Tunes;
  std::vector<Mix_Music*> Spent;
  int Urgent = -1;
  int LastTaken = -1;
  bool Stopping = false;
  std::thread Worker;
};

std::vector<std::string> TunesInMusicDirectory() {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(MusicDirectory, error)) {
    if (entry.path().extension() == ".mid") {
      paths.push_back(entry.path().lexically_normal().string());
    }
  }
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    const bool aFirst = std::filesystem::path(a).filename() == FirstTune;
    const bool bFirst = std::filesystem::path(b).filename() == FirstTune;
    return aFirst != bFirst ? aFirst : a < b;
  });
  return paths;
}

// Decodes every picture of data/image on a worker thread from the moment the
// platform is made: PNG decoding is a third of the start-up's work, and this
// way it runs on the second core while SDL connects to the display and opens
// audio and the font. Pictures come out in the back buffer's format, where
// they blend through SDL's fast path.
class CPictureDecoder {
 public:
  CPictureDecoder() = default;
  CPictureDecoder(const CPictureDecoder&) = delete;
  CPictureDecoder& operator=(const CPictureDecoder&) = delete;
  ~CPictureDecoder() { Stop(); }

  void Start(const char* directory) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      if (entry.is_regular_file(error)) {
        Pictures.push_back(
            Decoded{entry.path().lexically_normal().string(), nullptr, false, false});
      }
    }
    std::sort(Pictures.begin(), Pictures.end(),
              [](const Decoded& a, const Decoded& b) { return a.path < b.path; });
    if (!Pictures.empty()) Worker = std::thread([this] { Run(); });
  }

  void Stop() {
    if (Worker.joinable()) {
      {
        const std::lock_guard<std::mutex> lock(Lock);
        Stopping = true;
      }
      Worker.join();
    }
    for (Decoded& picture : Pictures) SDL_FreeSurface(picture.surface);
    Pictures.clear();
    Stopping = false;
  }

  // Whether the worker has that file; if so, `surface` is its decoded picture
  // (null when it would not decode), waited for if need be, and the caller
  // owns it. Each file is handed over once: a second load decodes again.
  bool Take(const std::string& path, SDL_Surface*& surface) {
    std::unique_lock<std::mutex> lock(Lock);
    auto found = std::find_if(Pictures.begin(), Pictures.end(), [&](const Decoded& picture) {
      return picture.path == path && !picture.taken;
    });
    if (found == Pictures.end()) return false;
    Done.wait(lock, [&] { return found->done; });
    surface = found->surface;
    found->surface = nullptr;
    found->taken = true;
    return true;
  }

 private:
  struct Decoded {
    std::string path;
    SDL_Surface* surface;
    bool done;
    bool taken;
  };

  void Run() {
    for (std::size_t i = 0;; i++) {
      std::string path;
      {
        const std::lock_guard<std::mutex> lock(Lock);
        if (Stopping || i == Pictures.size()) break;
        path = Pictures[i].path;
      }
      SDL_Surface* surface = DecodePicture(path.c_str());
      {
        const std::lock_guard<std::mutex> lock(Lock);
        Pictures[i].surface = surface;
        Pictures[i].done = true;
      }
      Done.notify_all();
    }
    // SDL frees a thread's error message only for threads it started itself.
    SDL_TLSCleanup();
  }

  std::mutex Lock;
  std::condition_variable Done;
  std::vector<Decoded> Pictures;
  bool Stopping = false;
  std::thread Worker;
};

struct Picture {
  SDL_Texture* texture;
  SDL_Rect source;
};

struct Sound {
  Mix_Chunk* chunk;
  int firstChannel;
  int buffers;
  int next;
};

// Where one rasterisation of a glyph is kept.
struct GlyphPlace {
  SDL_Texture* page = nullptr;
  SDL_Rect source{};
  bool cached = false;
};

// White text is copied from one atlas as it is, coloured text from another
// that is always tinted. Sharing one atlas would switch its tint on and off,
// and SDL's software renderer re-plans (and allocates) every time it does.
enum GlyphKind { PlainGlyph, TintedGlyph, GlyphKinds };

// A glyph rasterised once in white per kind, as it is first drawn.
struct Glyph {
  // Where the bitmap starts relative to the pen, for glyphs reaching left of it.
  int offsetX = 0;
  int advance = 0;
  bool measured = false;
  std::array<GlyphPlace, GlyphKinds> places{};
};

// Pages of glyph bitmaps, filled shelf by shelf.
class CGlyphAtlas {
 public:
  CGlyphAtlas() = default;
  CGlyphAtlas(const CGlyphAtlas&) = delete;
  CGlyphAtlas& operator=(const CGlyphAtlas&) = delete;
  ~CGlyphAtlas() { Clear(); }

  // Copies the bitmap (ARGB8888) into a page; false if there's no room made.
  bool Add(SDL_Renderer* renderer, const SDL_Surface* bitmap, GlyphPlace& place) {
    const int width = bitmap->w;
    const int height = bitmap->h;
    if (width <= 0 || height <= 0 || width > AtlasSize || height > AtlasSize) return false;
    if (ShelfX + width > AtlasSize) {
      ShelfX = 0;
      ShelfY += ShelfHeight + AtlasGap;
      ShelfHeight = 0;
    }
    if (Pages.empty() || ShelfY + height > AtlasSize) {
      SDL_Texture* page = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STATIC, AtlasSize, AtlasSize);
      if (page == nullptr) return false;
      SDL_SetTextureBlendMode(page, SDL_BLENDMODE_BLEND);
      Pages.push_back(page);
      ShelfX = 0;
      ShelfY = 0;
      ShelfHeight = 0;
    }
    const SDL_Rect source{ShelfX, ShelfY, width, height};
    if (SDL_UpdateTexture(Pages.back(), &source, bitmap->pixels, bitmap->pitch) != 0) return false;
    place.page = Pages.back();
    place.source = source;
    ShelfX += width + AtlasGap;
    ShelfHeight = std::max(ShelfHeight, height);
    return true;
  }

  void Clear() {
    for (SDL_Texture* page : Pages) SDL_DestroyTexture(page);
    Pages.clear();
    ShelfX = 0;
    ShelfY = 0;
    ShelfHeight = 0;
  }

 private:
  std::vector<SDL_Texture*> Pages;
  int ShelfX = 0;
  int ShelfY = 0;
  int ShelfHeight = 0;
};

}  // namespace

PictureViewport FitPicture(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight) {
  if (windowWidth <= 0 || windowHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
    return PictureViewport{0, 0, 0, 0};
  }
  const int scale = std::min(windowWidth / pictureWidth, windowHeight / pictureHeight);
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (scale >= 1) {
    width = static_cast<std::int64_t>(pictureWidth) * scale;
    height = static_cast<std::int64_t>(pictureHeight) * scale;
  } else if (static_cast<std::int64_t>(windowWidth) * pictureHeight <=
             static_cast<std::int64_t>(windowHeight) * pictureWidth) {
    width = windowWidth;
    height = static_cast<std::int64_t>(windowWidth) * pictureHeight / pictureWidth;
  } else {
    height = windowHeight;
    width = static_cast<std::int64_t>(windowHeight) * pictureWidth / pictureHeight;
  }
  return PictureViewport{static_cast<int>((windowWidth - width) / 2),
                         static_cast<int>((windowHeight - height) / 2), static_cast<int>(width),
                         static_cast<int>(height)};
}

bool GamepadHoldsKey(const GamepadState& pad, int virtualKey) {
  switch (virtualKey) {
    case VK_LEFT:
      return pad.dpadLeft || pad.leftStickX <= -StickDeadZone;
    case VK_RIGHT:
      return pad.dpadRight || pad.leftStickX >= StickDeadZone;
    case VK_UP:
      return pad.dpadUp || pad.leftStickY <= -StickDeadZone;
    case VK_DOWN:
      return pad.dpadDown || pad.leftStickY >= StickDeadZone;
    case VK_Z:
      return pad.south;
    case VK_X:
      return pad.east;
    case VK_ESCAPE:
      return pad.start;
    default:
      return false;
  }
}

void ChangeToDataDirectory() {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_directory("data/image", error)) return;
  char* basePath = SDL_GetBasePath();
  if (basePath == nullptr) return;
  const fs::path base(basePath);
  SDL_free(basePath);
  for (const fs::path& place : {base, base / "../share/verkuolin", base / ".."}) {
    if (fs::is_directory(place / "data", error)) {
      fs::current_path(place, error);
      return;
    }
  }
}

struct CSdlPlatform::State {
  // Set before start-up.
  bool windowed = true;
  bool runWhileInactive = false;
  bool offscreen = false;
  int screenWidth = 640;
  int screenHeight = 480;
  std::string title;

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  // The game draws here; presenting scales it into the window.
  SDL_Texture* backBuffer = nullptr;
  bool videoStarted = false;
  bool closing = false;
  bool quitPosted = false;
  bool focused = true;
  bool keyWentDown = false;
  // Game keys pressed since the last pump: a tap shorter than a frame still
  // reaches the game once, as it would from a human finger.
  unsigned tappedKeys = 0;
  const Uint8* keyboard = nullptr;
  std::vector<SDL_GameController*> pads;

  CPictureDecoder decoder;
  std::vector<SDL_Texture*> textures;
  std::vector<Picture> pictures;

  TTF_Font* font = nullptr;
  int lineSkip = 0;
  std::array<Glyph, 128> asciiGlyphs{};
  std::unordered_map<char32_t, Glyph> otherGlyphs;
  std::array<CGlyphAtlas, GlyphKinds> atlases;

  bool audioOpen = false;
  int channelCount = 0;
  std::vector<Sound> sounds;
  bool musicAvailable = false;
  CMusicLibrary music;
  Mix_Music* playingMusic = nullptr;
  // The tune asked for while it was still being opened; started by the first
  // pump that finds it ready.
  std::string pendingTune;

  int Start();
  void End();
  bool OpenWindow();
  void OpenAudio();
  void OpenFont();
  void HandleEvent(const SDL_Event& event);
  void Repaint();
  void StartPendingTune();
  void ToggleFullscreen();
  bool AnyInputDown() const;
  SDL_Texture* LoadTexture(const char* path);
  const Glyph& GlyphOf(char32_t code, GlyphKind kind);
  void Rasterise(char32_t code, GlyphKind kind, Glyph& glyph);
};

int CSdlPlatform::State::Start() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // Position, not label: south is Z on every pad, Nintendo's included.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  if (runWhileInactive) SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

  // Left to itself SDL falls back on its invisible offscreen driver, and the
  // game would run unseen; that one is used only when asked for by name.
  const char* x11Display = SDL_getenv("DISPLAY");
  const char* waylandDisplay = SDL_getenv("WAYLAND_DISPLAY");
  const bool haveX11 = x11Display != nullptr && *x11Display != 0;
  const bool haveWayland = waylandDisplay != nullptr && *waylandDisplay != 0;
  std::string drivers = haveX11 ? "x11," : "";
  if (haveWayland) drivers += "wayland,";
  drivers += "KMSDRM";
  if (offscreen) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
  } else {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (!haveX11 && !haveWayland) {
      std::fprintf(stderr, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (%s)\n",
                   SDL_GetError());
    } else {
      std::fprintf(stderr, "no display: %s\n", SDL_GetError());
    }
    End();
    return -1;
  }
  videoStarted = true;
  if (!OpenWindow()) {
    End();
    return -1;
  }
  keyboard = SDL_GetKeyboardState(nullptr);
  // Offscreen the game is only drawn: no pads to read, nothing to hear.
  if (offscreen) {
    IMG_Init(IMG_INIT_PNG);
    OpenFont();
    return 0;
  }
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "gamepads: unavailable (%s); keyboard only\n", SDL_GetError());
  }
  IMG_Init(IMG_INIT_PNG);
  OpenFont();
  OpenAudio();
  return 0;
}

bool CSdlPlatform::State::OpenWindow() {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            screenWidth, screenHeight, flags);
  if (window == nullptr) {
    std::fprintf(stderr, "no display: cannot open a window (%s)\n", SDL_GetError());
    return false;
  }
  if (!offscreen && HaveGraphicsDevice()) {
    renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  }
  if (renderer == nullptr) {
    // Straight to the screen: left alone, SDL would put its software picture
    // through an OpenGL texture, and bring up the CPU emulation after all.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  if (renderer == nullptr) {
    std::fprintf(stderr, "no display: cannot draw in the window (%s)\n", SDL_GetError());
    return false;
  }
  backBuffer = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 screenWidth, screenHeight);
  if (backBuffer == nullptr) {
    std::fprintf(stderr, "no display: cannot make the back buffer (%s)\n", SDL_GetError());
    return false;
  }
  SDL_SetTextureScaleMode(backBuffer, SDL_ScaleModeNearest);
  SDL_SetRenderTarget(renderer, backBuffer);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  return true;
}

void CSdlPlatform::State::OpenAudio() {
  // Naming the soundfont keeps MIDI from sounding like whichever one happens to
  // be installed; SDL_mixer checks it when its FluidSynth player opens.
  std::error_code error;
  const bool haveSoundFont = std::filesystem::is_regular_file(SoundFontPath, error);
  if (haveSoundFont) Mix_SetSoundFonts(SoundFontPath);

  const auto open = [] {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(AudioRate, MIX_DEFAULT_FORMAT, 2, AudioChunkSamples) == 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  };
  if (!open()) {
    std::fprintf(stderr, "audio: no sound device (%s); running silently\n", SDL_GetError());
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (!open()) return;
  }
  audioOpen = true;
  Mix_AllocateChannels(0);
  Mix_VolumeMusic(MusicVolume);

  if (!haveSoundFont) {
    std::fprintf(stderr, "music: soundfont %s is missing (Debian package %s); no music\n",
                 SoundFontPath, SoundFontPackage);
    return;
  }
  // The MIDI player must be loaded and opened here, before the worker exists:
  // doing it on first use would let two threads set it up at once.
  if ((Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) == 0) {
    std::fprintf(stderr, "music: SDL_mixer cannot play MIDI (%s); no music\n", Mix_GetError());
    return;
  }
  musicAvailable = true;
  music.Start(TunesInMusicDirectory());
}

void CSdlPlatform::State::OpenFont() {
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "text: SDL_ttf failed (%s); running without text\n", TTF_GetError());
    return;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(FontPath, error)) {
    std::fprintf(stderr, "text: font %s is missing (Debian package %s); running without text\n",
                 FontPath, FontPackage);
    return;
  }
  font = TTF_OpenFont(FontPath, FontPixels);
  if (font == nullptr) {
    std::fprintf(stderr, "text: cannot open font %s (%s); running without text\n", FontPath,
                 TTF_GetError());
    return;
  }
  lineSkip = TTF_FontLineSkip(font);
  // Scores change every frame: reserving keeps the first sight of a new glyph
  // from rehashing while the game runs.
  otherGlyphs.reserve(512);
}

void CSdlPlatform::State::End() {
  decoder.Stop();
  music.Stop();
  if (audioOpen) {
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
  }
  // The worker is gone: what was playing is freed here.
  Mix_FreeMusic(playingMusic);
  playingMusic = nullptr;
  for (const Sound& sound : sounds) Mix_FreeChunk(sound.chunk);
  sounds.clear();
  if (audioOpen) {
    Mix_CloseAudio();
    Mix_Quit();
    audioOpen = false;
  }
  musicAvailable = false;

  for (CGlyphAtlas& atlas : atlases) atlas.Clear();
  otherGlyphs.clear();
  asciiGlyphs = {};
  if (font != nullptr) TTF_CloseFont(font);
  font = nullptr;
  if (TTF_WasInit() != 0) TTF_Quit();

  for (SDL_Texture* texture : textures) SDL_DestroyTexture(texture);
  textures.clear();
  pictures.clear();
  for (SDL_GameController* pad : pads) SDL_GameControllerClose(pad);
  pads.clear();
  if (backBuffer != nullptr) SDL_DestroyTexture(backBuffer);
  backBuffer = nullptr;
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  renderer = nullptr;
  if (window != nullptr) SDL_DestroyWindow(window);
  window = nullptr;
  keyboard = nullptr;
  if (videoStarted) {
    IMG_Quit();
    SDL_Quit();
    videoStarted = false;
  }
}

void CSdlPlatform::State::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void CSdlPlatform::State::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closing = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closing = true;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused = true;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focused = false;
      break;
    case SDL_KEYDOWN: {
      if (event.key.repeat != 0) break;
      keyWentDown = true;
      for (const int virtualKey : GameKeys) {
        if (ScancodeOf(virtualKey) == event.key.keysym.scancode) tappedKeys |= KeyBit(virtualKey);
      }
      const SDL_Keycode key = event.key.keysym.sym;
      const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
      if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
        ToggleFullscreen();
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      keyWentDown = true;
      tappedKeys |= KeyBit(VirtualKeyOfButton(event.cbutton.button));
      break;
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
      if (pad != nullptr) pads.push_back(pad);
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const auto gone = std::find_if(pads.begin(), pads.end(), [&](SDL_GameController* pad) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == event.cdevice.which;
      });
      if (gone != pads.end()) {
        SDL_GameControllerClose(*gone);
        pads.erase(gone);
      }
      break;
    }
    default:
      break;
  }
}

void CSdlPlatform::State::Repaint() {
  // The software renderer reports the size of the current target, so the
  // window must be the target before its size is asked for.
  SDL_SetRenderTarget(renderer, nullptr);
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  const PictureViewport view = FitPicture(outputWidth, outputHeight, screenWidth, screenHeight);
  const SDL_Rect target{view.x, view.y, view.width, view.height};
  // The bands around the picture are black; a picture that fills the window
  // leaves none to clear.
  if (view.x > 0 || view.y > 0 || view.width < outputWidth || view.height < outputHeight) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  SDL_RenderCopy(renderer, backBuffer, nullptr, &target);
  SDL_RenderPresent(renderer);
  SDL_SetRenderTarget(renderer, backBuffer);
}

bool CSdlPlatform::State::AnyInputDown() const {
  int keyCount = 0;
  const Uint8* keys = SDL_GetKeyboardState(&keyCount);
  if (std::any_of(keys, keys + keyCount, [](Uint8 down) { return down != 0; })) return true;
  return std::any_of(pads.begin(), pads.end(), AnyButtonDown);
}

SDL_Texture* CSdlPlatform::State::LoadTexture(const char* path) {
  if (renderer == nullptr) return nullptr;
  SDL_Surface* surface = nullptr;
  if (!decoder.Take(NormalisedPath(path), surface)) surface = DecodePicture(path);
  if (surface == nullptr) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  SDL_FreeSurface(surface);
  if (texture == nullptr) {
    std::fprintf(stderr, "image: cannot use %s (%s)\n", path, SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  textures.push_back(texture);
  return texture;
}

const Glyph& CSdlPlatform::State::GlyphOf(char32_t code, GlyphKind kind) {
  Glyph& glyph = code < asciiGlyphs.size() ? asciiGlyphs[code] : otherGlyphs[code];
  if (!glyph.places[kind].cached) Rasterise(code, kind, glyph);
  return glyph;
}

void CSdlPlatform::State::Rasterise(char32_t code, GlyphKind kind, Glyph& glyph) {
  glyph.places[kind].cached = true;
  if (!glyph.measured) {
    glyph.measured = true;
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
    int advance = 0;
    if (TTF_GlyphMetrics32(font, code, &minX, &maxX, &minY, &maxY, &advance) != 0) return;
    glyph.advance = advance;
    glyph.offsetX = std::min(minX, 0);
  }
  SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, code, SDL_Color{255, 255, 255, 255});
  if (rendered == nullptr) return;
  SDL_Surface* bitmap = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(rendered);
  if (bitmap == nullptr) return;
  atlases[kind].Add(renderer, bitmap, glyph.places[kind]);
  SDL_FreeSurface(bitmap);
}

CSdlPlatform::CSdlPlatform() : Self(std::make_unique<State>()) {
  // Decoding starts at once, before the game asks for the first picture.
  Self->decoder.Start(ImageDirectory);
}

CSdlPlatform::~CSdlPlatform() { Self->End(); }

void CSdlPlatform::ChangeWindowMode(bool windowed) { Self->windowed = windowed; }

void CSdlPlatform::SetScreenMode(int width, int height, int /*bits*/, int /*hz*/) {
  // Colour depth and refresh rate are the display's business nowadays; only the
  // size of the picture matters.
  if (width > 0) Self->screenWidth = width;
  if (height > 0) Self->screenHeight = height;
}

void CSdlPlatform::SetRunWhileInactive(bool run) { Self->runWhileInactive = run; }

void CSdlPlatform::SetWindowTitle(const char* utf8Title) {
  Self->title = utf8Title != nullptr ? utf8Title : "";
  if (Self->window != nullptr) SDL_SetWindowTitle(Self->window, Self->title.c_str());
}

int CSdlPlatform::StartPlatform() {
  if (Self->window != nullptr) return 0;
  return Self->Start();
}

int CSdlPlatform::EndPlatform() {
  Self->End();
  return 0;
}

void CSdlPlatform::SetDrawToBackBuffer() {}

int CSdlPlatform::PresentFrame() {
  if (Self->renderer == nullptr) return -1;
  Self->Repaint();
  return 0;
}

int CSdlPlatform::PumpMessages() {
  State& self = *Self;
  if (self.window == nullptr) return -1;
  SDL_Event event;
  self.tappedKeys = 0;
  while (SDL_PollEvent(&event) != 0) self.HandleEvent(event);
  // A game that isn't to run in the background sleeps here until it is back.
  while (!self.runWhileInactive && !self.focused && !self.closing && SDL_WaitEvent(&event) != 0) {
    self.HandleEvent(event);
  }
  self.StartPendingTune();
  return self.closing || self.quitPosted ? -1 : 0;
}

int CSdlPlatform::ClearBackBuffer() {
  if (Self->renderer == nullptr) return -1;
  SDL_SetRenderDrawColor(Self->renderer, 0, 0, 0, 255);
  return SDL_RenderClear(Self->renderer) == 0 ? 0 : -1;
}

int CSdlPlatform::MillisecondClock() { return static_cast<int>(SDL_GetTicks64() & 0x7fffffff); }

void CSdlPlatform::WaitForAnyKey() {
  State& self = *Self;
  bool released = false;
  while (self.window != nullptr && !self.closing && !self.quitPosted) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, WaitPollMilliseconds) != 0) {
      do {
        self.HandleEvent(event);
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          self.Repaint();
        }
      } while (SDL_PollEvent(&event) != 0);
    }
    if (!released) {
      // Whatever was held when the wait began doesn't count.
      released = !self.AnyInputDown();
      self.keyWentDown = false;
    } else if (self.keyWentDown || self.AnyInputDown()) {
      return;
    }
  }
}

int CSdlPlatform::LoadImageFile(const char* path) {
  SDL_Texture* texture = Self->LoadTexture(path);
  if (texture == nullptr) return -1;
  SDL_Rect whole{0, 0, 0, 0};
  SDL_QueryTexture(texture, nullptr, nullptr, &whole.w, &whole.h);
  Self->pictures.push_back(Picture{texture, whole});
  return static_cast<int>(Self->pictures.size()) - 1;
}

int CSdlPlatform::LoadImageDivided(const char* path, int cells, int across, int down, int width,
                                   int height, int* handles) {
  const auto fail = [&] {
    for (int i = 0; i < cells; i++) handles[i] = -1;
    return -1;
  };
  if (cells <= 0 || across <= 0 || down <= 0 || width <= 0 || height <= 0 ||
      cells > across * down) {
    return fail();
  }
  SDL_Texture* texture = Self->LoadTexture(path);
  if (texture == nullptr) return fail();
  int textureWidth = 0;
  int textureHeight = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &textureWidth, &textureHeight);
  if (textureWidth < across * width || textureHeight < down * height) {
    std::fprintf(stderr, "image: %s is %dx%d, too small for %dx%d cells of %dx%d\n", path,
                 textureWidth, textureHeight, across, down, width, height);
    return fail();
  }
  for (int i = 0; i < cells; i++) {
    const SDL_Rect cell{(i % across) * width, (i / across) * height, width, height};
    Self->pictures.push_back(Picture{texture, cell});
    handles[i] = static_cast<int>(Self->pictures.size()) - 1;
  }
  return 0;
}

int CSdlPlatform::LoadSoundFile(const char* path, int buffers) {
  State& self = *Self;
  if (!self.audioOpen) return -1;
  SDL_RWops* file = SDL_RWFromFile(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "sound: cannot open %s (%s)\n", path, SDL_GetError());
    return -1;
  }
  // Only real WAV files go to the mixer: anything else would be handed to its
  // music decoders, which the tune worker may be using at this very moment.
  char magic[4] = {};
  const bool isWave = SDL_RWread(file, magic, 1, sizeof magic) == sizeof magic &&
                      std::memcmp(magic, "RIFF", sizeof magic) == 0 &&
                      SDL_RWseek(file, 0, RW_SEEK_SET) == 0;
  if (!isWave) {
    SDL_RWclose(file);
    std::fprintf(stderr, "sound: %s is not a WAV file\n", path);
    return -1;
  }
  Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
  if (chunk == nullptr) {
    std::fprintf(stderr, "sound: cannot load %s (%s)\n", path, Mix_GetError());
    return -1;
  }
  buffers = std::clamp(buffers, 1, MostEffectBuffers);
  const int first = self.channelCount;
  self.channelCount += buffers;
  Mix_AllocateChannels(self.channelCount);
  for (int channel = first; channel < self.channelCount; channel++) {
    Mix_Volume(channel, EffectVolume);
  }
  self.sounds.push_back(Sound{chunk, first, buffers, 0});
  return static_cast<int>(self.sounds.size()) - 1;
}

void CSdlPlatform::PlaySoundEffect(int sound) {
  if (sound < 0 || sound >= static_cast<int>(Self->sounds.size())) return;
  Sound& effect = Self->sounds[sound];
  // Playing on a sounding channel cuts it off and starts again: the oldest of
  // the effect's buffers gives way.
  Mix_PlayChannel(effect.firstChannel + effect.next, effect.chunk, 0);
  effect.next = (effect.next + 1) % effect.buffers;
}

void CSdlPlatform::PlayMusicFile(const char* path) {
  State& self = *Self;
  if (!self.musicAvailable || path == nullptr) return;
  StopMusicFile();
  self.pendingTune = NormalisedPath(path);
  self.StartPendingTune();
}

void CSdlPlatform::State::StartPendingTune() {
  if (pendingTune.empty()) return;
  Mix_Music* tune = nullptr;
  const CMusicLibrary::Taken taken = music.TryTake(pendingTune, tune);
  if (taken == CMusicLibrary::Taken::Opening) return;
  const std::string path = std::move(pendingTune);
  pendingTune.clear();
  if (taken == CMusicLibrary::Taken::Failed) return;
  if (Mix_PlayMusic(tune, 0) != 0) {
    std::fprintf(stderr, "music: cannot play %s (%s)\n", path.c_str(), Mix_GetError());
    music.Discard(tune);
    return;
  }
  playingMusic = tune;
}

void CSdlPlatform::StopMusicFile() {
  State& self = *Self;
  self.pendingTune.clear();
  if (self.playingMusic == nullptr) return;
  Mix_HaltMusic();
  self.music.Discard(self.playingMusic);
  self.playingMusic = nullptr;
}

void CSdlPlatform::DrawImage(int x, int y, int image) {
  State& self = *Self;
  if (image < 0 || image >= static_cast<int>(self.pictures.size())) return;
  const Picture& picture = self.pictures[image];
  const SDL_Rect target{x, y, picture.source.w, picture.source.h};
  SDL_RenderCopy(self.renderer, picture.texture, &picture.source, &target);
}

void CSdlPlatform::DrawText(int x, int y, std::uint32_t colour, const char* utf8Text) {
  State& self = *Self;
  if (self.font == nullptr || self.renderer == nullptr || utf8Text == nullptr) return;
  const auto red = static_cast<Uint8>(colour >> 16);
  const auto green = static_cast<Uint8>(colour >> 8);
  const auto blue = static_cast<Uint8>(colour);
  const GlyphKind kind = (colour & 0xffffff) == 0xffffff ? PlainGlyph : TintedGlyph;
  SDL_Texture* tinted = nullptr;
  int penX = x;
  int penY = y;
  char32_t previous = 0;
  const auto* text = reinterpret_cast<const unsigned char*>(utf8Text);
  while (*text != 0) {
    const char32_t code = NextCodePoint(text);
    if (code == U'\n') {
      penX = x;
      penY += self.lineSkip;
      previous = 0;
      continue;
    }
    if (previous != 0) penX += TTF_GetFontKerningSizeGlyphs32(self.font, previous, code);
    const Glyph& glyph = self.GlyphOf(code, kind);
    const GlyphPlace& place = glyph.places[kind];
    if (place.page != nullptr) {
      // The tint is recorded with each copy, so one page serves every colour
      // drawn in a frame.
      if (kind == TintedGlyph && place.page != tinted) {
        SDL_SetTextureColorMod(place.page, red, green, blue);
        tinted = place.page;
      }
      const SDL_Rect target{penX + glyph.offsetX, penY, place.source.w, place.source.h};
      SDL_RenderCopy(self.renderer, place.page, &place.source, &target);
    }
    penX += glyph.advance;
    previous = code;
  }
}

bool CSdlPlatform::IsKeyDown(int virtualKey) {
  const State& self = *Self;
  if ((self.tappedKeys & KeyBit(virtualKey)) != 0) return true;
  const SDL_Scancode scancode = ScancodeOf(virtualKey);
  if (self.keyboard != nullptr && scancode != SDL_SCANCODE_UNKNOWN &&
      self.keyboard[scancode] != 0) {
    return true;
  }
  return std::any_of(self.pads.begin(), self.pads.end(), [&](SDL_GameController* pad) {
    return GamepadHoldsKey(ReadGamepad(pad), virtualKey);
  });
}

void CSdlPlatform::Sleep(int milliseconds) {
  if (milliseconds > 0) SDL_Delay(static_cast<Uint32>(milliseconds));
}

void CSdlPlatform::PostQuitMessage(int /*exitCode*/) { Self->quitPosted = true; }

void CSdlPlatform::UseOffscreen() { Self->offscreen = true; }

bool CSdlPlatform::SaveBackBuffer(const char* pngPath) {
  State& self = *Self;
  if (self.renderer == nullptr || self.backBuffer == nullptr) return false;
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, self.screenWidth, self.screenHeight, 24,
                                                        SDL_PIXELFORMAT_RGB24);
  if (picture == nullptr) return false;
  SDL_Texture* target = SDL_GetRenderTarget(self.renderer);
  SDL_SetRenderTarget(self.renderer, self.backBuffer);
  const bool saved = SDL_RenderReadPixels(self.renderer, nullptr, SDL_PIXELFORMAT_RGB24,
                                          picture->pixels, picture->pitch) == 0 &&
                     IMG_SavePNG(picture, pngPath) == 0;
  if (!saved) std::fprintf(stderr, "picture: cannot save %s (%s)\n", pngPath, SDL_GetError());
  SDL_SetRenderTarget(self.renderer, target);
  SDL_FreeSurface(picture);
  return saved;
}
