// shtwatch: starts a program in the X display and times it from outside, as a
// player sees it, so that any game can be measured the same way:
//   - from exec to its window being mapped, to the first frame with a pixel
//     that is not black, and to the first frame of more than one colour (the
//     title); frames are seen through the DAMAGE extension and read back with
//     GetImage;
//   - then a stretch of play: a key starts the game, the fire key is held and
//     the ship steered left and right (XTEST), and over --play seconds the
//     frames the server received (one damage report per present) and the CPU
//     time of each of the program's threads (/proc/PID/task/*/schedstat, in
//     nanoseconds) are counted; VmHWM is read at the end.
// Prints "key value" lines. The program is killed at the end.
//   shtwatch [--play SECONDS] [--start KEY] [--fire KEY] [--timeout SECONDS] -- PROGRAM [ARG]...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct SOptions {
  double PlaySeconds = 20;
  double TimeoutSeconds = 30;
  // Seconds on the title before the start key, and from it to the measured play.
  double TitleSeconds = 0.5;
  double ReadySeconds = 2.5;
  std::string StartKey = "z";
  std::string FireKey = "z";
  char** Command = nullptr;
};

// Nanoseconds on a CPU of each thread of the process, by thread id.
std::map<int, double> ThreadCpu(pid_t pid) {
  std::map<int, double> cpu;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(dir.c_str());
  if (tasks == nullptr) return cpu;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + entry->d_name + "/schedstat");
    double ns = 0;
    if (in >> ns) cpu[std::atoi(entry->d_name)] = ns;
  }
  closedir(tasks);
  return cpu;
}

long StatusKib(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, length, field) == 0 && line[length] == ':') {
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
  }
  return -1;
}

class CWatch {
 public:
  CWatch(Display* display, const SOptions& options) : X(display), Options(options) {}

  int Run() {
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XDamageQueryExtension(X, &DamageEvent, &errorBase) ||
        !XTestQueryExtension(X, &errorBase, &errorBase, &major, &minor)) {
      std::fprintf(stderr, "shtwatch: the X server lacks DAMAGE or XTEST\n");
      return 2;
    }
    XSelectInput(X, DefaultRootWindow(X), SubstructureNotifyMask);
    XSync(X, False);
    fcntl(ConnectionNumber(X), F_SETFD, FD_CLOEXEC);
    T0 = Now();
    Child = fork();
    if (Child == 0) {
      execvp(Options.Command[0], Options.Command);
      std::perror("shtwatch: exec");
      _exit(127);
    }
    if (Child < 0) return 2;
    const bool seen = WatchStartUp();
    if (seen) Play();
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
    return seen ? 0 : 1;
  }

 private:
  // Events until the title is seen or the time is up.
  bool WatchStartUp() {
    const double deadline = T0 + Options.TimeoutSeconds;
    while (TitleAt == 0) {
      if (!Pump(deadline)) {
        std::printf("timeout after %.0f s (window %s, non-black %s)\n", Options.TimeoutSeconds,
                    WindowAt > 0 ? "seen" : "not seen", NonBlackAt > 0 ? "seen" : "not seen");
        return false;
      }
    }
    std::printf("window_ms %.1f\n", (WindowAt - T0) * 1e3);
    std::printf("first_nonblack_ms %.1f\n", (NonBlackAt - T0) * 1e3);
    std::printf("title_ms %.1f\n", (TitleAt - T0) * 1e3);
    std::printf("title_cpu_ms %.1f\n", TitleCpu * 1e-6);
    std::printf("frames_before_title %d\n", FramesSeen);
    return true;
  }

  // Handles the events that arrive before `until`; false once it has passed.
  bool Pump(double until) {
    while (XPending(X) == 0) {
      const double left = until - Now();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(X), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left * 1e3) + 1);
      if (waitpid(Child, nullptr, WNOHANG) == Child) {
        std::printf("the program ended early\n");
        Child = -1;
        return false;
      }
    }
    XEvent event;
    XNextEvent(X, &event);
    const double at = Now();
    if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(X) &&
        !event.xcreatewindow.override_redirect && Damage == 0) {
      Watched = event.xcreatewindow.window;
      // Before the window can be drawn in, so that no frame is missed.
      Damage = XDamageCreate(X, Watched, XDamageReportRawRectangles);
    } else if (event.type == MapNotify && event.xmap.window == Watched && WindowAt == 0) {
      WindowAt = at;
      XSetInputFocus(X, Watched, RevertToPointerRoot, CurrentTime);
    } else if (event.type == DamageEvent + XDamageNotify) {
      const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
      if (damage.more) return true;
      FramesSeen++;
      if (TitleAt == 0 && WindowAt > 0) Look(at);
    }
    return true;
  }

  void Look(double at) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(X, Watched, &attributes) == 0) return;
    XImage* image = XGetImage(X, Watched, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return;
    // Xvfb's 24-bit screens keep 32 bits a pixel: read the rows directly.
    bool nonBlack = false;
    bool colours = false;
    if (image->bits_per_pixel == 32) {
      const auto pixel = [&](int x, int y) {
        std::uint32_t value = 0;
        std::memcpy(&value, image->data + y * image->bytes_per_line + x * 4, 4);
        return value & 0xffffff;
      };
      const std::uint32_t first = pixel(0, 0);
      for (int y = 0; y < image->height && !(nonBlack && colours); y++) {
        for (int x = 0; x < image->width; x++) {
          const std::uint32_t value = pixel(x, y);
          nonBlack = nonBlack || value != 0;
          colours = colours || value != first;
        }
      }
    }
    XDestroyImage(image);
    if (nonBlack && NonBlackAt == 0) NonBlackAt = at;
    if (colours) {
      TitleAt = at;
      TitleCpu = 0;
      for (const auto& [tid, ns] : ThreadCpu(Child)) TitleCpu += ns;
    }
  }

  void Key(const std::string& name, bool down) {
    const KeyCode code = XKeysymToKeycode(X, XStringToKeysym(name.c_str()));
    XTestFakeKeyEvent(X, code, down ? True : False, CurrentTime);
    XFlush(X);
  }

  // Events (frames counted) for `seconds`.
  void Wait(double seconds) {
    const double until = Now() + seconds;
    while (Child > 0 && Pump(until)) {
    }
  }

  void Play() {
    if (Options.PlaySeconds <= 0) return;
    Wait(Options.TitleSeconds);
    Key(Options.StartKey, true);
    Wait(0.1);
    Key(Options.StartKey, false);
    Wait(0.1);
    Key(Options.FireKey, true);
    Wait(Options.ReadySeconds);
    const std::map<int, double> before = ThreadCpu(Child);
    const int framesBefore = FramesSeen;
    const double start = Now();
    const double end = start + Options.PlaySeconds;
    bool left = true;
    while (Child > 0 && Now() < end) {
      // Side to side every half second, firing all along.
      Key(left ? "Left" : "Right", true);
      Wait(0.5);
      Key(left ? "Left" : "Right", false);
      left = !left;
    }
    if (Child < 0) return;
    const std::map<int, double> after = ThreadCpu(Child);
    const double seconds = Now() - start;
    const int frames = FramesSeen - framesBefore;
    double main = 0;
    double others = 0;
    for (const auto& [tid, ns] : after) {
      const auto was = before.find(tid);
      const double used = ns - (was != before.end() ? was->second : 0);
      (tid == Child ? main : others) += used;
    }
    Key(Options.FireKey, false);
    std::printf("play_seconds %.2f\n", seconds);
    std::printf("play_frames %d\n", frames);
    std::printf("play_fps %.1f\n", frames / seconds);
    if (frames > 0) {
      std::printf("cpu_per_frame_ms %.3f\n", (main + others) * 1e-6 / frames);
      std::printf("main_cpu_per_frame_ms %.3f\n", main * 1e-6 / frames);
      std::printf("other_cpu_per_frame_ms %.3f\n", others * 1e-6 / frames);
    }
    std::printf("vmhwm_kib %ld\n", StatusKib(Child, "VmHWM"));
    std::printf("vmrss_kib %ld\n", StatusKib(Child, "VmRSS"));
    std::printf("threads %zu\n", after.size());
  }

  Display* X;
  const SOptions& Options;
  int DamageEvent = 0;
  pid_t Child = -1;
  Window Watched = 0;
  ::Damage Damage = 0;
  double T0 = 0;
  double WindowAt = 0;
  double NonBlackAt = 0;
  double TitleAt = 0;
  double TitleCpu = 0;
  int FramesSeen = 0;
};

}  // namespace

int main(int argc, char** argv) {
  SOptions options;
  int i = 1;
  for (; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--") {
      i++;
      break;
    }
    if (i + 1 >= argc) break;
    if (arg == "--play") options.PlaySeconds = std::atof(argv[++i]);
    if (arg == "--timeout") options.TimeoutSeconds = std::atof(argv[++i]);
    if (arg == "--start") options.StartKey = argv[++i];
    if (arg == "--fire") options.FireKey = argv[++i];
  }
  if (i >= argc) {
    std::fprintf(stderr,
                 "usage: %s [--play S] [--start KEY] [--fire KEY] [--timeout S] -- PROGRAM "
                 "[ARG]...\n",
                 argv[0]);
    return 2;
  }
  options.Command = argv + i;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "shtwatch: no X display\n");
    return 2;
  }
  const int status = CWatch(display, options).Run();
  XCloseDisplay(display);
  return status;
}
