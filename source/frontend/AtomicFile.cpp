#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

std::string Describe(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is only durable once the folder's own entry is on the disk.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = Describe("cannot write", path);
    return false;
  }
  const std::string temporary(name.data());
  bool ok = WriteAll(fd, bytes);
  if (!ok) error = Describe("cannot write", path);
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = Describe("cannot flush", path);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = Describe("cannot write", path);
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = Describe("cannot replace", path);
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
}

namespace {

// Opens `path` for reading; false with `missing` or `error` set.
int OpenToRead(const std::string& path, int flags, bool& missing, std::string& error) {
  missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
    } else {
      error = Describe("cannot read", path);
    }
  }
  return fd;
}

// Reads to the end, or to one byte past `limit`; closes `fd`.
bool ReadAll(int fd, const std::string& path, std::size_t limit, std::string& bytes,
             std::string& error) {
  char block[16384];
  while (bytes.size() <= limit) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Describe("cannot read", path);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, bool& missing, std::string& error) {
  bytes.clear();
  const int fd = OpenToRead(path, 0, missing, error);
  return fd >= 0 && ReadAll(fd, path, bytes.max_size(), bytes, error);
}

bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, bool& missing,
                     std::string& error) {
  bytes.clear();
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  const int fd = OpenToRead(path, O_NONBLOCK, missing, error);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = Describe("cannot read", path);
    ::close(fd);
    return false;
  }
  const auto tooLarge = [&] {
    error = "cannot read " + path + ": larger than " + std::to_string(limit) + " bytes";
    return false;
  };
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    ::close(fd);
    return tooLarge();
  }
  // It may have grown since.
  if (!ReadAll(fd, path, limit, bytes, error)) return false;
  return bytes.size() <= limit || tooLarge();
}

std::string MoveAside(const std::string& path, const std::string& suffix, std::string& error) {
  return MoveAsideAs(path, path + suffix, error);
}

std::string MoveAsideAs(const std::string& path, const std::string& asidePrefix,
                        std::string& error) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string aside = asidePrefix + stamp;
  for (int n = 2; Exists(aside); n++) aside = asidePrefix + stamp + "-" + std::to_string(n);
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    error = Describe("cannot move aside", path);
    return {};
  }
  SyncFolder(FolderOf(path));
  return aside;
}

bool MakeFolders(const std::string& path, std::string& error) {
  for (std::size_t slash = 1; slash != std::string::npos;) {
    slash = path.find('/', slash + 1);
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = Describe("cannot make the folder", part);
      return false;
    }
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    error = Describe("cannot use the folder", path);
    return false;
  }
  return true;
}
