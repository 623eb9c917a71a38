/*
 * Builds whole-file reads, replacement and piecewise access on tryReadFile and replaceFile, and
 * turns DOS path names into Linux ones. mapDosPath asks its DirectoryLookup whether the path
 * exists as written and, if not, for directory entries that differ only in letter case.
 * DirectoryMatch picks such an entry from names offered one at a time. Folding covers ASCII
 * letters alone, so other bytes must match exactly.
 */
#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/process.h"

namespace tolvo {

std::string FileSystem::readFile(const std::string& name, size_t maxBytes) {
  int err = 0;
  auto data = tryReadFile(name, &err, maxBytes);
  // ioFailure must not return, since data is dereferenced right after it.
  if (!data) ioFailure(err, describeFile(name, err));
  return std::move(*data);
}

// Gathers every piece in memory before the file is touched, so an exception from write leaves
// replaceFile uncalled.
void FileSystem::replaceFileFrom(const std::string& name, const PieceWriter& write) {
  std::string data;
  write([&](std::string_view piece) { data += piece; });
  replaceFile(name, data);
}

bool FileSystem::tryReadPieces(const std::string& name, int* errorCode, size_t maxBytes,
                               const PieceReader& reader) {
  auto data = tryReadFile(name, errorCode, maxBytes);
  if (!data) return false;
  // The size goes first, if sized is set at all; take then gets the whole content in one piece,
  // even when it is empty.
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

// folded must be folded already; no copy, as every entry of a large
// directory may be asked.
bool equalFolded(std::string_view entry, std::string_view folded) {
  if (entry.size() != folded.size()) return false;
  for (size_t i = 0; i < entry.size(); ++i)
    if (upperAscii(entry[i]) != folded[i]) return false;
  return true;
}
}  // namespace

DirectoryMatch::DirectoryMatch(std::string_view name) : name_(name), folded_(folded(name)) {}

// Gives false once the exact spelling is found, as no later entry can do better. Otherwise the
// bytewise smallest match wins, whatever order the entries come in: for "ReadMe", "README" beats
// "readme".
bool DirectoryMatch::offer(std::string_view entry) {
  if (exact_) return false;
  if (entry == name_) {
    exact_ = true;
    found_ = name_;
    return false;
  }
  if (equalFolded(entry, folded_) && (!found_ || entry < *found_))
    found_ = std::string(entry);
  return true;
}

namespace {
std::string withPart(std::string base, const std::string& part) {
  if (!base.empty() && base.back() != '/') base += '/';
  return base + part;
}
}  // namespace

std::string mapDosPath(std::string_view dosName, DirectoryLookup& lookup, Spelling last) {
  // A drive letter names no Linux directory: "C:\BBS" is /BBS, "C:X" is X.
  if (dosName.size() >= 2 && dosName[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(dosName[0])))
    dosName.remove_prefix(2);
  std::string name(dosName);
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::string root = !name.empty() && name[0] == '/' ? "/" : "";
  std::vector<std::string> parts;
  // Empty components vanish: "A//B/" gives A and B. The last component ends at name.size(), which
  // puts pos past the end and stops the loop.
  for (size_t pos = 0; pos <= name.size();) {
    size_t slash = std::min(name.find('/', pos), name.size());
    if (slash > pos) parts.push_back(name.substr(pos, slash - pos));
    pos = slash + 1;
  }
  std::string dir = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) dir = withPart(dir, parts[i]);
  const std::string asWritten = parts.empty() ? root : withPart(dir, parts.back());
  std::string out = asWritten;
  if (parts.empty() || lookup.entryExists(asWritten)) {
    // As written.
  } else if (parts.size() == 1 || lookup.entryExists(dir)) {
    // Only the name itself is to be found (the usual case: one second look).
    if (last == Spelling::AnyCase && parts.back() != "." && parts.back() != "..") {
      if (auto match = lookup.match(parts.size() == 1 ? "." : dir, parts.back())) out = withPart(dir, *match);
    }
  } else {
    // Each component from the root.  What was looked at above is not looked
    // at again; under a component that matches nothing, nothing can exist:
    // the rest stays as written.
    const std::string missingAsWritten[] = {asWritten, dir};
    bool missing = false;
    out = root;
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string part = parts[i];
      std::string path = withPart(out, part);
      bool isLast = i + 1 == parts.size();
      // For /bbs/files/x, both /bbs/files and the full path are known to be missing, so
      // entryExists is asked only about /bbs, unless a match changes the spelling on the way.
      bool knownMissing = path == missingAsWritten[0] || path == missingAsWritten[1];
      if (!missing && part != "." && part != ".." && !(isLast && last == Spelling::AsWritten) &&
          (knownMissing || !lookup.entryExists(path))) {
        auto match = lookup.match(out.empty() ? "." : out, part);
        missing = !match;
        if (match) part = *match;
      }
      out = withPart(out, part);
    }
  }
  // Splitting lost a trailing slash, so it is put back: "DOORS\" comes out as "DOORS/".
  if (name.size() > 1 && name.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

}  // namespace tolvo
