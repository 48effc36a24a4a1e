// Files a player keeps: replaced whole or not at all, damaged ones set aside.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "AtomicFile.h"
#include "KillWhileWriting.h"
#include "Replay.h"

namespace {

// Folder flushes seen through fsync below, and whether they fail as a disk
// that loses its folder writes would make them.
std::atomic<bool> FailFolderSyncs{false};
std::mutex SyncedMutex;
std::set<std::string> SyncedFolders;

}  // namespace

// Every fsync of the test program comes here first: a folder's is recorded,
// and fails while FailFolderSyncs is set; the rest go to the C library's.
extern "C" int fsync(int fd) {
  using CFsync = int (*)(int);
  static const auto real = reinterpret_cast<CFsync>(::dlsym(RTLD_NEXT, "fsync"));
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    if (n > 0) {
      const std::lock_guard<std::mutex> hold(SyncedMutex);
      SyncedFolders.emplace(path, static_cast<std::size_t>(n));
    }
    if (FailFolderSyncs) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd);
}

namespace {

// Version `n` of a file that checks itself: its number, a body whose length
// and bytes depend on the number, and a checksum of both.
std::string SelfCheckingVersion(unsigned n) {
  std::string text = "version " + std::to_string(n) + "\n";
  const std::size_t length = 1000 + (n * 7919u) % 150000;
  for (std::size_t i = 0; i < length; i++) text += static_cast<char>('a' + (n + i) % 26);
  return text + "\ncrc " + std::to_string(Crc32(text)) + "\n";
}

// The version a whole file holds, or -1 when it is torn.
long VersionOf(const std::string& text) {
  const std::size_t crc = text.rfind("\ncrc ");
  if (text.rfind("version ", 0) != 0 || crc == std::string::npos) return -1;
  const std::string body = text.substr(0, crc);
  if (text.substr(crc) != "\ncrc " + std::to_string(Crc32(body)) + "\n") return -1;
  const long n = std::strtol(text.c_str() + 8, nullptr, 10);
  return SelfCheckingVersion(static_cast<unsigned>(n)) == text ? n : -1;
}

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sht-atomic-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Folder = pattern;
  }
  void TearDown() override {
    ::chmod(Folder.c_str(), 0700);
    fs::remove_all(Folder);
  }
  std::string Read(const std::string& path) {
    std::string bytes, error;
    bool missing = false;
    EXPECT_TRUE(ReadWholeFile(path, bytes, missing, error)) << error;
    return bytes;
  }
  int Entries() const {
    return static_cast<int>(
        std::distance(fs::directory_iterator(Folder), fs::directory_iterator()));
  }

  std::string Folder;
};

TEST_F(AtomicFileTest, ReplacesTheWholeFileAndLeavesNoTemporary) {
  const std::string path = Folder + "/scores.json";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "first", error)) << error;
  ASSERT_TRUE(WriteFileAtomically(path, std::string(100000, 'x'), error)) << error;
  EXPECT_EQ(Read(path), std::string(100000, 'x'));
  ASSERT_TRUE(WriteFileAtomically(path, "", error)) << error;
  EXPECT_EQ(Read(path), "");
  EXPECT_EQ(Entries(), 1);
}

TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string path = Folder + "/scores.json";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "old", error)) << error;
  ::chmod(Folder.c_str(), 0500);
  EXPECT_FALSE(WriteFileAtomically(path, "new", error));
  EXPECT_NE(error.find("scores.json"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(Entries(), 1);
}

TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFile) {
  const std::string path = Folder + "/replay.vkr";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "old", error)) << error;
  // A file-size limit fails the write as a full disk does, without one.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const bool written = WriteFileAtomically(path, std::string(5000, 'n'), error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find("replay.vkr"), std::string::npos) << error;
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(Entries(), 1) << "the temporary is removed";
}

// A writer killed at any moment leaves the whole old file or the whole new one.
TEST_F(AtomicFileTest, AWriterKilledAtRandomMomentsNeverLeavesATornFile) {
  const std::string path = Folder + "/scores.json";
  long last = -1;
  int temporaries = 0;  // left by kills inside a write, until the next write
  KillWritesAtRandomMoments(
      150, last, [](long) { return true; },
      [&path](unsigned n) {
        std::string error;
        return WriteFileAtomically(path, SelfCheckingVersion(n), error);
      },
      [&] {
        for (const auto& entry : fs::directory_iterator(Folder)) {
          const std::string name = entry.path().filename().string();
          if (name == "scores.json") continue;
          EXPECT_EQ(name.rfind("scores.json.tmp-", 0), 0u) << name;
          temporaries++;
        }
        return VersionOf(Read(path));
      });
  if (HasFatalFailure()) return;
  // That kills left temporaries shows they fell between the steps of a write
  // (the next write removed them).
  EXPECT_GT(temporaries, 0);
  EXPECT_LE(Entries(), 2) << "temporaries do not pile up";
}

TEST_F(AtomicFileTest, ReadingTellsAMissingFileFromAnUnreadableOne) {
  std::string bytes, error;
  bool missing = false;
  EXPECT_FALSE(ReadWholeFile(Folder + "/none", bytes, missing, error));
  EXPECT_TRUE(missing);
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(ReadWholeFile(Folder, bytes, missing, error));  // a folder
  EXPECT_FALSE(missing);
  EXPECT_FALSE(error.empty());
}

TEST_F(AtomicFileTest, MoveAsideNeverOverwritesAnEarlierDamagedFile) {
  const std::string path = Folder + "/scores.json";
  std::string error;
  std::string first, second;
  ASSERT_TRUE(WriteFileAtomically(path, "broken 1", error));
  first = MoveAside(path, ".bad-", error);
  ASSERT_TRUE(WriteFileAtomically(path, "broken 2", error));
  second = MoveAside(path, ".bad-", error);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(path + ".bad-", 0), 0u) << first;
  EXPECT_EQ(Read(first), "broken 1");
  EXPECT_EQ(Read(second), "broken 2");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(AtomicFileTest, MakeFoldersMakesEveryMissingParent) {
  std::string error;
  EXPECT_TRUE(MakeFolders(Folder + "/a/b/c", error)) << error;
  EXPECT_TRUE(fs::is_directory(Folder + "/a/b/c"));
  EXPECT_TRUE(MakeFolders(Folder + "/a/b/c", error)) << error;
  ASSERT_TRUE(WriteFileAtomically(Folder + "/file", "x", error));
  EXPECT_FALSE(MakeFolders(Folder + "/file", error));
}

TEST_F(AtomicFileTest, MakeFoldersTakesRelativePathsOfAnyLength) {
  const fs::path was = fs::current_path();
  fs::current_path(Folder);
  for (const char* path : {"p/x", "q", "r//s/", "t/u/v", "ab/c"}) {
    std::string error;
    EXPECT_TRUE(MakeFolders(path, error)) << path << ": " << error;
    EXPECT_TRUE(fs::is_directory(Folder + "/" + path)) << path;
  }
  fs::current_path(was);
}

// What a disk that drops folder writes does to a save: the save fails and
// says so, and every new folder's entry is flushed in its parent.
TEST_F(AtomicFileTest, AFolderThatCannotBeFlushedFailsTheSave) {
  struct {
    const char* Name;
    bool (*Write)(const std::string& folder, std::string& error);
  } cases[] = {
      {"replace",
       [](const std::string& folder, std::string& error) {
         return WriteFileAtomically(folder + "/scores.json", "new", error);
       }},
      {"create",
       [](const std::string& folder, std::string& error) {
         bool taken = false;
         return CreateFileAtomically(folder + "/20250601-000000.vkr", "new", timespec{1, 0}, taken,
                                     error);
       }},
      {"folders", [](const std::string& folder,
                     std::string& error) { return MakeFolders(folder + "/new/deeper", error); }},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(Folder + "/scores.json", "old", error)) << error;
    FailFolderSyncs = true;
    const bool written = c.Write(Folder, error);
    FailFolderSyncs = false;
    EXPECT_FALSE(written) << c.Name;
    EXPECT_NE(error.find("flush"), std::string::npos) << c.Name << ": " << error;
    EXPECT_NE(error.find(Folder), std::string::npos) << c.Name << ": " << error;
    fs::remove_all(Folder + "/new");
  }
  {
    const std::lock_guard<std::mutex> hold(SyncedMutex);
    SyncedFolders.clear();
  }
  std::string error;
  ASSERT_TRUE(MakeFolders(Folder + "/a/b", error)) << error;
  const std::lock_guard<std::mutex> hold(SyncedMutex);
  EXPECT_EQ(SyncedFolders, (std::set<std::string>{Folder, Folder + "/a"}));
}

// Dotfiles kept elsewhere: the link stays, its target is replaced in its own
// folder, and keeps its mode.
TEST_F(AtomicFileTest, ALinkIsWrittenThroughAndTheModeKept) {
  fs::create_directories(Folder + "/dotfiles/deep");
  struct {
    const char* Name;
    std::string Link;  // what the link holds
    std::string Target;
    mode_t Mode;  // of the target before; 0 when there is none yet
  } cases[] = {
      {"relative", "dotfiles/a.json", Folder + "/dotfiles/a.json", 0644},
      {"absolute", Folder + "/dotfiles/b.json", Folder + "/dotfiles/b.json", 0640},
      {"up and down", "../" + fs::path(Folder).filename().string() + "/dotfiles/deep/c.json",
       Folder + "/dotfiles/deep/c.json", 0600},
      {"to a file not made yet", "dotfiles/d.json", Folder + "/dotfiles/d.json", 0},
      {"to another link", "e.link", Folder + "/dotfiles/e.json", 0664},
  };
  ::symlink("dotfiles/e.json", (Folder + "/e.link").c_str());
  for (const auto& c : cases) {
    const std::string path = Folder + "/scores.json";
    fs::remove(path);
    ASSERT_EQ(::symlink(c.Link.c_str(), path.c_str()), 0) << c.Name;
    if (c.Mode != 0) {
      std::string error;
      ASSERT_TRUE(WriteFileAtomically(c.Target, "old", error)) << error;
      ::chmod(c.Target.c_str(), c.Mode);
    }
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, "new " + std::string(c.Name), error)) << c.Name << error;
    EXPECT_TRUE(fs::is_symlink(path)) << c.Name;
    EXPECT_EQ(Read(c.Target), "new " + std::string(c.Name)) << c.Name;
    struct stat info {};
    ASSERT_EQ(::stat(c.Target.c_str(), &info), 0) << c.Name;
    EXPECT_EQ(info.st_mode & 07777, c.Mode != 0 ? c.Mode : 0600) << c.Name;
  }
  for (const auto& entry : fs::recursive_directory_iterator(Folder)) {
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// A crash's temporary goes at the next write of its file; one being written
// (locked by its writer) and those of other files stay.
TEST_F(AtomicFileTest, AWriteRemovesTheTemporariesACrashLeftOfItsFile) {
  const std::string path = Folder + "/settings.ini";
  const std::string stale[] = {path + ".tmp-Ab3xYz", path + ".tmp-000000"};
  const std::string kept[] = {path + ".tmp-L1v3ab", Folder + "/other.ini.tmp-Ab3xYz",
                              path + ".tmp-toolong", path + ".tmp-abc"};
  std::string error;
  for (const auto& p : stale) ASSERT_TRUE(WriteFileAtomically(p, "half", error)) << error;
  for (const auto& p : kept) ASSERT_TRUE(WriteFileAtomically(p, "keep", error)) << error;
  const int live = ::open(kept[0].c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "[verkuolin]", error)) << error;
  ::close(live);
  for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_EQ(Read(path), "[verkuolin]");
}

TEST_F(AtomicFileTest, CreatingNeverReplacesAFile) {
  const std::string path = Folder + "/20250601-000000.vkr";
  std::string error;
  bool taken = true;
  const timespec when{1748736000, 5};
  ASSERT_TRUE(CreateFileAtomically(path, "first", when, taken, error)) << error;
  EXPECT_FALSE(taken);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, when.tv_sec);
  EXPECT_FALSE(CreateFileAtomically(path, "second", when, taken, error));
  EXPECT_TRUE(taken) << error;
  EXPECT_EQ(Read(path), "first");
  EXPECT_EQ(Entries(), 1) << "no temporary is left";
}

}  // namespace
