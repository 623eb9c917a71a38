// Files on a POSIX file system, named in the door's DOS form: every name goes
// through mapDosPath before it is opened, with a drive letter ("C:") dropped,
// so "C:\BBS\NODE1\DOOR.SYS" opens /BBS/NODE1/DOOR.SYS, or /bbs/node1/door.sys
// when that is what exists.  New files get the mode 0666 less the umask; a
// replaced file keeps the mode of the one it replaces, and replacing through
// a link replaces the file the link names.  A name that exists as written
// costs one look; one that does not costs a read of its directory, an entry
// at a time, and only its match is kept for the lifetime of the object (the
// run); a name the door gives its own files (Spelling::AsWritten) costs no
// read at all.
//
// A flag is held by an advisory lock (flock) on its file for as long as
// the object holds it: the kernel drops the lock when the process ends,
// however it ends, which is what tells a stale flag from a held one.
//
// A temporary is named .tmp<pid>-<n>@<host>: a door removes the ones of
// its own host whose process is gone (killed during a save), and leaves
// another machine's alone, since a process id says nothing there.
//
// No link that a user other than this one or root owns is followed, on
// the way (a directory) or at the end, for anything read, written,
// appended, made, replaced or removed: another user who may write a
// door's directory could otherwise point its files anywhere.  Such a name
// ends the program (ioFailure with EACCES, the try-forms included) with a
// line naming the link and its owner; the log (appendLine) is passed over
// instead, said once on the console.  Each directory on the way is held
// open once looked at, and the file is opened without following it and
// checked to be the one looked at, so a name changed in between is not
// followed either.  A name with no link on the way costs no more calls
// than a plain open (openat2's RESOLVE_NO_SYMLINKS tells).
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"

namespace tolvo {

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::optional<std::string> tryReadFile(const std::string& name, int* errorCode,
                                         size_t maxBytes) override;
  using FileSystem::exists;
  bool exists(const std::string& name, Spelling spelling) override;
  void writeFile(const std::string& name, std::string_view data) override;
  void replaceFile(const std::string& name, std::string_view data) override;
  // Each piece is written to the temporary as it comes.
  void replaceFileFrom(const std::string& name, const PieceWriter& write) override;
  // A piece of at most kReadPiece bytes at a time.
  bool tryReadPieces(const std::string& name, int* errorCode, size_t maxBytes,
                     const PieceReader& reader) override;
  static constexpr size_t kReadPiece = 64 * 1024;
  static constexpr size_t kWritePiece = 64 * 1024;
  bool createExclusive(const std::string& name, std::string_view data) override;
  void removeFile(const std::string& name) override;
  bool appendLine(const std::string& name, std::string_view line, Spelling spelling) override;
  FlagResult takeFlag(const std::string& name, std::string_view line) override;
  void releaseFlag(const std::string& name) override;
  // An open file description's own record lock (F_OFD_SETLK), which NFSv4
  // and SMB carry to the server and the kernel drops when the last
  // descriptor of it closes.
  bool tryLockFile(const std::string& name, bool wait, int* errorCode) override;
  void unlockFile(const std::string& name) override;
  bool openToEveryone(const std::string& dir) override;
  // Mapped, and absolute.
  std::string systemName(const std::string& name) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The Linux path a DOS-style name opens, looked up afresh.
std::string hostPath(const std::string& dosName, Spelling spelling);

// A link on the way to a file, owned by a user other than this one or root.
struct ForeignLink {
  std::string link;  // the link's path, as reached
  uid_t owner = 0;
};
// The first such link on the way to path (a Linux path), following the
// links this user or root owns; none when there is none.
std::optional<ForeignLink> foreignLinkOn(const std::string& path);
// "mallory (1001)", or the number alone for a user with no name.
std::string userName(uid_t uid);
// The line that says name was not used: "<name> is a link owned by user
// mallory (1001), not followed", with the link's path when it is one of the
// directories on the way.
std::string linkRefusal(const std::string& name, const ForeignLink& link);

}  // namespace tolvo
