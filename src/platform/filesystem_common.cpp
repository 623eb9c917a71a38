#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/process.h"

namespace tolvo {

std::string FileSystem::readFile(const std::string& name, size_t maxBytes) {
  int err = 0;
  auto data = tryReadFile(name, &err, maxBytes);
  if (!data) ioFailure(err, describeFile(name, err));
  return std::move(*data);
}

void FileSystem::replaceFileFrom(const std::string& name, const PieceWriter& write) {
  std::string data;
  write([&](std::string_view piece) { data += piece; });
  replaceFile(name, data);
}

bool FileSystem::tryReadPieces(const std::string& name, int* errorCode, size_t maxBytes,
                               const PieceReader& reader) {
  auto data = tryReadFile(name, errorCode, maxBytes);
  if (!data) return false;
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
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string part = parts[i];
      bool isLast = i + 1 == parts.size();
      bool lastAsWritten = isLast && !changed;  // checked above
      if (!missing && part != "." && part != ".." && !(isLast && last == Spelling::AsWritten) &&
          (lastAsWritten || !lookup.entryExists(withPart(out, part)))) {
        auto match = lookup.match(out.empty() ? "." : out, part);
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
