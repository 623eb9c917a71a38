/*
 * Shared steps of the drop-file readers: load the file, split it into lines, and store names
 * within their limits.
 */
#include "dropfiles/readhelpers.h"

#include <algorithm>

#include "common/textlines.h"
#include "common/doorconfig.h"
#include "dropfiles/dispatch.h"
#include "platform/platform.h"

namespace tolvo {

std::string loadDropFile(std::string_view name, std::string_view failMessage, size_t maxBytes) {
  int err = 0;
  // Joined as it stands, so dropPath must already end in a separator.
  std::string path = doorConfig().dropPath + std::string(name);
  auto data = fileSystem().tryReadFile(path, &err, maxBytes);
  // dropFileError never returns, so data is present below.
  if (!data) dropFileError(failMessage);
  caller().dropFile = fileSystem().systemName(path);
  return std::move(*data);
}

DropLines::DropLines(std::string_view data, int count) {
  TextLines lines(data);
  // Exactly count entries are stored, empty ones past the file's end, so parsers can index a short
  // file without checking.
  for (int i = 0; i < count; ++i) lines_.push_back(lines.nextOrEmpty());
}

void storeNames(CallerRecord& rec, std::string_view first, std::string_view last) {
  rec.firstName = cutTo(first, kNameMax);
  rec.lastName = cutTo(last, kNameMax);
}

void storeFullName(CallerRecord& rec, std::string_view fullName) {
  std::string first, last;
  // Blanks after the first are dropped as well: "Ann van Dyk" becomes "Ann" and "vanDyk".
  splitFullName(fullName, first, last);
  storeNames(rec, first, last);
}

void splitNameNulIsBlank(std::string_view text, std::string& first, std::string& last) {
  std::string blanked(text);
  std::replace(blanked.begin(), blanked.end(), '\0', ' ');
  splitFullName(blanked, first, last);
}

uint8_t fourthCharNumber(std::string_view line) {
  return line.size() < 4 ? 0 : toByte(line.substr(3, 1));
}

}  // namespace tolvo
