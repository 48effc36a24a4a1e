/*
 * Runs the game's WinMain on a headless platform, with scripted keys in and an optional trace out.
 * SimMain parses the options, loads the script and opens the trace before it installs the
 * platform, so a bad argument or file stops it before the game starts. During WinMain, the
 * observer's BeginPass sets the keys and EndPass writes the passes in range.
 */
#include "Sim.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>

#include "HeadlessPlatform.h"
#include "InputScript.h"
#include "Main.h"
#include "Trace.h"

namespace {

struct SSimOptions {
  long long Frames = LLONG_MAX;  // passes to run; the loop may end earlier
  std::string InputPath;
  std::string TracePath;
  STraceOptions Trace;
  long long From = 0;
  long long To = LLONG_MAX;
};

// Feeds the script's keys to each pass and traces the passes asked for.
class CSimObserver final : public CHeadlessObserver {
 public:
  CSimObserver(const SSimOptions& options, const CInputScript& script, CTraceWriter* trace)
      : Options(options), Script(script), Trace(trace) {}

  // The limit is exclusive: with --frames 3, frames 0 to 2 go ahead and frame 3 is refused.
  bool BeginPass(int frame, CHeadlessPlatform& platform) override {
    if (frame >= Options.Frames) return false;
    const CInputScript::KeyMask keys = Script.KeysAt(frame);
    // Bit i of the mask belongs to KeyCodes[i]. Clear bits are sent too, as key up: a mask of 5
    // holds down KeyCodes[0] and KeyCodes[2] and releases the rest.
    for (int i = 0; i < KEY_COUNT; i++) platform.SetKeyDown(KeyCodes[i], (keys >> i) & 1);
    return true;
  }

  void EndPass(int frame, const CHeadlessPlatform& platform) override {
    // Both ends are inclusive: 10 to 12 traces three passes, and From above To traces none.
    if (Trace != nullptr && frame >= Options.From && frame <= Options.To) {
      Trace->WritePass(frame, platform);
    }
  }

 private:
  const SSimOptions& Options;
  const CInputScript& Script;
  CTraceWriter* Trace;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "shtsim: %s\n", message.c_str());
  return 2;
}

}  // namespace

int SimMain(int argc, char** argv) {
  SSimOptions options;
  CLI::App app{"Runs the game headless, frame by frame, and traces what happens."};
  app.add_option("--frames", options.Frames, "passes of the frame loop to run")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--input", options.InputPath, "script of keys held down, by pass");
  app.add_option("--trace", options.TracePath, "JSON Lines trace, one line per pass ('-': stdout)");
  app.add_flag("--objects", options.Trace.Objects, "trace every task of every list");
  app.add_flag("--draws", options.Trace.Draws, "trace image draws");
  app.add_option("--from", options.From, "first pass to trace")->check(CLI::NonNegativeNumber);
  app.add_option("--to", options.To, "last pass to trace")->check(CLI::NonNegativeNumber);
  // CallForHelp derives from ParseError, so its handler must come first; otherwise --help would be
  // reported as a failure with code 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    return Fail(error.what());
  }

  CInputScript script;
  if (!options.InputPath.empty()) {
    std::ifstream in(options.InputPath);
    if (!in) return Fail("cannot read input file " + options.InputPath);
    std::string error;
    if (!script.Parse(in, error)) return Fail(options.InputPath + ": " + error);
  }

  std::FILE* traceFile = nullptr;
  if (options.TracePath == "-") {
    traceFile = stdout;
  } else if (!options.TracePath.empty()) {
    // Opening with "wb" empties an existing file, so this waits until the script has parsed.
    traceFile = std::fopen(options.TracePath.c_str(), "wb");
    if (traceFile == nullptr) return Fail("cannot write trace file " + options.TracePath);
  }
  std::unique_ptr<CTraceWriter> trace;
  if (traceFile != nullptr) trace = std::make_unique<CTraceWriter>(traceFile, options.Trace);

  CHeadlessPlatform platform;
  CSimObserver observer(options, script, trace.get());
  platform.SetObserver(&observer);
  SetPlatformBackend(&platform);
  WinMain(nullptr, nullptr, nullptr, 0);
  SetPlatformBackend(nullptr);

  if (traceFile != nullptr && traceFile != stdout) std::fclose(traceFile);
  if (traceFile == stdout) std::fflush(stdout);
  return 0;
}
