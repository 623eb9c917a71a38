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

std::string describeFile(const std::string& name, int errorCode) {
  if (errorCode == EISDIR || errorCode == kNotRegularFile) return name + " is not a regular file";
  return name;
}

namespace {
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::string mapDosPath(
    std::string_view dosName,
    const std::function<std::optional<std::vector<std::string>>(const std::string&)>& listDir) {
  // A drive letter names no Linux directory: "C:\BBS" is /BBS, "C:X" is X.
  if (dosName.size() >= 2 && dosName[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(dosName[0])))
    dosName.remove_prefix(2);
  std::string name(dosName);
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string out;
  size_t pos = 0;
  if (!name.empty() && name[0] == '/') {
    out = "/";
    pos = 1;
  }
  while (pos <= name.size()) {
    size_t slash = name.find('/', pos);
    if (slash == std::string::npos) slash = name.size();
    std::string part = name.substr(pos, slash - pos);
    if (!part.empty()) {
      std::string dir = out.empty() ? "." : out;
      if (part != "." && part != "..") {
        if (auto entries = listDir(dir)) {
          std::sort(entries->begin(), entries->end());
          bool exact = std::find(entries->begin(), entries->end(), part) != entries->end();
          if (!exact) {
            auto it = std::find_if(entries->begin(), entries->end(),
                                   [&](const std::string& e) { return sameIgnoringCase(e, part); });
            if (it != entries->end()) part = *it;
          }
        }
      }
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    if (slash == name.size()) break;
    pos = slash + 1;
  }
  if (name.size() > 1 && name.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

}  // namespace tolvo
