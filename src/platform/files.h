// Files of the operating system, reached by the DOS-style names the door
// stores and shows ("C:\BBS\NODE1\DOOR.SYS", "tolvo.dat").
//
// Opening maps the name onto Linux: "\" is a separator and a component that
// does not exist under its exact name is matched without regard to letter
// case (but for the last one of a name the door gives a file it makes
// itself: Spelling); the stored value is never changed.  Every failed
// operation ends the program through ioFailure() with the system's error
// code, except the try-forms, which let the caller give its own message.
//
// Only regular files are read, written or replaced, and none is opened in a
// way that waits: a named pipe, a device or a socket under a door's file
// name would otherwise hold the door for ever or feed it without end.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// What reading, writing or replacing a name that is no regular file fails
// with; a directory gives EISDIR.
inline constexpr int kNotRegularFile = EINVAL;

// A flag is one short line: this much of one found is read.
inline constexpr size_t kFlagReadMax = 512;

// What taking a flag found.
enum class FlagOutcome {
  Taken,           // there was none: it is this run's now
  TakenOverStale,  // one was there that no running program held: replaced
  HeldByAnother,   // a running program holds it: left alone
};

struct FlagResult {
  FlagOutcome outcome;
  std::string found;  // the flag found there (its first kFlagReadMax bytes)
};

// A file's bytes a piece at a time, in order: a large file is read or
// written without being held whole.
using PieceSink = std::function<void(std::string_view piece)>;
// What makes a file's new contents: it hands them to put, a piece at a time.
using PieceWriter = std::function<void(const PieceSink& put)>;

// Where a file read in pieces goes: sized, when set, first gets the file's
// size as it is opened, at most the read's limit (the pieces may come to
// less, or to more should it grow meanwhile), then take each piece.
struct PieceReader {
  std::function<void(size_t bytes)> sized;
  PieceSink take;
};

// How the last part of a name is found when it does not exist as written.
enum class Spelling : uint8_t {
  // A DOS name's: the entry of its directory equal to it without regard to
  // letter case.
  AnyCase,
  // A name the door gives a file it makes itself (its in-use flag, its own
  // log, its watch socket): made only as written, so where it exists it
  // does so as written, and its directory is never read for it.
  AsWritten,
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The file's first maxBytes bytes (all of a shorter one); the rest is
  // never read.  Nothing when it cannot be read (errorCode set).
  virtual std::optional<std::string> tryReadFile(const std::string& name, int* errorCode,
                                                 size_t maxBytes) = 0;
  // True when the file can be opened for reading.
  virtual bool exists(const std::string& name, Spelling spelling) = 0;
  bool exists(const std::string& name) { return exists(name, Spelling::AnyCase); }
  // Creates or truncates the file and writes data.
  virtual void writeFile(const std::string& name, std::string_view data) = 0;
  // Writes data in full to a new file beside it, flushes it to disk and
  // renames it over the old one, so readers see the old file or the new one.
  virtual void replaceFile(const std::string& name, std::string_view data) = 0;
  // As replaceFile, with what write puts as the new contents.  This one
  // gathers the pieces and replaces the file with them whole; a back end
  // that can writes each piece as it comes.
  virtual void replaceFileFrom(const std::string& name, const PieceWriter& write);
  // As tryReadFile, the bytes going to reader instead of being returned.
  // This one reads the file whole and hands it on as one piece; a back end
  // that can reads a piece at a time.
  virtual bool tryReadPieces(const std::string& name, int* errorCode, size_t maxBytes,
                             const PieceReader& reader);
  // Makes the file only if nothing has its name (false when something
  // does); it appears with all of data at once, and on disk.
  virtual bool createExclusive(const std::string& name, std::string_view data) = 0;
  virtual void removeFile(const std::string& name) = 0;
  // Adds line at the end of the file (created when missing) with a single
  // write, so that processes sharing the file never mix their lines.  False
  // when it could not be written: this never ends the program.
  virtual bool appendLine(const std::string& name, std::string_view line, Spelling spelling) = 0;

  // A flag that says "in use" to other programs, held for as long as this
  // one runs; its name is the program's own (Spelling::AsWritten).  It
  // appears with all of line at once, so a program that finds it can always
  // read whose it is.  One that no running program holds (its holder was
  // killed) is stale and is taken over.  Of several programs taking the
  // flag at once, exactly one gets it.  A name that is no regular file ends
  // the program.
  virtual FlagResult takeFlag(const std::string& name, std::string_view line) = 0;
  // Gives up a flag this run took: removed while it is still the one taken
  // (a flag someone put in its place meanwhile stays), then no longer held.
  virtual void releaseFlag(const std::string& name) = 0;

  // An exclusive lock on the file of this name (the program's own,
  // Spelling::AsWritten), held by this run until unlockFile: the kernel
  // drops it however the program ends, so a killed program never keeps it.
  // The file is made, empty, when it is missing; the lock is the file's,
  // not the name's, so a lock file is never replaced, and removed only by a
  // program that holds both its lock and one every taker of it holds
  // first.  It covers one byte far past any content, so the file's own
  // bytes can be written and read meanwhile (where locks are mandatory for
  // other handles, as on SMB, too).  wait: until no other program holds
  // it; otherwise false at once, errorCode EWOULDBLOCK, while another does.
  // False with the system's error where the file system gives no locks
  // (ENOLCK, EOPNOTSUPP) or the file cannot be made.  Taken again while this
  // run holds it, it is only counted, and each take wants its unlockFile.
  virtual bool tryLockFile(const std::string& name, bool wait, int* errorCode) = 0;
  virtual void unlockFile(const std::string& name) = 0;
  // The path the system opens for name, for the sysop to see where a file
  // really was (a relative one from the working directory); name itself
  // where names need no mapping.
  virtual std::string systemName(const std::string& name) { return name; }

  // Whether every user may add, remove and rename the directory's entries
  // (it is writable by others and has no sticky bit), so that another user
  // could put links or sockets where the door looks; false where that
  // cannot be told.
  virtual bool openToEveryone(const std::string& /*dir*/) { return false; }

  // As tryReadFile; a file that cannot be read ends the program.
  std::string readFile(const std::string& name, size_t maxBytes);
};

// The name as a failure message shows it, saying so when the error is the
// one for a name that is no regular file.
std::string describeFile(const std::string& name, int errorCode);

// The entry of one directory that a DOS name matches, found while the
// directory is read an entry at a time, so that finding it costs memory by
// the match and not by the directory: the entry of exactly that name, else
// the first in byte order of those equal to it without regard to letter
// case (a to z only).
class DirectoryMatch {
 public:
  explicit DirectoryMatch(std::string_view name);
  // One entry of the directory, read now or made later; false once the
  // name itself was offered, after which no entry changes the match.
  bool offer(std::string_view entry);
  const std::optional<std::string>& found() const { return found_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_, folded_;
  std::optional<std::string> found_;
  bool exact_ = false;
};

// What mapping a name asks of the file system.
class DirectoryLookup {
 public:
  virtual ~DirectoryLookup() = default;
  // True when the path names something as it is written.
  virtual bool entryExists(const std::string& path) = 0;
  // The entry of dir that name matches (as DirectoryMatch finds it);
  // nothing when none does or dir cannot be read.
  virtual std::optional<std::string> match(const std::string& dir, const std::string& name) = 0;
};

// A leading drive letter ("C:") dropped and "\" to "/".  A name that exists
// as written is taken as it is (one check); one whose directory does (a
// second check) has only its last part looked for; otherwise each component
// that does not exist as written is replaced by its directory's match.  Only
// the directories of such components are read, and none for the last part
// when it is spelt AsWritten.
std::string mapDosPath(std::string_view dosName, DirectoryLookup& lookup,
                       Spelling last = Spelling::AnyCase);

}  // namespace tolvo
