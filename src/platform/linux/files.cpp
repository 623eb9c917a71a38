#include "platform/linux/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/process.h"

namespace tolvo {

namespace {
std::optional<std::vector<std::string>> listDirectory(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  return names;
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

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes data to a fresh file and closes it; on failure the file is removed.
int writeNewFile(int fd, const std::string& path, std::string_view data, bool sync) {
  int err = writeAll(fd, data);
  if (!err && sync && fsync(fd) != 0) err = errno;
  int closeErr = closeChecked(fd);
  if (!err) err = closeErr;
  if (err) unlink(path.c_str());
  return err;
}

// The file a link names, so replacing it updates what every link shares
// instead of turning this link into a file of its own.
std::string linkTarget(const std::string& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string target(real);
  free(real);
  return target;
}

// A short name of its own in the same directory: one made from the file's
// name would be too long for a name near the limit.
int openTemporaryBeside(const std::string& path, std::string* tempPath) {
  static unsigned counter = 0;
  std::string dir = directoryOf(path);
  if (dir.back() != '/') dir += '/';
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempPath = dir + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd = open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}
}  // namespace

std::string hostPath(const std::string& dosName) { return mapDosPath(dosName, listDirectory); }

std::optional<std::string> PosixFileSystem::tryReadFile(const std::string& name, int* errorCode) {
  int fd = open(hostPath(name).c_str(), O_RDONLY | O_CLOEXEC);
  std::string data;
  int err = fd < 0 ? errno : 0;
  char buf[65536];
  while (!err) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0)
      data.append(buf, static_cast<size_t>(n));
    else if (n == 0)
      break;
    else if (errno != EINTR)
      err = errno;
  }
  if (fd >= 0) close(fd);
  if (err) {
    if (errorCode) *errorCode = err;
    return std::nullopt;
  }
  return data;
}

bool PosixFileSystem::exists(const std::string& name) {
  // O_NONBLOCK: a named pipe would otherwise hold the check until a writer came.
  int fd = open(hostPath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return file;
}

void PosixFileSystem::writeFile(const std::string& name, std::string_view data) {
  std::string path = hostPath(name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ioFailure(errno, name);
  int err = writeAll(fd, data);
  int closeErr = closeChecked(fd);
  if (err || closeErr) ioFailure(err ? err : closeErr, name);
}

void PosixFileSystem::replaceFile(const std::string& name, std::string_view data) {
  std::string path = linkTarget(hostPath(name));
  std::string temp;
  int fd = openTemporaryBeside(path, &temp);
  if (fd < 0) ioFailure(errno, name);
  struct stat old{};
  if (stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  if (int err = writeNewFile(fd, temp, data, true)) ioFailure(err, name);
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    ioFailure(err, name);
  }
  // The rename itself reaches the disk only with its directory.
  int dir = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    int err = fsync(dir) == 0 || errno == EINVAL ? 0 : errno;
    close(dir);
    if (err) ioFailure(err, name);
  }
}

bool PosixFileSystem::createExclusive(const std::string& name, std::string_view data) {
  std::string path = hostPath(name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return false;
  if (fd < 0) ioFailure(errno, name);
  if (int err = writeNewFile(fd, path, data, false)) ioFailure(err, name);
  return true;
}

void PosixFileSystem::removeFile(const std::string& name) {
  if (unlink(hostPath(name).c_str()) != 0) ioFailure(errno, name);
}

}  // namespace tolvo
