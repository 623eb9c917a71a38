// Files of the operating system, reached by the DOS-style names the door
// stores and shows ("C:\BBS\NODE1\DOOR.SYS", "tolvo.dat").
//
// Opening maps the name onto Linux: "\" is a separator and a component that
// does not exist under its exact name is matched without regard to letter
// case; the stored value is never changed.  Every failed operation ends the
// program through ioFailure() with the system's error code, except the
// try-forms, which let the caller give its own message.
//
// Only regular files are read, written or replaced, and none is opened in a
// way that waits: a named pipe, a device or a socket under a door's file
// name would otherwise hold the door for ever or feed it without end.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// What reading, writing or replacing a name that is no regular file fails
// with; a directory gives EISDIR.
inline constexpr int kNotRegularFile = EINVAL;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The file's first maxBytes bytes (all of a shorter one); the rest is
  // never read.  Nothing when it cannot be read (errorCode set).
  virtual std::optional<std::string> tryReadFile(const std::string& name, int* errorCode,
                                                 size_t maxBytes) = 0;
  // True when the file can be opened for reading.
  virtual bool exists(const std::string& name) = 0;
  // Creates or truncates the file and writes data.
  virtual void writeFile(const std::string& name, std::string_view data) = 0;
  // Writes data in full to a new file beside it, flushes it to disk and
  // renames it over the old one, so readers see the old file or the new one.
  virtual void replaceFile(const std::string& name, std::string_view data) = 0;
  // Creates the file only if it does not exist; false when it did.
  virtual bool createExclusive(const std::string& name, std::string_view data) = 0;
  virtual void removeFile(const std::string& name) = 0;

  // As tryReadFile; a file that cannot be read ends the program.
  std::string readFile(const std::string& name, size_t maxBytes);
};

// The name as a failure message shows it, saying so when the error is the
// one for a name that is no regular file.
std::string describeFile(const std::string& name, int errorCode);

// A leading drive letter ("C:") dropped, "\" to "/", and each component
// that does not exist as written replaced by the one entry of its directory
// that equals it without regard to case (the first in sorted order when
// several do).  listDir gives the entries of a directory, or nothing when it
// cannot be read.
std::string mapDosPath(std::string_view dosName,
                       const std::function<std::optional<std::vector<std::string>>(
                           const std::string&)>& listDir);

}  // namespace tolvo
