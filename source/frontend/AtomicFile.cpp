#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::string_view TemporaryMark = ".tmp-";
constexpr std::size_t TemporaryTail = 6;  // the letters mkostemp puts for XXXXXX
constexpr int MostLinks = 40;             // links followed in a row, as the kernel allows
constexpr int TemporaryAttempts = 3;      // fresh temporaries tried when a cleaner took one
constexpr mode_t NewFileMode = 0600;

std::string Describe(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The rename is only durable once the folder's own entry is on the disk.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return synced;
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

// The file `path` names once its symbolic links are followed (where it would
// be, for a link to a file not made yet): dotfiles kept elsewhere are written
// where they live.
bool FollowLinks(const std::string& path, std::string& target, std::string& error) {
  target = path;
  for (int i = 0; i < MostLinks; i++) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
    if (n < 0 || static_cast<std::size_t>(n) == sizeof link) {
      if (n >= 0) errno = ENAMETOOLONG;
      error = Describe("cannot follow the link", path);
      return false;
    }
    const std::string to(link, static_cast<std::size_t>(n));
    target = to.front() == '/' ? to : FolderOf(target) + "/" + to;
  }
  errno = ELOOP;
  error = Describe("cannot follow the link", path);
  return false;
}

// A temporary beside `path` holding `bytes`, flushed, and locked for as long
// as `fd` stays open, so that no one takes it for a crash's leftover.
struct STemporary {
  int Fd = -1;
  std::string Name;
};

bool WriteTemporary(const std::string& path, std::string_view bytes, mode_t mode,
                    const timespec* modified, STemporary& temporary, std::string& error) {
  for (int attempt = 0; attempt < TemporaryAttempts && temporary.Fd < 0; attempt++) {
    std::string pattern = path;
    pattern += TemporaryMark;
    pattern += "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      error = Describe("cannot write", path);
      return false;
    }
    // A cleaner may have locked and removed it in the instant before this lock.
    struct stat info {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
      temporary = {fd, name.data()};
    } else {
      ::close(fd);
    }
  }
  if (temporary.Fd < 0) {
    errno = EAGAIN;
    error = Describe("cannot write", path);
    return false;
  }
  bool ok = WriteAll(temporary.Fd, bytes);
  if (!ok) error = Describe("cannot write", path);
  // Both at best: a file system without modes or dates still keeps the bytes.
  if (mode != NewFileMode) ::fchmod(temporary.Fd, mode);
  if (modified != nullptr) {
    const timespec times[2] = {{0, UTIME_OMIT}, *modified};
    ::futimens(temporary.Fd, times);
  }
  if (ok && ::fsync(temporary.Fd) != 0) {
    ok = false;
    error = Describe("cannot flush", path);
  }
  if (!ok) {
    ::unlink(temporary.Name.c_str());
    ::close(temporary.Fd);
  }
  return ok;
}

// After the temporary was put in place (`placed`; `renamed` when its own name
// went with it), flushes the folder; on failure nothing of it is left.
bool Finish(const std::string& path, const std::string& target, const STemporary& temporary,
            bool renamed, bool placed, std::string& error) {
  if (!renamed || !placed) ::unlink(temporary.Name.c_str());
  ::close(temporary.Fd);
  if (!placed) return false;
  if (!SyncFolder(FolderOf(target))) {
    error = Describe("cannot flush the folder of", path);
    return false;
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  std::string target;
  if (!FollowLinks(path, target, error)) return false;
  const std::string name = NameOf(target);
  RemoveStaleTemporaries(FolderOf(target), [&name](std::string_view of) { return of == name; });
  mode_t mode = NewFileMode;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) mode = info.st_mode & 07777;
  STemporary temporary;
  if (!WriteTemporary(target, bytes, mode, nullptr, temporary, error)) return false;
  const bool placed = ::rename(temporary.Name.c_str(), target.c_str()) == 0;
  if (!placed) error = Describe("cannot replace", path);
  return Finish(path, target, temporary, true, placed, error);
}

bool CreateFileAtomically(const std::string& path, std::string_view bytes, const timespec& modified,
                          bool& taken, std::string& error) {
  taken = false;
  STemporary temporary;
  if (!WriteTemporary(path, bytes, NewFileMode, &modified, temporary, error)) return false;
  // A hard link never replaces a name; file systems without them may still
  // rename without replacing.
  bool placed = ::link(temporary.Name.c_str(), path.c_str()) == 0;
  bool renamed = false;
  if (!placed && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)) {
    placed = ::renameat2(AT_FDCWD, temporary.Name.c_str(), AT_FDCWD, path.c_str(),
                         RENAME_NOREPLACE) == 0;
    renamed = placed;
  }
  if (!placed) {
    taken = errno == EEXIST;
    error = Describe("cannot write", path);
  }
  return Finish(path, path, temporary, renamed, placed, error);
}

void RemoveStaleTemporaries(const std::string& folder,
                            const std::function<bool(std::string_view)>& ours) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    const std::size_t mark = name.rfind(TemporaryMark);
    if (mark != std::string_view::npos &&
        name.size() - mark - TemporaryMark.size() == TemporaryTail && ours(name.substr(0, mark))) {
      stale.emplace_back(name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : stale) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Locked by no one: its writer is gone. The name must still be this file,
    // not the file it became or a newer temporary.
    struct stat held {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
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
  struct stat info {};
  for (int n = 2; ::lstat(aside.c_str(), &info) == 0; n++) {
    aside = asidePrefix + stamp + "-" + std::to_string(n);
  }
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    error = Describe("cannot move aside", path);
    return {};
  }
  SyncFolder(FolderOf(path));
  return aside;
}

bool MakeFolders(const std::string& path, std::string& error) {
  // Each leading part in turn ("p", then "p/x"), repeated slashes skipped.
  for (std::size_t end = 0; end != std::string::npos;) {
    end = path.find('/', end + 1);
    if (end != std::string::npos && path[end - 1] == '/') continue;
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), 0700) == 0) {
      if (!SyncFolder(FolderOf(part))) {
        error = Describe("cannot flush the folder of", part);
        return false;
      }
    } else if (errno != EEXIST) {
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
