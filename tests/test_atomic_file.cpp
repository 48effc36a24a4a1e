// Files a player keeps: replaced whole or not at all, damaged ones set aside.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "AtomicFile.h"
#include "KillWhileWriting.h"
#include "Replay.h"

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
  KillWritesAtRandomMoments(
      150, last, [](long) { return true; },
      [&path](unsigned n) {
        std::string error;
        return WriteFileAtomically(path, SelfCheckingVersion(n), error);
      },
      [&] { return VersionOf(Read(path)); });
  if (HasFatalFailure()) return;
  // Kills inside a write leave its temporary (the profile removes them under
  // its lock); that there are some shows the kills fell between the steps.
  int temporaries = 0;
  for (const auto& entry : fs::directory_iterator(Folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "scores.json") continue;
    EXPECT_EQ(name.rfind("scores.json.tmp-", 0), 0u) << name;
    temporaries++;
  }
  EXPECT_GT(temporaries, 0);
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

}  // namespace
