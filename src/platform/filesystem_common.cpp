/*
 * File access that can be built on a back end's own calls, and the mapping of DOS names onto Linux
 * paths. The whole-file fallbacks go through tryReadFile and replaceFile, so a back end with only
 * those still serves pieces. mapDosPath walks a name's components and asks the lookup for a
 * directory's index, which matches through upper-cased keys. An index is filled only through add,
 * at construction and later, so one rule settles names that differ only in case.
 */
#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/process.h"

namespace tolvo {

std::string FileSystem::readFile(const std::string& name, size_t maxBytes) {
  int err = 0;
  auto data = tryReadFile(name, &err, maxBytes);
  // ioFailure ends the program, so the dereference below is reached only with data.
  if (!data) ioFailure(err, describeFile(name, err));
  return std::move(*data);
}

void FileSystem::replaceFileFrom(const std::string& name, const PieceWriter& write) {
  // The file is untouched until write has returned, so an exception from write leaves the old
  // contents in place.
  std::string data;
  write([&](std::string_view piece) { data += piece; });
  replaceFile(name, data);
}

bool FileSystem::tryReadPieces(const std::string& name, int* errorCode, size_t maxBytes,
                               const PieceReader& reader) {
  auto data = tryReadFile(name, errorCode, maxBytes);
  if (!data) return false;
  // sized may be unset, but take must be set: calling an empty std::function throws.
  if (reader.sized) reader.sized(data->size());
  reader.take(*data);
  return true;
}

std::string describeFile(const std::string& name, int errorCode) {
  if (errorCode == EISDIR || errorCode == kNotRegularFile) return name + " is not a regular file";
  return name;
}

namespace {
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperAscii(c);
  return out;
}
}  // namespace

DirectoryIndex::DirectoryIndex(const std::vector<std::string>& entries) {
  names_.reserve(entries.size());
  firstByFolded_.reserve(entries.size());
  for (const std::string& e : entries) add(e);
}

void DirectoryIndex::add(const std::string& entry) {
  names_.insert(entry);
  auto [it, added] = firstByFolded_.try_emplace(folded(entry), entry);
  // Keeps the lowest name in byte order whatever the order of adding: of "readme" and "README",
  // "README" stays, as capitals sort first.
  if (!added && entry < it->second) it->second = entry;
}

std::optional<std::string> DirectoryIndex::match(std::string_view name) const {
  std::string n(name);
  if (names_.count(n)) return n;
  auto it = firstByFolded_.find(folded(name));
  if (it == firstByFolded_.end()) return std::nullopt;
  return it->second;
}

namespace {
std::string withPart(std::string base, const std::string& part) {
  if (!base.empty() && base.back() != '/') base += '/';
  return base + part;
}
}  // namespace

std::string mapDosPath(std::string_view dosName, DirectoryLookup& lookup) {
  // A drive letter names no Linux directory: "C:\BBS" is /BBS, "C:X" is X.
  if (dosName.size() >= 2 && dosName[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(dosName[0])))
    dosName.remove_prefix(2);
  std::string name(dosName);
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::string root = !name.empty() && name[0] == '/' ? "/" : "";
  std::vector<std::string> parts;
  // Empty components are dropped, so "A//B/" gives A and B; the trailing slash is put back at the
  // end.
  for (size_t pos = 0; pos <= name.size();) {
    size_t slash = std::min(name.find('/', pos), name.size());
    if (slash > pos) parts.push_back(name.substr(pos, slash - pos));
    pos = slash + 1;
  }
  std::string asWritten = root;
  for (const std::string& part : parts) asWritten = withPart(asWritten, part);
  std::string out = root;
  if (parts.empty() || lookup.entryExists(asWritten)) {
    out = asWritten;
  } else {
    // Under a component that matches nothing, nothing can exist: the rest
    // stays as written.
    bool changed = false, missing = false;
    // With only /bbs/DOOR.SYS on disk, "/BBS/door.sys" first turns BBS into bbs, which sets
    // changed; door.sys is then looked up afresh under /bbs and becomes DOOR.SYS.
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string part = parts[i];
      // With nothing replaced so far, the last component's full path is asWritten, already found
      // not to exist, so a second check is spared.
      bool lastAsWritten = i + 1 == parts.size() && !changed;  // checked above
      if (!missing && part != "." && part != ".." &&
          (lastAsWritten || !lookup.entryExists(withPart(out, part)))) {
        const DirectoryIndex* index = lookup.index(out.empty() ? "." : out);
        auto match = index ? index->match(part) : std::nullopt;
        missing = !match;
        if (match && *match != part) {
          part = *match;
          changed = true;
        }
      }
      out = withPart(out, part);
    }
  }
  if (name.size() > 1 && name.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

}  // namespace tolvo
