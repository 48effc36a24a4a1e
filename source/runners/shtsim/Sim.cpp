/*
 * Drives the game without a window from command-line options and writes out what happened. SimMain
 * checks the options, opens its inputs and outputs, and plays by one of three routes: a practice
 * run, a replay in its theatre, or the game's own WinMain under scripted or random keys. The
 * headless platform calls a CSimObserver around the passes: BeginPass supplies keys or ends the
 * run, and EndPass counts, traces and takes pictures. The exit code is 0 for success, 2 for a
 * failed set-up or missing picture, and 3 for a replay that did not verify.
 */
#include "Sim.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "AttractMode.h"
#include "HeadlessPlatform.h"
#include "InputScript.h"
#include "Main.h"
#include "PngCapture.h"
#include "Practice.h"
#include "Profile.h"
#include "RandomInput.h"
#include "Replay.h"
#include "ReplayTheatre.h"
#include "Scene.h"
#include "ScoreAttack.h"
#include "SdlPlatform.h"
#include "ShtGame.h"
#include "Trace.h"

namespace {

// A stretch of a replay: a seek to a pass (none: from where it stands), then
// passes played from there.
struct SReplaySegment {
  std::optional<std::uint32_t> Seek;
  long long Frames = LLONG_MAX;
};

// Command-line values as CLI11 stores them, plus Frames, Segments and RandomInput, which are
// worked out after parsing. LLONG_MAX stands for no limit, and From and To are both inclusive.
struct SSimOptions {
  long long Frames = LLONG_MAX;  // passes to run; the loop may end earlier
  std::vector<long long> FramesGiven;
  std::vector<std::uint32_t> Seeks;
  std::vector<SReplaySegment> Segments;  // a replay's, in the order given
  bool Marks = false;
  std::string InputPath;
  std::string TracePath;
  STraceOptions Trace;
  long long From = 0;
  long long To = LLONG_MAX;
  std::uint64_t RandomSeed = 0;
  bool RandomInput = false;
  std::vector<std::string> Pictures;  // FRAME:FILE
  std::string ProfilePath;
  std::string SaveReplaysPath;
  std::string ReplayPath;
  bool Attract = false;
  std::string PracticeSection;  // a practice section's name instead of a game
  int PracticeShips = 2;
  bool AutoRetry = false;
};

// The screens a random run has reached, counted as they appear.
struct SRunTally {
  long long Passes = 0;
  int StartUps = 0;
  int Games = 0;
  int Pauses = 0;
  int Continues = 0;
  int GameOvers = 0;
  int Endings = 0;
};

// Feeds the script's keys to each pass and traces the passes asked for.
class CSimObserver final : public CHeadlessObserver {
 public:
  CSimObserver(const SSimOptions& options, const CInputScript& script, CTraceWriter* trace)
      : Options(options), Script(script), Trace(trace) {}

  // Random keys instead of the script; passes run on across start-ups.
  void UseRandomInput(CRandomInput* random) { Random = random; }
  // A replay in its theatre instead of the script: the stretches of it to
  // play, each after its seek; the marks printed once they are read.
  void UseTheatre(CReplayTheatre* theatre) { Theatre = theatre; }
  void CaptureTo(CPngCapture* capture) { Capture = capture; }
  // Must run before the first pass of a start-up. The game counts its passes from 0 again, so the
  // total so far becomes the offset: after 1200 passes, the next start-up's pass 0 is pass 1200 of
  // the run.
  void StartUp() {
    Tally.StartUps++;
    FrameOffset = Tally.Passes;
  }
  const SRunTally& Counts() const { return Tally; }

  // False stops the run. With a theatre the platform's pass number is not used, since the segments
  // count their own passes. Otherwise --frames 600 lets passes 0 to 599 through and refuses 600.
  bool BeginPass(int frame, CHeadlessPlatform& platform) override {
    if (Theatre != nullptr) return BeginReplayPass();
    frame += static_cast<int>(FrameOffset);
    if (frame >= Options.Frames) return false;
    // CRandomInput must be asked for passes in order, which holds across start-ups because the
    // offset has already been added.
    const CInputScript::KeyMask keys =
        Random != nullptr ? Random->KeysAt(frame) : Script.KeysAt(frame);
    // Keys are released here as well as pressed, so one that was down in the last pass does not
    // stay down. A mask of 17 (binary 10001) holds keys 0 and 4 and lets the others go.
    for (int i = 0; i < KEY_COUNT; i++) platform.SetKeyDown(KeyCodes[i], (keys >> i) & 1);
    return true;
  }

  // Converts to the run's own pass number before using it. A seek runs the game again, so for a
  // replay the theatre's ShownPass replaces the platform's count.
  void EndPass(int frame, const CHeadlessPlatform& platform) override {
    frame = Theatre != nullptr ? static_cast<int>(Theatre->ShownPass())
                               : frame + static_cast<int>(FrameOffset);
    // A seek can lead back to a lower pass, so the highest value is kept.
    Tally.Passes = std::max(Tally.Passes, frame + 1LL);
    if (Random != nullptr) CountScenes();
    if (Trace != nullptr && frame >= Options.From && frame <= Options.To) {
      Trace->WritePass(frame, platform);
    }
    if (Capture != nullptr) Capture->PassDrawn(frame);
  }

 private:
  // The replay's keys come from the theatre; what is decided here is which
  // passes are played, and the seeks between them.
  bool BeginReplayPass() {
    // This code is entered before each replay pass, so MarksPrinted limits the marks to one
    // printing, in the first call that finds them read.
    if (Options.Marks && !MarksPrinted && Theatre->MarksRead()) {
      MarksPrinted = true;
      for (const SMark& mark : Theatre->Marks()) {
        std::printf("{\"pass\": %u, \"kind\": \"%s\"}\n", static_cast<unsigned>(mark.Pass),
                    MarkName(mark.Kind));
      }
    }
    // Segment, SegmentBegun and SegmentPasses carry the position from one call to the next. With
    // segments {none, 10} and {500, 20}, ten calls let passes through, the eleventh moves on and
    // seeks to 500, and twenty more play from there. Running out of segments ends the run.
    for (; Segment < Options.Segments.size(); Segment++, SegmentBegun = false) {
      const SReplaySegment& segment = Options.Segments[Segment];
      if (!SegmentBegun) {
        // Set before seeking, because this code is entered again for the same segment after the
        // seek; otherwise it would seek without end.
        SegmentBegun = true;
        SegmentPasses = 0;
        std::string why;
        // The loop starts the game again and comes back here at the pass sought.
        if (segment.Seek && Theatre->Seek(*segment.Seek, why)) return true;
      }
      // A finished replay ends this segment but not the run, as a later segment may seek back.
      if (SegmentPasses < segment.Frames && !Theatre->Finished()) {
        SegmentPasses++;
        return true;
      }
    }
    return false;
  }

  template <class Scene>
  static bool Shown() {
    // Walks the circular list from the node after ActiveHead until it comes round again; the head
    // itself is not tested. typeid compares the exact class, so a task of a class derived from
    // Scene does not count.
    const CTaskList* list = Game->SceneList;
    for (const CTask* t = list->ActiveHead->Next; t != list->ActiveHead; t = t->Next) {
      if (typeid(*t) == typeid(Scene)) return true;
    }
    return false;
  }

  // A screen is counted in the pass it appears.
  void CountScenes() {
    // The arrays now, counts and Seen share one order, so a new screen has to go at the same place
    // in the first two, and Seen has to grow with them. An appearance of CReady counts as one
    // game.
    const bool now[] = {Shown<CReady>(), Shown<CPause>(), Shown<CContinue>(), Shown<CGameOver>(),
                        Shown<CEnding>()};
    int* counts[] = {&Tally.Games, &Tally.Pauses, &Tally.Continues, &Tally.GameOvers,
                     &Tally.Endings};
    for (std::size_t i = 0; i < std::size(now); i++) {
      // Counts the change from not shown to shown: a pause that stays up for 50 passes adds one.
      if (now[i] && !Seen[i]) ++*counts[i];
      Seen[i] = now[i];
    }
  }

  const SSimOptions& Options;
  const CInputScript& Script;
  CTraceWriter* Trace;
  CRandomInput* Random = nullptr;
  CReplayTheatre* Theatre = nullptr;
  // How far BeginReplayPass has got: the segment in play, whether it has been entered, and the
  // passes let through since.
  std::size_t Segment = 0;
  bool SegmentBegun = false;
  long long SegmentPasses = 0;
  bool MarksPrinted = false;
  CPngCapture* Capture = nullptr;
  long long FrameOffset = 0;  // passes run by earlier start-ups
  SRunTally Tally;
  bool Seen[5] = {};
};

// The date of a replay saved by this run: SOURCE_DATE_EPOCH when it is set, so
// that a replay made for the game's own data comes out the same every time.
std::int64_t ReplayDate() {
  // An unset or empty variable, or one with text after the number, falls back to the clock: "1000"
  // gives 1000, "1000x" gives the present time.
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  if (fixed == nullptr || fixed[0] == 0) return CScoreAttack::WallClockSeconds();
  char* end = nullptr;
  const long long seconds = std::strtoll(fixed, &end, 10);
  return *end == 0 ? static_cast<std::int64_t>(seconds) : CScoreAttack::WallClockSeconds();
}

// The demo the title plays when left alone.
const char* const DemoPath = "data/demo.vkr";

int Fail(const std::string& message) {
  std::fprintf(stderr, "shtsim: %s\n", message.c_str());
  return 2;
}

// FRAME:FILE, the pass a picture is taken after and where it goes.
bool ParsePicture(const std::string& option, std::multimap<long long, std::string>& pictures) {
  // The first colon splits the option, so the file name may contain colons itself. An empty pass
  // or file is refused: "120:a.png" is taken, ":a.png" and "120:" are not.
  const std::size_t colon = option.find(':');
  if (colon == 0 || colon == std::string::npos || colon + 1 == option.size()) return false;
  long long frame = 0;
  for (std::size_t i = 0; i < colon; i++) {
    // The bound is tested before multiplying: up to it, ten times frame plus 9 still fits in a
    // long long. Signs and spaces are refused as non-digits.
    if (option[i] < '0' || option[i] > '9' || frame > (LLONG_MAX - 9) / 10) return false;
    frame = frame * 10 + (option[i] - '0');
  }
  // Made absolute now, because SimMain changes directory before the picture is written. The
  // multimap keeps several files for one pass.
  pictures.emplace(frame, AbsolutePath(option.substr(colon + 1)));
  return true;
}

// A replay's stretches from --seek and --frames in the order given; without
// --seek, one stretch of --frames passes (given once at the most).
bool PlanSegments(const CLI::App& app, const CLI::Option* seekOption,
                  const CLI::Option* framesOption, SSimOptions& options, std::string& error) {
  const std::size_t framesGiven = options.FramesGiven.size();
  if (framesGiven > 0) options.Frames = options.FramesGiven.back();
  if (options.Seeks.empty()) {
    if (framesGiven > 1) {
      error = "--frames is given once, or once after each --seek";
      return false;
    }
    options.Segments = {SReplaySegment{std::nullopt, options.Frames}};
    return true;
  }
  options.Segments.clear();
  std::size_t seek = 0;
  std::size_t frames = 0;
  bool framesSet = false;
  // parse_order gives the command-line order, which the separate value vectors have lost; seek and
  // frames index the next unread value in each. The options --frames 10 --seek 500 --seek 900
  // --frames 20 become {none, 10}, {500, to the end}, {900, 20}.
  for (const CLI::Option* given : app.parse_order()) {
    if (given == seekOption) {
      options.Segments.push_back({options.Seeks[seek++], LLONG_MAX});
      framesSet = false;
    } else if (given == framesOption) {
      // A --seek clears framesSet, so a second --frames for the same segment is an error and does
      // not overwrite the first.
      if (framesSet) {
        error = "--frames is given once, or once after each --seek";
        return false;
      }
      if (options.Segments.empty()) options.Segments.push_back({std::nullopt, LLONG_MAX});
      options.Segments.back().Frames = options.FramesGiven[frames++];
      framesSet = true;
    }
  }
  return true;
}

}  // namespace

// Paths given by the user are opened or made absolute before ChangeToDataDirectory, and the demo
// is read after it, so this order must stay. The play loop runs once, except with random input,
// where it repeats until the passes asked for are done. Results are printed after the loop.
int SimMain(int argc, char** argv) {
  SSimOptions options;
  CLI::App app{"Runs the game headless, frame by frame, and traces what happens."};
  CLI::Option* frames =
      app.add_option("--frames", options.FramesGiven,
                     "passes of the frame loop to run; with --replay, once after each --seek: "
                     "the passes played from there")
          ->check(CLI::NonNegativeNumber)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI::Option* input =
      app.add_option("--input", options.InputPath, "script of keys held down, by pass");
  app.add_option("--trace", options.TracePath, "JSON Lines trace, one line per pass ('-': stdout)");
  app.add_flag("--objects", options.Trace.Objects, "trace every task of every list");
  app.add_flag("--draws", options.Trace.Draws, "trace image draws");
  app.add_option("--from", options.From, "first pass to trace")->check(CLI::NonNegativeNumber);
  app.add_option("--to", options.To, "last pass to trace")->check(CLI::NonNegativeNumber);
  CLI::Option* random =
      app.add_option("--random-input", options.RandomSeed,
                     "random keys from this seed instead of a script; when the game quits "
                     "before --frames passes it starts again, and a tally of the screens "
                     "reached goes to stderr")
          ->excludes(input);
  // The start-up loop ends once the pass count is reached, so random input needs a count.
  random->needs(frames);
  app.add_option("--png", options.Pictures,
                 "FRAME:FILE, repeatable: after pass FRAME has drawn, write the picture the SDL "
                 "backend draws for it (640x480, offscreen) to FILE");
  CLI::Option* profile = app.add_option(
      "--profile", options.ProfilePath,
      "keep the high-score table and the replays in this folder, as shtgame does, and show the "
      "best games on the title");
  CLI::Option* saveReplays =
      app.add_option("--save-replays", options.SaveReplaysPath,
                     "save the replay of every game played in this folder, as shtgame names them");
  CLI::Option* replayOption =
      app.add_option("--replay", options.ReplayPath,
                     "play this replay instead of a script, pass 0 being its START, and print "
                     "{\"score\", \"outcome\", \"continues\", \"passes\", \"verified\"} at "
                     "the end; exit 3 when they differ from the recorded ones")
          ->excludes(input)
          ->excludes(random)
          ->excludes(profile)
          ->excludes(saveReplays);
  const CLI::Option* seek =
      app.add_option(
             "--seek", options.Seeks,
             "repeatable, with --replay: go to this pass as the viewer's seek does (the game "
             "run again from the replay's start), then play the --frames that follow "
             "(to the end without)")
          ->check(CLI::NonNegativeNumber)
          ->needs(replayOption);
  app.add_flag("--marks", options.Marks,
               "with --replay: read the whole replay first and print its timeline's marks, one "
               "JSON line each: {\"pass\", \"kind\"}")
      ->needs(replayOption);
  CLI::Option* attractOption =
      app.add_flag("--attract", options.Attract,
                   "as shtgame does: after 30 s without a key on the title, play the demo "
                   "(data/demo.vkr) until a key is pressed")
          ->excludes(replayOption);
  CLI::Option* practiceOption =
      app.add_option("--practice", options.PracticeSection,
                     "practise a section as shtgame's practice screen starts it (stage, "
                     "squadrons, boss or second_form): the demo game up to it, then the "
                     "script's keys from its pass 0, the score set to 0 and --ships in "
                     "reserve; prints {\"section\", \"attempts\", \"score\", \"outcome\", "
                     "\"passes\"} of the last attempt at the end")
          ->check([](const std::string& name) {
            // CLI11 takes an empty string from a check as success and other text as the error
            // message.
            return PracticeSectionByName(name) < 0
                       ? std::string("not a section: stage, squadrons, boss or second_form")
                       : std::string();
          })
          ->excludes(replayOption)
          ->excludes(random)
          ->excludes(attractOption);
  app.add_option("--ships", options.PracticeShips,
                 "with --practice: the ships in reserve as the section begins (0 to 5, "
                 "default 2)")
      ->check(CLI::Range(0, MaxPracticeShips))
      ->needs(practiceOption);
  app.add_flag("--auto-retry", options.AutoRetry,
               "with --practice: a lost ship starts the section again at once, as AUTO RETRY")
      ->needs(practiceOption);
  // CallForHelp derives from ParseError, so it has to be caught first; asking for help is not
  // reported as a failure.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    return Fail(error.what());
  }

  std::string planError;
  if (!PlanSegments(app, seek, frames, options, planError)) return Fail(planError);

  std::multimap<long long, std::string> pictures;
  for (const std::string& picture : options.Pictures) {
    if (!ParsePicture(picture, pictures)) return Fail("--png " + picture + ": expected FRAME:FILE");
  }

  SReplay replay;
  const bool replaying = !options.ReplayPath.empty();
  if (replaying) {
    std::string error;
    if (!LoadReplay(options.ReplayPath, replay, error)) return Fail(error);
    // Checked before anything is played: a replay of 100 passes accepts seeks to 0 up to 99.
    for (const std::uint32_t pass : options.Seeks) {
      if (pass >= replay.Passes) {
        return Fail("--seek " + std::to_string(pass) +
                    ": past the replay's end (its last pass is " +
                    std::to_string(replay.Passes - 1) + ")");
      }
    }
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
    traceFile = std::fopen(options.TracePath.c_str(), "wb");
    if (traceFile == nullptr) return Fail("cannot write trace file " + options.TracePath);
  }
  std::unique_ptr<CTraceWriter> trace;
  if (traceFile != nullptr) trace = std::make_unique<CTraceWriter>(traceFile, options.Trace);

  // Installed, the program runs from anywhere and finds its data itself; the
  // folders it writes to are named before it moves there.
  options.ProfilePath = AbsolutePath(options.ProfilePath);
  options.SaveReplaysPath = AbsolutePath(options.SaveReplaysPath);
  ChangeToDataDirectory();

  std::unique_ptr<CProfile> keptProfile;
  if (!options.ProfilePath.empty()) keptProfile = std::make_unique<CProfile>(options.ProfilePath);
  std::unique_ptr<CReplayFolder> replayFolder;
  if (!options.SaveReplaysPath.empty()) {
    replayFolder = std::make_unique<CReplayFolder>(options.SaveReplaysPath);
  }
  // Holds plain pointers to the profile and the folder, either of which may be null. Declared
  // after them, it is destroyed before them.
  std::unique_ptr<CScoreAttack> recorder;
  if (keptProfile != nullptr || replayFolder != nullptr) {
    recorder = std::make_unique<CScoreAttack>(keptProfile.get(), replayFolder.get(), ReplayDate);
  }
  // Without these options the frame loop runs without hooks, exactly as it always has.
  const bool practising = !options.PracticeSection.empty();
  // A practice run is handed the profile and the replay folder directly instead.
  if (recorder != nullptr && !practising) SetFrameHooks(recorder.get());
  SReplay demo;
  CFrameHooks noHooks;
  std::unique_ptr<CAttractMode> attract;
  if (options.Attract) {
    std::string error;
    if (!LoadReplay(DemoPath, demo, error)) return Fail(error);
    // The attract mode is installed in the recorder's place, so it is handed the recorder, or a
    // plain CFrameHooks when there is none.
    CFrameHooks& play = recorder != nullptr ? *recorder : noHooks;
    attract = std::make_unique<CAttractMode>(demo, play, nullptr, nullptr);
    SetFrameHooks(attract.get());
  }

  // Tests whether the option was given, not its value, as 0 is a valid seed.
  options.RandomInput = random->count() > 0;
  CSimObserver observer(options, script, trace.get());
  // The theatre and the practice run are declared outside the loop because their results are read
  // after it.
  std::unique_ptr<CReplayTheatre> theatre;
  std::unique_ptr<CPracticeRun> practice;
  std::unique_ptr<CRandomInput> randomInput;
  if (options.RandomInput) {
    randomInput = std::make_unique<CRandomInput>(options.RandomSeed);
    observer.UseRandomInput(randomInput.get());
    std::fprintf(stderr,
                 "shtsim: random input, seed %llu (again: --random-input %llu --frames %lld)\n",
                 static_cast<unsigned long long>(options.RandomSeed),
                 static_cast<unsigned long long>(options.RandomSeed), options.Frames);
  }
  bool picturesWritten = true;
  // Each start-up gets a new platform and capture, while the observer lives on and adds up the
  // passes. If the game quits after 1200 passes of --frames 5000, the loop goes round again for
  // the remaining 3800.
  do {
    CHeadlessPlatform platform;
    observer.StartUp();
    platform.SetObserver(&observer);
    // Only a run that takes pictures brings up SDL.
    std::unique_ptr<CPngCapture> capture;
    if (!pictures.empty()) capture = std::make_unique<CPngCapture>(platform, pictures);
    observer.CaptureTo(capture.get());
    CPlatformBackend& backend =
        capture != nullptr ? static_cast<CPlatformBackend&>(*capture) : platform;
    if (practising) {
      std::string error;
      if (!LoadReplay(DemoPath, demo, error)) return Fail(error);
      SSectionStarts starts;
      if (!FindSectionStarts(demo, backend, starts, error)) return Fail(error);
      SPracticeChoice choice;
      choice.Section = PracticeSectionByName(options.PracticeSection);
      choice.Ships = options.PracticeShips;
      choice.AutoRetry = options.AutoRetry;
      practice = std::make_unique<CPracticeRun>(demo, backend, nullptr, keptProfile.get(),
                                                ReplayDate, starts, choice, CPracticeRun::SKeys{});
      // The recorder's hooks are not installed while practising, so replays reach the folder
      // through this callback. It holds a reference to replayFolder, which is declared before
      // practice and so outlives it.
      if (replayFolder != nullptr) {
        practice->Theatre().AlsoKeepPracticeIn(
            [&replayFolder](const SReplay& game) { replayFolder->Save(game); });
      }
      practice->Run();
    } else if (replaying) {
      theatre = std::make_unique<CReplayTheatre>(replay, backend, nullptr, nullptr,
                                                 [] { return std::int64_t{0}; });
      if (options.Marks) theatre->ReadMarksFirst();
      observer.UseTheatre(theatre.get());
      theatre->Run();
      observer.UseTheatre(nullptr);
    } else {
      // The demo's keys over the script's, which still tell when the player is back.
      std::unique_ptr<CAttractBackend> demoBackend;
      if (attract != nullptr) demoBackend = std::make_unique<CAttractBackend>(backend, *attract);
      SetPlatformBackend(demoBackend != nullptr ? static_cast<CPlatformBackend*>(demoBackend.get())
                                                : &backend);
      WinMain(nullptr, nullptr, nullptr, 0);
      // The backends live only for this round of the loop, so the game must not keep pointing at
      // one.
      SetPlatformBackend(nullptr);
    }
    // The capture is destroyed with this round but the observer is not, so its pointer is dropped
    // first.
    observer.CaptureTo(nullptr);
    if (capture != nullptr && !capture->AllWritten()) picturesWritten = false;
  } while (options.RandomInput && observer.Counts().Passes < options.Frames);
  if (options.RandomInput) {
    const SRunTally& n = observer.Counts();
    std::fprintf(stderr,
                 "shtsim: seed %llu: %lld passes, %d start-ups, %d games, %d pauses, "
                 "%d continues, %d game overs, %d endings\n",
                 static_cast<unsigned long long>(options.RandomSeed), n.Passes, n.StartUps, n.Games,
                 n.Pauses, n.Continues, n.GameOvers, n.Endings);
  }

  // The recorder and the attract mode are destroyed on return, so the hooks stop pointing at them
  // here.
  SetFrameHooks(nullptr);

  // stdout stays open when the trace went there, since the results below are printed to it.
  if (traceFile != nullptr && traceFile != stdout) std::fclose(traceFile);
  if (keptProfile != nullptr) keptProfile->Flush();
  if (practice != nullptr) {
    const SGameResult& played = practice->Theatre().Played().Result();
    std::printf(
        "{\"section\": \"%s\", \"attempts\": %d, \"score\": %d, \"outcome\": \"%s\", "
        "\"passes\": %u}\n",
        options.PracticeSection.c_str(), practice->Attempts(), static_cast<int>(played.Score),
        OutcomeName(played.Outcome), static_cast<unsigned>(played.Passes));
  }
  // Stays true when no replay was played, so exit code 3 belongs to replays.
  bool verified = true;
  if (theatre != nullptr) {
    const SGameResult& played = theatre->Played().Result();
    verified = theatre->Played().Verified();
    std::printf(
        "{\"score\": %d, \"outcome\": \"%s\", \"continues\": %u, \"passes\": %u, "
        "\"verified\": %s}\n",
        static_cast<int>(played.Score), OutcomeName(played.Outcome),
        static_cast<unsigned>(played.Continues), static_cast<unsigned>(played.Passes),
        verified ? "true" : "false");
  }
  std::fflush(stdout);
  // The map is sorted by pass, so this finds the first picture beyond the run: after 600 passes (0
  // to 599) it starts at pass 600. With no such picture it gives end() and nothing is reported.
  for (auto picture = pictures.lower_bound(observer.Counts().Passes); picture != pictures.end();
       ++picture) {
    std::fprintf(stderr, "shtsim: pass %lld was never drawn; %s not written\n", picture->first,
                 picture->second.c_str());
    picturesWritten = false;
  }
  // A missing picture outranks a replay that did not verify: with both, the exit code is 2.
  if (!picturesWritten) return 2;
  return verified ? 0 : 3;
}
