#include "platform/linux/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <signal.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace tolvo {

namespace {
// Reads dir an entry at a time into match, keeping none of them; false
// when dir cannot be read.
bool readInto(const std::string& dir, DirectoryMatch& match) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d))
    if (!match.offer(e->d_name)) break;
  closedir(d);
  return true;
}

// 0 when all of data went out, else the error.
int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int closeChecked(int fd) { return close(fd) == 0 || errno == EINTR ? 0 : errno; }

// 0 for a regular file, else what using the name fails with.
int regularFileError(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link is followed only when this user or root owns it: the rule the
// kernel's protected_symlinks applies in sticky directories, applied
// everywhere, since another user who may write a door's directory could
// otherwise point its files anywhere.
bool trustedOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

constexpr int kMaxLinks = 40;  // links followed in one name, as the kernel's limit
constexpr int kRaceRetries = 8;  // a name changed under us this often: given up

// open(2) refusing a link anywhere on the way (openat2, RESOLVE_NO_SYMLINKS):
// ELOOP when there is one, ENOSYS (or EPERM, under a filter) where the
// system cannot tell.  One call for a name with no link in it.
int openNoLinks(const char* path, int flags, mode_t mode) {
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
  static bool unavailable = false;
  if (!unavailable) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = flags & O_CREAT ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd = syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    unavailable = true;
  }
#else
  (void)path, (void)flags, (void)mode;
#endif
  errno = ENOSYS;
  return -1;
}

// The errors after which the walk below must tell.
bool walkNeeded(int err) { return err == ELOOP || err == ENOSYS || err == EPERM; }

std::string joinPath(const std::string& dir, const std::string& part) {
  if (dir == ".") return part;
  return dir.back() == '/' ? dir + part : dir + "/" + part;
}

std::deque<std::string> componentsOf(std::string_view path) {
  std::deque<std::string> parts;
  for (size_t pos = 0; pos < path.size();) {
    size_t slash = std::min(path.find('/', pos), path.size());
    std::string_view part = path.substr(pos, slash - pos);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    pos = slash + 1;
  }
  return parts;
}

int readLink(int linkFd, std::string& target) {
  for (size_t size = 256; size <= 65536; size *= 4) {
    target.resize(size);
    ssize_t n = readlinkat(linkFd, "", target.data(), size);
    if (n < 0) return errno;
    if (static_cast<size_t>(n) < size) {
      target.resize(static_cast<size_t>(n));
      return target.empty() ? ENOENT : 0;
    }
  }
  return ENAMETOOLONG;
}

// Where a name leads: the directory its last component is in, held open so
// that renaming a directory on the way meanwhile changes nothing, and that
// component, with its own status (never followed) when it exists.
struct Place {
  Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() { reset(); }
  void reset() {
    if (dirFd >= 0) close(dirFd);
    dirFd = AT_FDCWD;
    dir = ".";
    name.clear();
    exists = false;
  }
  void enter(int fd, std::string path) {
    if (dirFd >= 0) close(dirFd);
    dirFd = fd;
    dir = std::move(path);
  }
  std::string path() const { return joinPath(dir, name); }

  int dirFd = AT_FDCWD;
  std::string dir = ".";
  std::string name;
  bool exists = false;
  struct stat st {};
};

// Goes through path a component at a time, each opened without being
// followed: a link another user owns ends the walk (EACCES, foreign set),
// one of this user's or root's is followed where it stands.  The last
// component is followed only when asked.
int walk(const std::string& path, bool followLast, Place& place, std::optional<ForeignLink>& foreign) {
  place.reset();
  std::deque<std::string> parts = componentsOf(path);
  auto fromRoot = [&place] {
    int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return errno;
    place.enter(root, "/");
    return 0;
  };
  if (!path.empty() && path[0] == '/')
    if (int err = fromRoot()) return err;
  for (int links = 0; !parts.empty();) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    int fd = openat(place.dirFd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT || !last) return errno;
      place.name = part;
      return 0;
    }
    struct stat st {};
    int err = fstat(fd, &st) == 0 ? 0 : errno;
    if (!err && S_ISLNK(st.st_mode) && (followLast || !last)) {
      std::string target;
      if (!trustedOwner(st.st_uid)) {
        foreign = ForeignLink{joinPath(place.dir, part), st.st_uid};
        err = EACCES;
      } else {
        err = ++links > kMaxLinks ? ELOOP : readLink(fd, target);
      }
      close(fd);
      if (err) return err;
      std::deque<std::string> more = componentsOf(target);
      parts.insert(parts.begin(), more.begin(), more.end());
      if (target[0] == '/')
        if (int rootErr = fromRoot()) return rootErr;
      continue;
    }
    if (!err && last) {
      place.name = part;
      place.exists = true;
      place.st = st;
    } else if (!err && !S_ISDIR(st.st_mode)) {
      err = ENOTDIR;
    } else if (!err) {
      place.enter(fd, joinPath(place.dir, part));
      continue;
    }
    close(fd);
    return err;
  }
  return place.name.empty() ? EISDIR : 0;  // a name that ends at a directory
}

// As walk, in one call for the directory and one for the last component
// where no link is on the way.
int resolve(const std::string& path, bool followLast, Place& place, std::optional<ForeignLink>& foreign) {
  place.reset();
  const std::string dir = directoryOf(path), name = baseName(path);
  if (!name.empty() && name != "." && name != "..") {
    int dirFd = dir == "." ? AT_FDCWD : openNoLinks(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir != "." && dirFd < 0 && !walkNeeded(errno)) return errno;
    if (dir == "." || dirFd >= 0) {
      place.enter(dirFd, dir);
      place.name = name;
      place.exists = fstatat(place.dirFd, name.c_str(), &place.st, AT_SYMLINK_NOFOLLOW) == 0;
      if (!place.exists && errno != ENOENT) return errno;
      if (!place.exists || !followLast || !S_ISLNK(place.st.st_mode)) return 0;
    }
  }
  return walk(path, followLast, place, foreign);
}

// Opens the last component of a walked place, never following it; a name
// that changed since the walk looked at it is looked at again (false).
bool openWalked(const Place& place, int flags, bool mayCreate, int& fd) {
  if (place.exists) {
    if (int err = regularFileError(place.st)) {
      errno = err;
      fd = -1;
      return true;
    }
  } else if (!mayCreate) {
    errno = ENOENT;
    fd = -1;
    return true;
  }
  fd = openat(place.dirFd, place.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno != ELOOP;  // a link now: walked again
  struct stat now {};
  if (!place.exists || (fstat(fd, &now) == 0 && now.st_dev == place.st.st_dev && now.st_ino == place.st.st_ino))
    return true;
  close(fd);
  fd = -1;
  return false;
}

// A descriptor of the regular file at path, or -1 with errno set (EACCES,
// foreign set, for a link another user owns on the way); st is its status.
// The name is looked at before it is opened (known: already looked at), so
// that no device is ever opened (some act on an open alone), and the open
// never waits, as one of a named pipe would until a writer came; the
// descriptor is checked once more, then set back to blocking.  A name with
// a link in it is opened through the walk.
int openRegular(const std::string& path, int flags, bool mayCreate, const struct stat* known,
                struct stat& st, std::optional<ForeignLink>& foreign) {
  bool there = true;
  if (known)
    st = *known;
  else
    there = stat(path.c_str(), &st) == 0;
  if (there) {
    if (int err = regularFileError(st)) {
      errno = err;
      return -1;
    }
  } else if (errno != ENOENT || !mayCreate) {
    return -1;
  }
  int fd = openNoLinks(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  for (int attempt = 0; fd < 0 && walkNeeded(errno); ++attempt) {
    Place place;
    if (int err = attempt < kRaceRetries ? walk(path, true, place, foreign) : EAGAIN) {
      errno = err;
      return -1;
    }
    if (openWalked(place, flags, mayCreate, fd) && fd < 0) return -1;
    if (fd < 0) errno = ELOOP;
  }
  if (fd < 0) return -1;
  int err = fstat(fd, &st) == 0 ? regularFileError(st) : errno;
  if (!err && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  if (err) {
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// At most maxBytes of a file of the given size, read in as few calls as the
// size allows; one that grew meanwhile is read on to its end or the limit.
int readUpTo(int fd, size_t size, size_t maxBytes, std::string& data) {
  data.resize(std::min(maxBytes, std::max(size + 1, size_t{4096})));
  size_t have = 0;
  while (have < maxBytes) {
    if (have == data.size()) data.resize(std::min(maxBytes, data.size() * 2));
    ssize_t n = read(fd, data.data() + have, data.size() - have);
    if (n > 0)
      have += static_cast<size_t>(n);
    else if (n == 0)
      break;
    else if (errno != EINTR)
      return errno;
  }
  data.resize(have);
  return 0;
}

// Closes a fresh file (name, in the place's directory) whose writing ended
// with err (0: all written), after flushing it to disk when asked; on
// failure the file is removed.
int finishNewFile(int fd, const Place& place, const std::string& name, int err, bool sync) {
  if (!err && sync && fsync(fd) != 0) err = errno;
  int closeErr = closeChecked(fd);
  if (!err) err = closeErr;
  if (err) unlinkat(place.dirFd, name.c_str(), 0);
  return err;
}

// Writes data to a fresh file and closes it; on failure the file is removed.
int writeNewFile(int fd, const Place& place, const std::string& name, std::string_view data, bool sync) {
  return finishNewFile(fd, place, name, writeAll(fd, data), sync);
}

// The place's directory, readable (a walked one is held only as a path).
int openDirectory(const Place& place) {
  return openat(place.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A new name reaches the disk only with its directory.
int syncDirectory(const Place& place) {
  int dir = openDirectory(place);
  if (dir < 0) return 0;
  int err = fsync(dir) == 0 || errno == EINVAL ? 0 : errno;
  close(dir);
  return err;
}

constexpr std::string_view kTempPrefix = ".tmp";

// This machine's name as its temporaries carry it: letters, digits, '-'
// and '.' (anything else as '_'), at most 64; empty where it has none.
const std::string& hostTag() {
  static const std::string tag = [] {
    char name[256] = {};
    std::string out;
    if (gethostname(name, sizeof name - 1) != 0) return out;
    for (const char* c = name; *c && out.size() < 64; ++c)
      out += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '.' ? *c : '_';
    return out;
  }();
  return tag;
}

struct TemporaryOwner {
  pid_t pid = 0;  // 0: no temporary's name
  bool thisHost = true;
};

// Who made a temporary named .tmp<pid>-<n>@<host>; one named .tmp<pid>-<n>,
// as doors named them before they gave the host, counts as this host's.
TemporaryOwner temporaryOwner(std::string_view name) {
  TemporaryOwner owner;
  if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return owner;
  name.remove_prefix(kTempPrefix.size());
  if (size_t at = name.find('@'); at != std::string_view::npos) {
    owner.thisHost = name.substr(at + 1) == hostTag();
    name = name.substr(0, at);
  }
  size_t dash = name.find('-');
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !digits(name.substr(0, dash)) || !digits(name.substr(dash + 1)))
    return owner;
  long pid = std::stol(std::string(name.substr(0, dash)));
  if (pid > 0 && pid <= std::numeric_limits<pid_t>::max()) owner.pid = static_cast<pid_t>(pid);
  return owner;
}

// Removes the temporaries in dir of saves whose process is gone (killed
// between its temporary and the rename); a live process's are its own, and
// whether another machine's process lives cannot be told from here.
// False when one of those was left, or dir could not be read.
bool removeDeadTemporaries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool onlyDead = true;
  while (dirent* e = readdir(d)) {
    TemporaryOwner owner = temporaryOwner(e->d_name);
    if (!owner.pid || (owner.thisHost && owner.pid == getpid())) continue;
    if (owner.thisHost && kill(owner.pid, 0) != 0 && errno == ESRCH)
      unlinkat(dirfd(d), e->d_name, 0);
    else
      onlyDead = false;
  }
  closedir(d);
  return onlyDead;
}

// Looking through a large directory for temporaries costs more than a whole
// save, so a door marks a directory it has cleared once its own changes
// there are done: its access time set to 1 ns before its modification
// time, which nothing else sets and which any later change to the entries
// undoes (as may a read under relatime).  A marked directory holds no
// temporary but those of a save made there at the same moment by another
// process.  Where the mark cannot be set the directory is looked through
// on every run.
timespec markFor(const struct stat& st) {
  timespec t = st.st_mtim;
  if (t.tv_nsec > 0) {
    --t.tv_nsec;
  } else {
    --t.tv_sec;
    t.tv_nsec = 999'999'999;
  }
  return t;
}

bool markedClear(const std::string& dir) {
  struct stat st{};
  if (stat(dir.c_str(), &st) != 0) return false;
  timespec mark = markFor(st);
  return st.st_atim.tv_sec == mark.tv_sec && st.st_atim.tv_nsec == mark.tv_nsec;
}

void markClear(const std::string& dir) {
  struct stat st{};
  if (stat(dir.c_str(), &st) != 0) return;
  const timespec times[2] = {markFor(st), {0, UTIME_OMIT}};
  utimensat(AT_FDCWD, dir.c_str(), times, 0);
}

// A short name of its own in the place's directory: one made from the
// file's name would be too long for a name near the limit.
int openTemporaryBeside(const Place& place, std::string* tempName) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempName = std::string(kTempPrefix) + std::to_string(getpid()) + "-" + std::to_string(counter++) +
                "@" + hostTag();
    int fd = openat(place.dirFd, tempName->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Looks at the file system afresh for every question.
class FreshLookup : public DirectoryLookup {
 public:
  bool entryExists(const std::string& path) override {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
  }
  std::optional<std::string> match(const std::string& dir, const std::string& name) override {
    DirectoryMatch match(name);
    return readInto(dir, match) ? match.found() : std::nullopt;
  }
};

}  // namespace

std::string hostPath(const std::string& dosName, Spelling spelling) {
  FreshLookup lookup;
  return mapDosPath(dosName, lookup, spelling);
}

// What the run learnt of the directories it used.  A directory is read only
// when a name in it does not exist as written, and only that name's match is
// kept, for the run, with the files the door itself made there since
// offered to it; the matches of a directory the door removed a file from are
// looked for again when next needed.
struct PosixFileSystem::State : DirectoryLookup {
  bool entryExists(const std::string& path) override {
    bool there = stat(path.c_str(), &lastStat) == 0;
    lastStatPath = there ? path : std::string();
    return there;
  }
  std::optional<std::string> match(const std::string& dir, const std::string& name) override {
    auto it = matches.find(dir);
    if (it != matches.end())
      for (const DirectoryMatch& m : it->second)
        if (m.name() == name) return m.found();
    DirectoryMatch found(name);
    if (!readInto(dir, found)) return std::nullopt;
    matches[dir].push_back(found);
    return found.found();
  }

  // The path a DOS name opens; known is its status when the mapping looked
  // at the file itself, else null.
  std::string map(const std::string& dosName, const struct stat** known,
                  Spelling spelling = Spelling::AnyCase) {
    lastStatPath.clear();
    std::string path = mapDosPath(dosName, *this, spelling);
    *known = !path.empty() && path == lastStatPath ? &lastStat : nullptr;
    return path;
  }
  void created(const std::string& path) {
    auto it = matches.find(directoryOf(path));
    if (it == matches.end()) return;
    for (DirectoryMatch& m : it->second) m.offer(baseName(path));
  }
  void removed(const std::string& path) { matches.erase(directoryOf(path)); }
  // The temporaries earlier runs left beside path, before this run's first
  // save there; once per directory and run, since a live run leaves none.
  // Taking the flag reads no directory, so that a start costs the same at
  // any size of the door's folder: it only notes one that is marked clear.
  void clearTemporariesBeside(const std::string& path, bool mayRead = true) {
    std::string dir = directoryOf(path);
    if (seen.count(dir)) return;
    bool clear = markedClear(dir);
    if (!clear && !mayRead) return;
    seen.insert(dir);
    if (clear || removeDeadTemporaries(dir)) cleared.insert(dir);
  }
  // After this run changed the entries of the directory of path.
  void changedBeside(const std::string& path) {
    std::string dir = directoryOf(path);
    if (cleared.count(dir)) markClear(dir);
  }

  std::unordered_map<std::string, std::vector<DirectoryMatch>> matches;  // by directory
  std::unordered_set<std::string> seen;     // directories this run made temporaries in
  std::unordered_set<std::string> cleared;  // of those, the ones holding none but its own
  std::unordered_map<std::string, int> heldFlags;  // path: the locked descriptor
  struct HeldLock {
    int fd;
    int takes;
  };
  std::unordered_map<std::string, HeldLock> heldLocks;  // by the name taken
  std::unordered_set<std::string> refusedLogs;     // logs behind another user's link
  struct stat lastStat{};
  std::string lastStatPath;
};

PosixFileSystem::PosixFileSystem() : state_(std::make_unique<State>()) {}

PosixFileSystem::~PosixFileSystem() {
  for (auto& [path, fd] : state_->heldFlags) close(fd);
  for (auto& [name, held] : state_->heldLocks) close(held.fd);
}

namespace {

// A link another user owns on the way to a file the door uses: the run ends
// as for any file that cannot be used, naming the link and its owner.
[[noreturn]] void refuseLink(const std::string& name, const ForeignLink& link) {
  ioFailure(EACCES, linkRefusal(name, link));
}

// A failed operation on name: a refused link names its owner.
[[noreturn]] void failOn(int err, const std::string& name, const std::optional<ForeignLink>& link) {
  if (link) refuseLink(name, *link);
  ioFailure(err, describeFile(name, err));
}

}  // namespace

std::optional<std::string> PosixFileSystem::tryReadFile(const std::string& name, int* errorCode,
                                                        size_t maxBytes) {
  const struct stat* known = nullptr;
  std::string path = state_->map(name, &known);
  struct stat st{};
  std::optional<ForeignLink> link;
  int fd = openRegular(path, O_RDONLY, false, known, st, link);
  if (link) refuseLink(name, *link);
  std::string data;
  int err = fd < 0 ? errno : readUpTo(fd, static_cast<size_t>(st.st_size), maxBytes, data);
  if (fd >= 0) close(fd);
  if (err) {
    if (errorCode) *errorCode = err;
    return std::nullopt;
  }
  return data;
}

bool PosixFileSystem::tryReadPieces(const std::string& name, int* errorCode, size_t maxBytes,
                                    const PieceReader& reader) {
  const struct stat* known = nullptr;
  std::string path = state_->map(name, &known);
  struct stat st{};
  std::optional<ForeignLink> link;
  int fd = openRegular(path, O_RDONLY, false, known, st, link);
  if (link) refuseLink(name, *link);
  int err = fd < 0 ? errno : 0;
  if (!err) {
    if (reader.sized) reader.sized(std::min(static_cast<size_t>(st.st_size), maxBytes));
    std::unique_ptr<char[]> piece(new char[kReadPiece]);
    for (size_t have = 0; have < maxBytes;) {
      ssize_t n = read(fd, piece.get(), std::min(kReadPiece, maxBytes - have));
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      have += static_cast<size_t>(n);
      reader.take({piece.get(), static_cast<size_t>(n)});
    }
    close(fd);
  }
  if (err && errorCode) *errorCode = err;
  return !err;
}

std::string PosixFileSystem::systemName(const std::string& name) {
  const struct stat* known = nullptr;
  std::string path = state_->map(name, &known);
  if (path.empty() || path[0] == '/') return path;
  char here[4096];
  if (!getcwd(here, sizeof here)) return path;
  std::string dir(here);
  return (dir == "/" ? dir : dir + "/") + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

bool PosixFileSystem::exists(const std::string& name, Spelling spelling) {
  const struct stat* known = nullptr;
  std::string path = state_->map(name, &known, spelling);
  Place place;
  std::optional<ForeignLink> link;
  int err = resolve(path, true, place, link);
  if (link) refuseLink(name, *link);
  if (err || !place.exists) return false;
  // Anything but a regular file is there without being opened (a device
  // may act on an open).
  if (!S_ISREG(place.st.st_mode)) return !S_ISDIR(place.st.st_mode);
  // O_NONBLOCK: a named pipe put there meanwhile would otherwise hold the
  // check until a writer came.
  int fd = openat(place.dirFd, place.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return file;
}

void PosixFileSystem::writeFile(const std::string& name, std::string_view data) {
  const struct stat* known = nullptr;
  std::string path = state_->map(name, &known);
  struct stat st{};
  std::optional<ForeignLink> link;
  int fd = openRegular(path, O_WRONLY | O_CREAT, true, known, st, link);
  if (fd < 0) failOn(errno, name, link);
  if (!known) state_->created(path);
  int err = ftruncate(fd, 0) == 0 ? writeAll(fd, data) : errno;
  int closeErr = closeChecked(fd);
  if (err || closeErr) ioFailure(err ? err : closeErr, name);
}

void PosixFileSystem::replaceFile(const std::string& name, std::string_view data) {
  replaceFileFrom(name, [data](const PieceSink& put) { put(data); });
}

// A link of this user's or root's is replaced where it leads, so that every
// link sharing the file sees the new one, instead of turning this link
// into a file of its own.
void PosixFileSystem::replaceFileFrom(const std::string& name, const PieceWriter& write) {
  const struct stat* known = nullptr;
  Place place;
  std::optional<ForeignLink> link;
  if (int err = resolve(state_->map(name, &known), true, place, link)) failOn(err, name, link);
  const std::string path = place.path();
  const bool existed = place.exists;
  if (int err = existed ? regularFileError(place.st) : 0) ioFailure(err, describeFile(name, err));
  state_->clearTemporariesBeside(path);
  std::string temp;
  int fd = openTemporaryBeside(place, &temp);
  if (fd < 0) ioFailure(errno, name);
  if (existed) fchmod(fd, place.st.st_mode & 07777);
  // Pieces are gathered into writes of kWritePiece, so a file made of many
  // small pieces costs a few calls, and memory stays bounded.
  int written = 0;  // the first write's error; nothing after it is written
  std::string gathered;
  gathered.reserve(kWritePiece);
  auto writeOut = [&] {
    if (!written) written = writeAll(fd, gathered);
    gathered.clear();
  };
  write([&](std::string_view piece) {
    if (gathered.size() + piece.size() > kWritePiece) writeOut();
    if (piece.size() >= kWritePiece) {
      if (!written) written = writeAll(fd, piece);
    } else {
      gathered += piece;
    }
  });
  writeOut();
  if (int err = finishNewFile(fd, place, temp, written, true)) ioFailure(err, name);
  if (renameat(place.dirFd, temp.c_str(), place.dirFd, place.name.c_str()) != 0) {
    int err = errno;
    unlinkat(place.dirFd, temp.c_str(), 0);
    ioFailure(err, name);
  }
  if (!existed) state_->created(path);
  state_->changedBeside(path);
  if (int err = syncDirectory(place)) ioFailure(err, name);
}

// Written in full beside the name, then linked to it: the name appears with
// all of its data at once, or not at all when it exists.  Where the file
// system has no links, the file is made under its name and then filled.
bool PosixFileSystem::createExclusive(const std::string& name, std::string_view data) {
  const struct stat* known = nullptr;
  Place place;
  std::optional<ForeignLink> link;
  if (int err = resolve(state_->map(name, &known), false, place, link)) failOn(err, name, link);
  const std::string path = place.path();
  state_->clearTemporariesBeside(path);
  std::string temp;
  int fd = openTemporaryBeside(place, &temp);
  if (fd < 0) ioFailure(errno, name);
  if (int err = writeNewFile(fd, place, temp, data, true)) ioFailure(err, name);
  const char* target = place.name.c_str();
  int err = linkat(place.dirFd, temp.c_str(), place.dirFd, target, 0) == 0 ? 0 : errno;
  unlinkat(place.dirFd, temp.c_str(), 0);
  if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS) {
    fd = openat(place.dirFd, target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    err = fd >= 0 ? writeNewFile(fd, place, place.name, data, true) : errno;
  }
  state_->changedBeside(path);
  if (err == EEXIST) return false;
  if (err) ioFailure(err, name);
  state_->created(path);
  if (int dirErr = syncDirectory(place)) ioFailure(dirErr, name);
  return true;
}

// A log behind a link another user owns is passed over like any log that
// cannot be written, and said once, on the console: the log is no place
// for that line.
bool PosixFileSystem::appendLine(const std::string& name, std::string_view line, Spelling spelling) {
  const struct stat* known = nullptr;
  std::string path = state_->map(name, &known, spelling);
  if (state_->refusedLogs.count(path)) return false;
  struct stat st{};
  std::optional<ForeignLink> link;
  int fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT, true, known, st, link);
  if (link) {
    state_->refusedLogs.insert(path);
    if (Console* console = platform().console) console->report(linkRefusal(name, *link));
  }
  if (fd < 0) return false;
  if (!known) state_->created(path);
  // One write: with O_APPEND the kernel puts it at the end as a whole.
  ssize_t n = write(fd, line.data(), line.size());
  bool whole = n == static_cast<ssize_t>(line.size());
  return closeChecked(fd) == 0 && whole;
}

namespace {

// Whether the name in place is still the file fd has open.
bool sameFile(const Place& place, int fd) {
  struct stat byName{}, byFd{};
  return fstatat(place.dirFd, place.name.c_str(), &byName, 0) == 0 && fstat(fd, &byFd) == 0 &&
         byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// A flag's lock: an open file description lock on the whole file, which the
// kernel drops when the holder dies and which NFSv4 and SMB carry to the
// server (flock there becomes such a lock anyway, and a write lock on a
// descriptor opened for reading fails).  0 when taken, EWOULDBLOCK when a
// running program holds a conflicting one, else why not.
int lockFlag(int fd, short type) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  int err = 0;
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0 && (err = errno) == EINTR) {
  }
  if (err == EAGAIN || err == EACCES) return EWOULDBLOCK;
  return err;
}

// Where locks are not to be had the flag still works, as a plain exclusive
// file, but a stale one is never told from a held one.
bool noLocksHere(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL; }

// Locked already, so that nobody who finds it under the flag's name can
// take it for stale.
int lockedNewFlag(int fd, std::string_view line) {
  if (int err = lockFlag(fd, F_WRLCK); err && !noLocksHere(err)) return err;
  return writeAll(fd, line);
}

// One look at the flag another program made: what it says, and whether a
// running program holds it.
struct FoundFlag {
  int fd = -1;
  std::string line;
  bool held = false;
};

// Opened for writing where it may be, so that our lock on a stale flag is a
// write lock, which keeps other takers off it; a flag we may only read (a
// door of another user made it) is tested with a read lock, which its
// holder's write lock still refuses.
int openFoundFlag(const std::string& path, FoundFlag& found, std::optional<ForeignLink>& link) {
  struct stat st{};
  short type = F_WRLCK;
  found.fd = openRegular(path, O_RDWR, false, nullptr, st, link);
  if (found.fd < 0 && errno == EACCES && !link) {
    type = F_RDLCK;
    found.fd = openRegular(path, O_RDONLY, false, nullptr, st, link);
  }
  if (found.fd < 0) return errno;
  if (int err = readUpTo(found.fd, static_cast<size_t>(st.st_size), kFlagReadMax, found.line))
    return err;
  int err = lockFlag(found.fd, type);
  if (err == 0) return 0;
  if (err != EWOULDBLOCK && !noLocksHere(err)) return err;
  found.held = true;
  return 0;
}

// Held while a flag is taken, so that takers go one at a time: a flag one
// of them finds locked is then locked by its holder, never by another taker
// testing whether it is stale (which would show the stale flag's line as
// the holder's).  Where the directory cannot be locked, or another taker
// keeps it over a second (a stopped process), a taker goes on without it:
// the flag's own lock still lets exactly one of them have it.
class TakersLock {
 public:
  explicit TakersLock(const Place& place) : fd_(openDirectory(place)) {
    constexpr int kTries = 1000;  // a millisecond apart
    for (int i = 0; fd_ >= 0 && i < kTries; ++i) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK) break;
      usleep(1000);
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  ~TakersLock() {
    if (fd_ >= 0) close(fd_);
  }
  TakersLock(const TakersLock&) = delete;
  TakersLock& operator=(const TakersLock&) = delete;

 private:
  int fd_;
};

}  // namespace

// One taker at a time, the flag is made whole and locked under a temporary
// name, then linked to the flag's name, which fails when a flag is there.
// A flag found is opened and tried for its lock: locked, a live program
// holds it (so long as it is still the flag: it may have been given up or
// replaced since, and then all begins again); unlocked, it is stale.  Our
// lock on a stale flag keeps any other taker from taking it too, and once
// it is checked to be still the flag, ours is renamed over it.  The
// temporary's descriptor, locked, is kept until releaseFlag.
FlagResult PosixFileSystem::takeFlag(const std::string& name, std::string_view line) {
  const struct stat* known = nullptr;
  std::string path = state_->map(name, &known, Spelling::AsWritten);
  Place place;
  std::optional<ForeignLink> link;
  if (int err = resolve(path, false, place, link)) failOn(err, name, link);
  state_->clearTemporariesBeside(place.path(), false);
  TakersLock oneAtATime(place);
  std::string temp;
  int fd = openTemporaryBeside(place, &temp);
  if (fd < 0) ioFailure(errno, name);
  auto fail = [&](int err) {
    unlinkat(place.dirFd, temp.c_str(), 0);
    close(fd);
    failOn(err, name, link);
  };
  if (int err = lockedNewFlag(fd, line)) fail(err);
  const char* flag = place.name.c_str();
  constexpr int kAttempts = 100;  // a flag that changes under us this often: the run ends
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int placed = linkat(place.dirFd, temp.c_str(), place.dirFd, flag, 0) == 0 ? 0 : errno;
    if (placed == EPERM || placed == EOPNOTSUPP || placed == ENOSYS) {
      // No links on this file system: made under its name, then filled.
      int direct = openat(place.dirFd, flag, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      placed = direct >= 0 ? lockedNewFlag(direct, line) : errno;
      if (direct >= 0) {
        close(fd);
        fd = direct;
      }
    }
    if (placed == 0) {
      unlinkat(place.dirFd, temp.c_str(), 0);
      state_->created(path);
      state_->changedBeside(path);
      state_->heldFlags[path] = fd;
      return {FlagOutcome::Taken, ""};
    }
    if (placed != EEXIST) fail(placed);
    FoundFlag found;
    int err = openFoundFlag(place.path(), found, link);
    bool stillTheFlag = !err && sameFile(place, found.fd);
    if (!err && stillTheFlag && !found.held && renameat(place.dirFd, temp.c_str(), place.dirFd, flag) != 0)
      err = errno;
    if (found.fd >= 0) close(found.fd);
    if (err == ENOENT || (!err && !stillTheFlag)) continue;  // given up or replaced meanwhile
    if (err) fail(err);
    if (found.held) {
      unlinkat(place.dirFd, temp.c_str(), 0);
      close(fd);
    } else {
      state_->heldFlags[path] = fd;
    }
    state_->changedBeside(path);
    return {found.held ? FlagOutcome::HeldByAnother : FlagOutcome::TakenOverStale, found.line};
  }
  fail(EAGAIN);
  return {};
}

// Removed before the lock goes, so that nobody finds it unlocked and takes
// it for stale.
void PosixFileSystem::releaseFlag(const std::string& name) {
  const struct stat* known = nullptr;
  std::string path = state_->map(name, &known, Spelling::AsWritten);
  auto it = state_->heldFlags.find(path);
  if (it == state_->heldFlags.end()) return;
  int fd = it->second;
  state_->heldFlags.erase(it);
  Place place;
  std::optional<ForeignLink> link;
  int err = resolve(path, false, place, link);
  if (!err && sameFile(place, fd) && unlinkat(place.dirFd, place.name.c_str(), 0) != 0 && errno != ENOENT)
    err = errno;
  if (err == ENOENT) err = 0;
  state_->changedBeside(path);
  close(fd);
  state_->removed(path);
  if (err) failOn(err, name, link);
}

namespace {
// The byte a lock file's lock covers: past any content the file may hold.
constexpr off_t kLockedByte = off_t{1} << 30;
}  // namespace

bool PosixFileSystem::tryLockFile(const std::string& name, bool wait, int* errorCode) {
  if (auto held = state_->heldLocks.find(name); held != state_->heldLocks.end()) {
    ++held->second.takes;
    return true;
  }
  const struct stat* known = nullptr;
  std::string path = state_->map(name, &known, Spelling::AsWritten);
  struct stat st{};
  std::optional<ForeignLink> link;
  int fd = openRegular(path, O_RDWR | O_CREAT, true, known, st, link);
  if (link) refuseLink(name, *link);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0 && !known) state_->created(path);
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockedByte;
  lock.l_len = 1;
  // Blocked in the kernel until the holder lets go: waiters queue, none spins.
  while (!err && fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0)
    if (errno != EINTR) err = errno == EACCES ? EWOULDBLOCK : errno;
  if (err) {
    if (fd >= 0) close(fd);
    if (errorCode) *errorCode = err;
    return false;
  }
  state_->heldLocks[name] = {fd, 1};
  return true;
}

// Closing the descriptor drops the lock.
void PosixFileSystem::unlockFile(const std::string& name) {
  auto held = state_->heldLocks.find(name);
  if (held == state_->heldLocks.end() || --held->second.takes > 0) return;
  close(held->second.fd);
  state_->heldLocks.erase(held);
}

void PosixFileSystem::removeFile(const std::string& name) {
  const struct stat* known = nullptr;
  std::string path = state_->map(name, &known);
  Place place;
  std::optional<ForeignLink> link;
  int err = resolve(path, false, place, link);
  if (!err && unlinkat(place.dirFd, place.name.c_str(), 0) != 0) err = errno;
  if (err) failOn(err, name, link);
  state_->removed(path);
}

bool PosixFileSystem::openToEveryone(const std::string& dir) {
  const struct stat* known = nullptr;
  struct stat st{};
  std::string path = state_->map(dir, &known);
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX);
}

std::string userName(uid_t uid) {
  std::string number = std::to_string(uid);
  const passwd* user = getpwuid(uid);
  return user && user->pw_name ? std::string(user->pw_name) + " (" + number + ")" : number;
}

std::string linkRefusal(const std::string& name, const ForeignLink& link) {
  std::string owned = " is a link owned by user " + userName(link.owner) + ", not followed";
  return name == link.link ? name + owned : name + ": " + link.link + owned;
}

std::optional<ForeignLink> foreignLinkOn(const std::string& path) {
  Place place;
  std::optional<ForeignLink> link;
  resolve(path, true, place, link);
  return link;
}

}  // namespace tolvo
