// Kills a writer at random moments, for the files a player keeps: a crash or
// power cut at any moment must leave the whole old file or the whole new one.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <thread>

// `begin(last)` starts a writer that finds version `last` on the disk and
// `write(n)` writes version n, both false on failure; `version()` reads the
// file back: its version, or -1 when it is torn or changed otherwise. A few
// writes here time one; then `rounds` times a writer in a child process
// writes version after version until it is killed, after 0 to 2 finished
// writes, somewhere within the next. After each kill the file must be whole
// and hold at least the last finished version. `last` is the version on the
// disk before and after.
inline void KillWritesAtRandomMoments(int rounds, long& last,
                                      const std::function<bool(long last)>& begin,
                                      const std::function<bool(unsigned n)>& write,
                                      const std::function<long()>& version) {
  // How long one write takes here (a loaded or sanitized build is slower), so
  // that the kills fall anywhere within a write whatever the machine.
  constexpr unsigned Calibration = 5;
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(begin(last));
  for (unsigned i = 0; i < Calibration; i++) ASSERT_TRUE(write(static_cast<unsigned>(++last)));
  ASSERT_EQ(version(), last);
  const auto writeMicroseconds =
      std::max<long long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - began)
                                        .count() /
                                    Calibration);

  std::mt19937 random(20250601);
  for (int round = 0; round < rounds; round++) {
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // Writes from the next version on, saying so after each write, until
      // it is killed.
      ::close(done[0]);
      if (!begin(last)) ::_exit(2);
      for (unsigned n = static_cast<unsigned>(last + 1);; n++) {
        if (!write(n)) ::_exit(3);
        if (::write(done[1], "w", 1) != 1) ::_exit(4);
      }
    }
    ::close(done[1]);
    const long finished = static_cast<long>(random() % 3);
    for (long i = 0; i < finished; i++) {
      char byte = 0;
      ASSERT_EQ(::read(done[0], &byte, 1), 1) << "round " << round << ": the writer failed";
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % writeMicroseconds));
    ::kill(writer, SIGKILL);
    ::close(done[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed with status " << WEXITSTATUS(status);
    const long found = version();
    ASSERT_GE(found, 0) << "round " << round << ": a torn file";
    ASSERT_GE(found, last + finished) << "round " << round << ": a finished write was lost";
    last = found;
  }
}
